#include "app/shell_core.h"

#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/glyphs.h"
#include "engine/notes.h"

int rg_data_folder(char* out, size_t size, const char* rg_home, const char* base_path, const char* home) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  int n = -1;
  if (rg_home && rg_home[0]) {
    n = std::snprintf(out, size, "%s", rg_home);
  } else {
    bool portable = false;
    if (base_path && base_path[0]) {
      char probe[RG_PATH_BYTES];
      if (std::snprintf(probe, sizeof probe, "%sportable", base_path) < (int)sizeof probe) {
        if (std::FILE* f = std::fopen(probe, "rb")) {
          std::fclose(f);
          portable = true;
        }
      }
    }
    if (portable)
      n = std::snprintf(out, size, "%s", base_path);
    else
      n = std::snprintf(out, size, "%s/Documents/Ringora", home ? home : ".");
  }
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return 0;
  }
  size_t len = std::strlen(out);
  if (len > 1 && out[len - 1] == '/') out[len - 1] = '\0';
  return 1;
}

int rg_test_passes(const char* text, uint64_t* passes) {
  if (!text || !text[0]) {
    *passes = 0;
    return 1;
  }
  uint64_t n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (n > (UINT64_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  if (n == 0) return 0;
  *passes = n;
  return 1;
}

int rg_test_tone(const char* text, int* ref_note, int* ref_oct) {
  if (!text || !text[0]) {
    *ref_note = -1;
    return 1;
  }
  int midi = 0;
  // C1 is MIDI 24, B9 is 131.
  if (!rg_note_parse(text, &midi) || midi < 24 || midi > 131) return 0;
  *ref_note = midi % 12;
  *ref_oct = midi / 12 - 1;
  return 1;
}

rg_command rg_command_line(int argc, char** argv, const char** bad) {
  if (argc < 2 || !argv || !argv[1]) return RG_COMMAND_RUN;
  const char* a = argv[1];  // the first argument decides; what follows a question is not read
  if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) return RG_COMMAND_HELP;
  if (std::strcmp(a, "--version") == 0) return RG_COMMAND_VERSION;
  if (bad) *bad = a;
  return RG_COMMAND_BAD;
}

const char* rg_video_drivers(const char* sdl_videodriver, const char* display, const char* wayland_display) {
  if (sdl_videodriver && sdl_videodriver[0]) return nullptr;
  const bool x11 = display && display[0];
  const bool wayland = wayland_display && wayland_display[0];
  if (x11 && wayland) return "x11,wayland";
  if (x11) return "x11";
  if (wayland) return "wayland";
  return "";
}

namespace {

volatile std::sig_atomic_t quit_signal = 0;

void on_quit_signal(int) { quit_signal = 1; }

}  // namespace

void rg_quit_on_signals() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = on_quit_signal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(sig, &act, nullptr);
  }
  // A file grown past the size limit is a failed write, which the saves
  // report and survive with the old file kept, not a reason to die.
  std::signal(SIGXFSZ, SIG_IGN);
}

int rg_quit_signalled() { return quit_signal ? 1 : 0; }

void rg_make_folders(const char* path) {
  if (!path || !path[0]) return;
  char buf[RG_PATH_BYTES];
  if (std::snprintf(buf, sizeof buf, "%s", path) >= (int)sizeof buf) return;
  for (char* p = buf + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    mkdir(buf, 0755);
    *p = '/';
  }
  mkdir(buf, 0755);
}

void rg_window_size(int have_bounds, int w, int h, int* out_w, int* out_h) {
  float s = 1.0f;
  if (have_bounds) {
    float by_h = (h - 60) / 634.0f;
    float by_w = (w - 40) / 1024.0f;
    s = std::fmax(0.5f, std::fmin(by_h, std::fmin(by_w, 1.0f)));
  }
  if (out_w) *out_w = static_cast<int>(1024 * s);
  if (out_h) *out_h = static_cast<int>(634 * s);
}

int rg_ring_alloc(rg_ring* ring) {
  if (ring->data) return 1;
  ring->data = new (std::nothrow) float[RG_RING_SIZE]();
  return ring->data ? 1 : 0;
}

void rg_ring_free(rg_ring* ring) {
  delete[] ring->data;
  ring->data = nullptr;
}

void rg_ring_reset(rg_ring* ring) {
  ring->write.store(0, std::memory_order_release);
  ring->read.store(0, std::memory_order_release);
}

void rg_ring_put(rg_ring* ring, const float* x, uint32_t frames) {
  if (!ring->data) return;
  uint32_t w0 = ring->write.load(std::memory_order_relaxed);
  for (uint32_t k = 0; k < frames; ++k) ring->data[(w0 + k) & RG_RING_MASK] = x[k];
  ring->write.store(w0 + frames, std::memory_order_release);
}

int rg_ring_drain(rg_ring* ring, int max_blocks, void (*sink)(void* user, const float* block), void* user) {
  if (!ring->data) return 0;
  uint32_t w = ring->write.load(std::memory_order_acquire);
  uint32_t r = ring->read.load(std::memory_order_relaxed);
  if (w - r > RG_RING_SIZE) r = w - RG_RING_SIZE / 2;  // lapped: lose the oldest audio
  float block[RG_BLOCK];
  int taken = 0;
  while (w - r >= static_cast<uint32_t>(RG_BLOCK) && taken < max_blocks) {
    for (int k = 0; k < RG_BLOCK; ++k) block[k] = ring->data[(r + k) & RG_RING_MASK];
    r += RG_BLOCK;
    ring->read.store(r, std::memory_order_release);
    if (sink) sink(user, block);
    ++taken;
  }
  ring->read.store(r, std::memory_order_release);
  return taken;
}

bool rg_quit_key(int key, bool ctrl, bool gui) { return (key == 'q' || key == 'Q') && (ctrl || gui); }

void rg_no_browser_text(char* out, size_t size, const char* url) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "No web browser could be opened " RG_EM_DASH " the address is %s", url ? url : "");
}
