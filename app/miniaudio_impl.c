/* The miniaudio library itself: header-only, compiled once here. Only the
   device and context parts are used; decoding, encoding and the node graph
   are left out. */
#define MINIAUDIO_IMPLEMENTATION
#define MA_NO_DECODING
#define MA_NO_ENCODING
#define MA_NO_GENERATION
#define MA_NO_RESOURCE_MANAGER
#define MA_NO_NODE_GRAPH
#define MA_NO_ENGINE
#include "miniaudio.h"

#include "app/miniaudio_guard.h"

#if defined(MA_HAS_PULSEAUDIO) && !defined(MA_NO_RUNTIME_LINKING)
#include <dlfcn.h>

/* The answers about one device: an error comes with no information. */
static void guarded_sink_info(ma_pa_context* c, const ma_pa_sink_info* info, int eol, void* user) {
  if (info) ma_context_get_device_info_sink_callback__pulse(c, info, eol, user);
}

static void guarded_source_info(ma_pa_context* c, const ma_pa_source_info* info, int eol, void* user) {
  if (info) ma_context_get_device_info_source_callback__pulse(c, info, eol, user);
}

/* The library's own look-up, from the copy of libpulse miniaudio loaded. */
static ma_proc libpulse_symbol(const char* name) {
  void* so = dlopen("libpulse.so.0", RTLD_NOW | RTLD_NOLOAD);
  ma_proc f = so ? (ma_proc)dlsym(so, name) : NULL;
  if (so) dlclose(so);
  return f;
}

static ma_pa_operation* guarded_get_sink_info_by_name(ma_pa_context* c, const char* name, ma_pa_sink_info_cb_t cb,
                                                      void* user) {
  ma_pa_context_get_sink_info_by_name_proc real =
      (ma_pa_context_get_sink_info_by_name_proc)libpulse_symbol("pa_context_get_sink_info_by_name");
  if (!real) return NULL;
  if (cb == ma_context_get_device_info_sink_callback__pulse) cb = guarded_sink_info;
  return real(c, name, cb, user);
}

static ma_pa_operation* guarded_get_source_info_by_name(ma_pa_context* c, const char* name,
                                                        ma_pa_source_info_cb_t cb, void* user) {
  ma_pa_context_get_source_info_by_name_proc real =
      (ma_pa_context_get_source_info_by_name_proc)libpulse_symbol("pa_context_get_source_info_by_name");
  if (!real) return NULL;
  if (cb == ma_context_get_device_info_source_callback__pulse) cb = guarded_source_info;
  return real(c, name, cb, user);
}

void rg_miniaudio_guard(ma_context* context) {
  if (!context || context->backend != ma_backend_pulseaudio) return;
  context->pulse.pa_context_get_sink_info_by_name = (ma_proc)guarded_get_sink_info_by_name;
  context->pulse.pa_context_get_source_info_by_name = (ma_proc)guarded_get_source_info_by_name;
}
#else
void rg_miniaudio_guard(ma_context* context) { (void)context; }
#endif
