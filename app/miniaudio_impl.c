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

#include <stdlib.h>
#include <string.h>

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

static ma_pa_operation* guarded_get_source_info_by_name(ma_pa_context* c, const char* name, ma_pa_source_info_cb_t cb,
                                                        void* user) {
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

/* The PulseAudio backend makes its server connection with pa_context_new and,
   when connecting fails, frees only the main loop: the connection, with its
   memory pool (a descriptor and a 64 MB mapping), stays for good, one per
   attempt while the server is away. Between looking up libpulse and
   connecting, the backend copies the application's name with the context's
   allocator (so a name is always given): there the watch puts a recorder in
   front of pa_context_new, and once the context is made, a connection that
   did not become the context's is let go. */
typedef struct {
  ma_context* context;                /* the context being made on this thread */
  ma_pa_context_new_proc context_new; /* libpulse's own */
  ma_pa_context_unref_proc unref;
  ma_pa_context_get_state_proc get_state;
  void* library;       /* libpulse, held until the connection is let go */
  ma_pa_context* made; /* the connection the backend made last */
} rg_pulse_watch;

/* Set on the thread making a context while it makes it; the backend
   connects on that thread, so the recorder always finds its watch. */
static _Thread_local rg_pulse_watch* watching;

static ma_pa_context* recorded_context_new(ma_pa_mainloop_api* api, const char* name) {
  rg_pulse_watch* w = watching;
  if (!w) return NULL;
  w->made = w->context_new(api, name);
  return w->made;
}

static void* watch_malloc(size_t size, void* user) {
  rg_pulse_watch* w = watching;
  (void)user;
  if (w && !w->library && w->context->callbacks.onContextInit == ma_context_init__pulse &&
      w->context->pulse.pa_context_new && w->context->pulse.pa_context_new != (ma_proc)recorded_context_new) {
    w->library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (w->library) {
      w->context_new = (ma_pa_context_new_proc)w->context->pulse.pa_context_new;
      w->unref = (ma_pa_context_unref_proc)w->context->pulse.pa_context_unref;
      w->get_state = (ma_pa_context_get_state_proc)w->context->pulse.pa_context_get_state;
      w->context->pulse.pa_context_new = (ma_proc)recorded_context_new;
    }
  }
  return malloc(size);
}

static void* watch_realloc(void* p, size_t size, void* user) {
  (void)user;
  return realloc(p, size);
}

static void watch_free(void* p, void* user) {
  (void)user;
  free(p);
}

ma_result rg_miniaudio_context_init(const ma_backend backends[], ma_uint32 count, ma_context* context) {
  rg_pulse_watch w;
  ma_context_config cfg = ma_context_config_init();
  ma_result r;
  memset(&w, 0, sizeof w);
  w.context = context;
  cfg.pulse.pApplicationName = "Ringora";
  cfg.allocationCallbacks.onMalloc = watch_malloc;
  cfg.allocationCallbacks.onRealloc = watch_realloc;
  cfg.allocationCallbacks.onFree = watch_free;
  watching = &w;
  r = ma_context_init(backends, count, &cfg, context);
  watching = NULL;
  if (r == MA_SUCCESS && context->backend == ma_backend_pulseaudio) {
    if (context->pulse.pa_context_new == (ma_proc)recorded_context_new)
      context->pulse.pa_context_new = (ma_proc)w.context_new;
  } else if (w.made) {
    /* A connection that failed holds nothing of the freed main loop any more;
       one still connecting would, and is left alone. */
    ma_pa_context_state_t state = w.get_state(w.made);
    if (state == MA_PA_CONTEXT_UNCONNECTED || state == MA_PA_CONTEXT_FAILED || state == MA_PA_CONTEXT_TERMINATED)
      w.unref(w.made);
  }
  if (w.library) dlclose(w.library);
  if (r == MA_SUCCESS) rg_miniaudio_guard(context);
  return r;
}
#else
void rg_miniaudio_guard(ma_context* context) { (void)context; }

ma_result rg_miniaudio_context_init(const ma_backend backends[], ma_uint32 count, ma_context* context) {
  ma_context_config cfg = ma_context_config_init();
  ma_result r = ma_context_init(backends, count, &cfg, context);
  if (r == MA_SUCCESS) rg_miniaudio_guard(context);
  return r;
}
#endif
