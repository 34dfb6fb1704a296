// The parts of Ringora's shell that need neither a window nor a sound card:
// where the data folder is, how big the window opens, the pointer's
// two-step release and the capture ring.
// The SDL and miniaudio glue (shell.cpp, audio.cpp) is built on these, and
// the tests drive them directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int RG_PATH_BYTES = 1024;

// The data folder: rg_home when set and not empty; else base_path (the
// executable's folder, ending in "/") when a file "portable" can be opened
// there; else "<documents>/Ringora", documents being the desktop's documents
// folder (rg_documents_folder; null or "" when it names none), and
// "<home>/Documents/Ringora" ("." for an unset home) when it names none. A
// Ringora folder the user already has in <home>/Documents is kept while
// the named documents folder has none: nothing the user has is moved or
// left behind. A trailing "/" is removed. Returns 0 when the result does
// not fit.
int rg_data_folder(char* out, size_t size, const char* rg_home, const char* base_path, const char* home,
                   const char* documents);

// The documents folder the desktop names, found as xdg-user-dir finds it:
// the line XDG_DOCUMENTS_DIR="$HOME/…" or "/…" of user-dirs.dirs in
// xdg_config_home (when it is an absolute path) or else <home>/.config, with
// $HOME expanded and the shell's backslash escapes undone, the last such
// line counting; else env_value (XDG_DOCUMENTS_DIR in the environment) when
// it is an absolute path. 1 with the folder in out (no trailing "/"); 0 when
// none is named, out then "".
int rg_documents_folder(char* out, size_t size, const char* home, const char* xdg_config_home, const char* env_value);

// The XDG_DOCUMENTS_DIR a user-dirs.dirs text names, $HOME expanded: 1 with
// the folder in out, 0 when the text names none that can be used (a value
// neither "$HOME…" nor absolute, another variable in it, an unclosed quote).
int rg_user_dirs_documents(char* out, size_t size, const char* text, const char* home);

// Whether a key pressed with these modifiers quits: Ctrl+Q, as on the
// desktop, and the window manager's Super+Q.
bool rg_quit_key(int key, bool ctrl, bool gui);

// What the message line says when no browser could show the web address.
void rg_no_browser_text(char* out, size_t size, const char* url);

// The passes of a test run from RG_TEST_FRAMES: unset or empty is 0 (no
// test run); otherwise it must be a positive whole number that fits. Returns
// 0 for anything else, leaving *passes alone.
int rg_test_passes(const char* text, uint64_t* passes);

// The reference note of RG_TEST_TONE, a note name such as "A4" or "C#5"
// (or a MIDI number) from C1 to B9, the notes the Reference tones view
// plays: 1 with *ref_note (0 C … 11 B) and *ref_oct set; unset or empty is
// 1 with *ref_note −1 (no test tone); 0 for anything else.
int rg_test_tone(const char* text, int* ref_note, int* ref_oct);

// What the command line asks for: the program takes no arguments but
// -h/--help and --version. RG_COMMAND_BAD sets *bad to the argument refused.
enum rg_command { RG_COMMAND_RUN, RG_COMMAND_HELP, RG_COMMAND_VERSION, RG_COMMAND_BAD };
rg_command rg_command_line(int argc, char** argv, const char** bad);

// The video drivers SDL may choose from: null when SDL_VIDEODRIVER names
// one on purpose (SDL follows it, the test mode's dummy driver among them);
// else those of the displays the environment names, "x11" for DISPLAY and
// "wayland" for WAYLAND_DISPLAY ("x11,wayland" for both); "" when it names
// none: there is no display, and SDL must not fall back to drawing nowhere.
const char* rg_video_drivers(const char* sdl_videodriver, const char* display, const char* wayland_display);

// SIGTERM, SIGINT and SIGHUP ask the program to quit as closing its window
// does; a signal that was ignored when the program started (nohup) stays
// ignored. rg_quit_signalled is 1 once one came. SIGXFSZ is ignored, so a
// write past a file-size limit fails as on a full disk.
void rg_quit_on_signals();
int rg_quit_signalled();

// Create a folder with all its parents (mode 0755); errors are ignored.
void rg_make_folders(const char* path);

// The window size for a display whose usable area is w × h: 2048 × 1268
// (the screen drawn at 2×) when that fits with room for the window's frame,
// else 1024 × 634 scaled down to fit (never below half), or 1024 × 634
// without bounds.
void rg_window_size(int have_bounds, int w, int h, int* out_w, int* out_h);

// The scale the screen is drawn at in a window of w × h device pixels: 2
// once it is at least twice 1024 × 634 both ways, else 1.
int rg_render_scale(int w, int h);

// The scale RG_TEST_SCALE asks for: unset or empty is 1 with *scale 0 (the
// window decides); "1" or "2" is 1 with *scale set; 0 for anything else.
int rg_test_scale(const char* text, int* scale);

// The capture ring: 2^18 floats, one writer (the capture callback), one
// reader (the main loop). Both indices run freely and are masked; the write
// index is published with release after the samples are in place.
constexpr uint32_t RG_RING_SIZE = 1u << 18;
constexpr uint32_t RG_RING_MASK = RG_RING_SIZE - 1;
constexpr int RG_BLOCK = 480;
constexpr int RG_MAX_BLOCKS_PER_PASS = 400;

struct rg_ring {
  float* data = nullptr;  // RG_RING_SIZE floats, made on first use, kept
  std::atomic<uint32_t> write{0};
  std::atomic<uint32_t> read{0};
};
int rg_ring_alloc(rg_ring* ring);  // 1 when the buffer exists
void rg_ring_free(rg_ring* ring);
void rg_ring_reset(rg_ring* ring);
// Writer side: copy frames in and publish them.
void rg_ring_put(rg_ring* ring, const float* x, uint32_t frames);
// Reader side: a reader lapped by the writer jumps to half a ring behind;
// then up to max_blocks blocks of RG_BLOCK samples go to sink. Returns the
// number of blocks taken.
int rg_ring_drain(rg_ring* ring, int max_blocks, void (*sink)(void* user, const float* block), void* user);
