/* Guards around miniaudio 0.11 where it trusts the sound server too much.

   Its PulseAudio backend asks the server about a device while opening it,
   and the answer's callbacks read the device information without checking
   it: when the device goes away just then (a sink unloaded, a server
   stopping), the server answers with an error and no information, and the
   program would crash. rg_miniaudio_guard installs, on a context made on the
   PulseAudio backend, a look-up that hands those callbacks real answers only
   (an error reads as "no such device", and the device fails to open). On
   any other backend it does nothing.

   Its PulseAudio backend also keeps the server connection it made for a
   context when connecting fails, a descriptor and a 64 MB mapping each time:
   rg_miniaudio_context_init makes a context (with the default configuration,
   the program's name given to the server) and lets go of such a connection,
   then guards the context it made. */
#pragma once

#include "miniaudio.h"

#ifdef __cplusplus
extern "C" {
#endif

void rg_miniaudio_guard(ma_context* context);
ma_result rg_miniaudio_context_init(const ma_backend backends[], ma_uint32 count, ma_context* context);

#ifdef __cplusplus
}
#endif
