/* Guards around miniaudio 0.11 where it trusts the sound server too much.

   Its PulseAudio backend asks the server about a device while opening it,
   and the answer's callbacks read the device information without checking
   it: when the device goes away just then (a sink unloaded, a server
   stopping), the server answers with an error and no information, and the
   program would crash. rg_miniaudio_guard installs, on a context made on the
   PulseAudio backend, a look-up that hands those callbacks real answers only
   (an error reads as "no such device", and the device fails to open). On
   any other backend it does nothing. */
#pragma once

#include "miniaudio.h"

#ifdef __cplusplus
extern "C" {
#endif

void rg_miniaudio_guard(ma_context* context);

#ifdef __cplusplus
}
#endif
