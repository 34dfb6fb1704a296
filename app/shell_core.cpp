#include "app/shell_core.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/glyphs.h"
#include "engine/notes.h"

namespace {

bool is_folder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int rg_data_folder(char* out, size_t size, const char* rg_home, const char* base_path, const char* home,
                   const char* documents) {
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
    if (portable) {
      n = std::snprintf(out, size, "%s", base_path);
    } else if (documents && documents[0]) {
      n = std::snprintf(out, size, "%s/Ringora", documents);
      // A Ringora folder already in ~/Documents stays the data folder until
      // the documents folder has one of its own: the user's settings and
      // taps are not left behind, and nothing is moved.
      char earlier[RG_PATH_BYTES];
      const int e = std::snprintf(earlier, sizeof earlier, "%s/Documents/Ringora", home ? home : ".");
      if (n >= 0 && static_cast<size_t>(n) < size && e >= 0 && e < (int)sizeof earlier &&
          std::strcmp(out, earlier) != 0 && !is_folder(out) && is_folder(earlier))
        n = std::snprintf(out, size, "%s", earlier);
    } else {
      n = std::snprintf(out, size, "%s/Documents/Ringora", home ? home : ".");
    }
  }
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return 0;
  }
  size_t len = std::strlen(out);
  if (len > 1 && out[len - 1] == '/') out[len - 1] = '\0';
  return 1;
}

namespace {

constexpr const char* kDocumentsKey = "XDG_DOCUMENTS_DIR=";
// user-dirs.dirs is a few lines; a longer file is read only this far.
constexpr size_t kUserDirsBytes = 64 * 1024;

// The value of one assignment as the shell that sources the file would
// read it: "…" with its backslash escapes, or a bare word with its own; the
// home folder for $HOME or ${HOME} at the start. False for what the shell
// would expand and this cannot (another variable, a command) or what it
// would refuse (an unclosed quote), and for a result that is no absolute path.
bool assigned_value(const char* p, const char* home, std::string* out) {
  std::string v;
  bool quoted = false;
  for (;;) {
    const char c = *p;
    if (c == '\0' || c == '\n') {
      if (quoted) return false;
      break;
    }
    if (!quoted && (c == ' ' || c == '\t' || c == ';' || c == '\r')) break;
    if (c == '"') {
      quoted = !quoted;
      ++p;
    } else if (c == '\\') {
      const char next = p[1];
      if (next == '\0' || next == '\n') return false;
      // Within quotes a backslash escapes only these; before any other
      // character it stands for itself.
      if (quoted && !std::strchr("\"\\$`", next)) {
        v += c;
        ++p;
      } else {
        v += next;
        p += 2;
      }
    } else if (c == '$') {
      if (!v.empty() || !home || !home[0]) return false;
      if (std::strncmp(p, "${HOME}", 7) == 0) {
        p += 7;
      } else if (std::strncmp(p, "$HOME", 5) == 0 && !std::isalnum(static_cast<unsigned char>(p[5])) && p[5] != '_') {
        p += 5;
      } else {
        return false;
      }
      v = home;
      if (v.empty()) return false;
    } else if (c == '`' || c == '\'') {
      return false;
    } else {
      v += c;
      ++p;
    }
  }
  if (v.empty() || v[0] != '/') return false;
  while (v.size() > 1 && v.back() == '/') v.pop_back();
  *out = v;
  return true;
}

bool copy_out(char* out, size_t size, const std::string& v) {
  if (v.size() >= size) return false;
  std::memcpy(out, v.c_str(), v.size() + 1);
  return true;
}

// The whole of a regular file, up to kUserDirsBytes; false when there is
// none (a FIFO or a device is never read: it could block the start).
bool read_small_file(const char* path, std::string* text) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buf[4096];
  while (ok && text->size() < kUserDirsBytes) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0)
      text->append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  close(fd);
  return ok;
}

}  // namespace

int rg_user_dirs_documents(char* out, size_t size, const char* text, const char* home) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  if (!text) return 0;
  try {
    std::string found;
    const size_t key = std::strlen(kDocumentsKey);
    for (const char* line = text; *line;) {
      const char* p = line;
      while (*p == ' ' || *p == '\t') ++p;
      std::string v;
      if (std::strncmp(p, kDocumentsKey, key) == 0 && assigned_value(p + key, home, &v)) found = v;
      const char* end = std::strchr(line, '\n');
      if (!end) break;
      line = end + 1;
    }
    if (found.empty() || !copy_out(out, size, found)) {
      out[0] = '\0';
      return 0;
    }
    return 1;
  } catch (...) {
    out[0] = '\0';
    return 0;
  }
}

int rg_documents_folder(char* out, size_t size, const char* home, const char* xdg_config_home, const char* env_value) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  try {
    std::string path;
    if (xdg_config_home && xdg_config_home[0] == '/')
      path = std::string(xdg_config_home) + "/user-dirs.dirs";
    else if (home && home[0])
      path = std::string(home) + "/.config/user-dirs.dirs";
    std::string text;
    if (!path.empty() && read_small_file(path.c_str(), &text) && rg_user_dirs_documents(out, size, text.c_str(), home))
      return 1;
    if (env_value && env_value[0] == '/') {
      std::string v = env_value;
      while (v.size() > 1 && v.back() == '/') v.pop_back();
      if (copy_out(out, size, v)) return 1;
    }
  } catch (...) {
  }
  out[0] = '\0';
  return 0;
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
    // Checked before multiplying, since unsigned overflow would wrap silently to a small count.
    if (n > (UINT64_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  if (n == 0) return 0;
  *passes = n;
  return 1;
}

int rg_render_scale(int w, int h) { return (w >= 2 * 1024 && h >= 2 * 634) ? 2 : 1; }

int rg_test_scale(const char* text, int* scale) {
  if (!text || !text[0]) {
    *scale = 0;
    return 1;
  }
  if (std::strcmp(text, "1") != 0 && std::strcmp(text, "2") != 0) return 0;
  *scale = text[0] - '0';
  return 1;
}

int rg_test_tone(const char* text, int* ref_note, int* ref_oct) {
  if (!text || !text[0]) {
    *ref_note = -1;
    return 1;
  }
  // A4 parses to 69: 69 % 12 gives note 9, and 69 / 12 - 1 gives octave 4.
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
  // Starts past the first character so that a leading "/" does not yield an empty name; "/a/b"
  // makes "/a" here and "/a/b" after the loop.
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
  if (have_bounds && w - 40 >= 2 * 1024 && h - 60 >= 2 * 634) {
    s = 2.0f;
  } else if (have_bounds) {
    float by_h = (h - 60) / 634.0f;
    float by_w = (w - 40) / 1024.0f;
    s = std::fmax(0.5f, std::fmin(by_h, std::fmin(by_w, 1.0f)));
  }
  if (out_w) *out_w = static_cast<int>(1024 * s);
  if (out_h) *out_h = static_cast<int>(634 * s);
}

int rg_ring_alloc(rg_ring* ring) {
  if (ring->data) return 1;
  // The trailing () zeroes the samples, and nothrow turns a failed allocation into a 0 result.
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
  // Unsigned subtraction keeps the distance right when the indices wrap past 2^32.
  if (w - r > RG_RING_SIZE) r = w - RG_RING_SIZE / 2;  // lapped: lose the oldest audio
  float block[RG_BLOCK];
  int taken = 0;
  // Only whole blocks leave: with 1000 samples waiting, two blocks go out and 40 stay for the next
  // call.
  while (w - r >= static_cast<uint32_t>(RG_BLOCK) && taken < max_blocks) {
    for (int k = 0; k < RG_BLOCK; ++k) block[k] = ring->data[(r + k) & RG_RING_MASK];
    r += RG_BLOCK;
    // Stored after the block is copied out and before sink runs, so the read index is current
    // during the callback.
    ring->read.store(r, std::memory_order_release);
    if (sink) sink(user, block);
    ++taken;
  }
  // Also keeps a lap jump when no block was taken.
  ring->read.store(r, std::memory_order_release);
  return taken;
}

bool rg_quit_key(int key, bool ctrl, bool gui) { return (key == 'q' || key == 'Q') && (ctrl || gui); }

void rg_no_browser_text(char* out, size_t size, const char* url) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "No web browser could be opened " RG_EM_DASH " the address is %s", url ? url : "");
}
