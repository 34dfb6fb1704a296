// Ringora's shell: program start, the main loop and shutdown.
//
// The shell owns the engine record, the window, the frame buffer, the
// devices and the paths. Each pass of the loop takes the SDL events, moves
// captured audio into the engine, runs the device check every 2 s, lets the
// screen update and shows the frame when one was drawn. A test mode driven
// by environment variables ends the run by itself with a screenshot.
#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/glyphs.h"
#include "app/audio.h"
#include "app/host_files.h"
#include "app/outside.h"
#include "app/shell_core.h"
#include "engine/app.h"
#include "engine/views.h"
#include "files/settings_file.h"
#include "files/stretch_file.h"
#include "files/whole_file.h"
#include "kit/kit.h"
#include "ui/fonts/fonts.h"
#include "ui/host_ops.h"
#include "ui/ui.h"

#ifndef RG_VERSION
#define RG_VERSION "0"
#endif

namespace {

constexpr int kW = 1024;
constexpr int kH = 634;
constexpr uint32_t kBackground = 0x111315;  // the screen's background until it is drawn
constexpr uint32_t kDeviceCheckMs = 2000;

constexpr const char* kUsageLine = "usage: ringora [--help | --version]\n";
constexpr const char* kUsageMore =
    "Ringora, a tuning instrument for makers of percussion: it opens its window and\n"
    "listens to the microphone. Everything is set in the window; ringora(1) describes\n"
    "the data folder and the environment of the test mode.\n"
    "  -h, --help   this usage\n"
    "  --version    the version\n";

struct Shell {
  rg_app app;
  char data_folder[RG_PATH_BYTES];
  char settings_path[RG_PATH_BYTES];
  char taps_folder[RG_PATH_BYTES];
  char stretch_path[RG_PATH_BYTES];
  char stretch_folder[RG_PATH_BYTES];
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Cursor* cursors[3] = {};
  int current_cursor = -1;
  std::vector<uint32_t> frame;  // kW × kH pixels at the scale, times the scale each way
  int scale = 1;                // device pixels per layout pixel: 2 in a window twice the size
  int test_scale = 0;           // RG_TEST_SCALE: the scale asked for, whatever the window (0: none)
  std::unique_ptr<kit::Display> display;
  rg_host_ops ops{};
  std::vector<pid_t> children;  // browsers started for the web page, reaped when done
  char browser_url[256] = "";   // the address last handed to one
  kit::PointerInput pointer{kW, kH};
  bool needs_present = true;
  bool fullscreen = false;
  uint32_t last_check = 0;
  uint64_t test_passes = 0;
  uint64_t passes_done = 0;
  int traced_serial = 0;     // the last message the test trace wrote
  int traced_reading = 0;    // the last reading serial the test trace wrote
  double traced_live = 0.0;  // the last held-note value the test trace wrote
  rg_audio audio;
};

Shell shell;  // the shell's one state, for the program's life

// What the shell lends the screen. Each operation gets the shell back as
// the table's user pointer.
Shell& shell_of(void* user) { return *static_cast<Shell*>(user); }

// The web address stays readable on the message line when no browser shows it.
void say_no_browser(Shell& sh) {
  char text[RG_MESSAGE_BYTES];
  rg_no_browser_text(text, sizeof text, sh.browser_url);
  rg_app_message(&sh.app, text);
}
// Entry i of a device list, "" when out of range.
const char* entry_text(const rg_device_list& l, int i) { return (i >= 0 && i < l.count) ? l.entry[i].text : ""; }
int host_input_count(void* user) { return shell_of(user).audio.inputs.count; }
const char* host_input_name(void* user, int i) { return entry_text(shell_of(user).audio.inputs, i); }
int host_input_current(void* user) { return shell_of(user).audio.input_index; }
void host_input_select(void* user, int i) { rg_audio_input_select(&shell_of(user).audio, i); }
int host_output_count(void* user) { return shell_of(user).audio.outputs.count; }
const char* host_output_name(void* user, int i) { return entry_text(shell_of(user).audio.outputs, i); }
int host_output_current(void* user) { return shell_of(user).audio.output_index; }
void host_output_select(void* user, int i) { rg_audio_output_select(&shell_of(user).audio, i); }
int host_save_settings(void* user) { return rg_host_save_settings(&shell_of(user).app, shell_of(user).settings_path); }
// After a file dialog: the pointer events queued while it was up are
// dropped and the pointer is let go of, so the click that opened it does
// not linger as a press.
void after_dialog(void* user) {
  Shell& s = shell_of(user);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
  kit::PointerInput released(kW, kH);
  released.move(s.pointer.x(), s.pointer.y());
  s.pointer = released;
}
rg_host_files host_files(void* user) {
  Shell& s = shell_of(user);
  return {&s.app, s.settings_path, s.stretch_path, s.stretch_folder, s.taps_folder, after_dialog, &s};
}
int host_save_stretch(void* user) {
  rg_host_files h = host_files(user);
  return rg_host_save_stretch(&h);
}
int host_save_tap(void* user, int quiet) {
  rg_host_files h = host_files(user);
  return rg_host_save_tap(&h, quiet, std::time(nullptr));
}
int host_load_stretch(void* user) {
  rg_host_files h = host_files(user);
  return rg_host_load_stretch(&h);
}
int host_save_stretch_as(void* user) {
  rg_host_files h = host_files(user);
  return rg_host_save_stretch_as(&h);
}
// The desktop has no gain control of its own on the input device.
int host_input_gain_get(void*, float*, float*) { return 0; }
void host_input_gain_set(void*, float) {}

void host_open_url(void* user, const char* url) {
  if (!url) return;
  // Only web addresses go to the browser: nothing else may be opened this way.
  if (std::strncmp(url, "https://", 8) != 0 && std::strncmp(url, "http://", 7) != 0) return;
  Shell& sh = shell_of(user);
  std::vector<pid_t>& children = sh.children;
  for (pid_t& p : children)
    if (p > 0 && rg_reap(p)) p = 0;
  std::snprintf(sh.browser_url, sizeof sh.browser_url, "%s", url);
  pid_t pid = rg_spawn_detached("xdg-open", url);
  if (pid <= 0) {
    say_no_browser(sh);
    return;
  }
  for (pid_t& p : children)
    if (p <= 0) {
      p = pid;
      return;
    }
  children.push_back(pid);
}

void reap_children() {
  int failed = 0;
  for (pid_t& p : shell.children)
    if (p > 0 && rg_reap_failed(p, &failed)) {
      p = 0;
      if (failed) say_no_browser(shell);  // xdg-open found no browser to hand it to
    }
}

rg_host_ops make_host_ops() {
  rg_host_ops ops{};
  ops.input_count = host_input_count;
  ops.input_name = host_input_name;
  ops.input_current = host_input_current;
  ops.input_select = host_input_select;
  ops.save_tap = host_save_tap;
  ops.save_settings = host_save_settings;
  ops.save_stretch = host_save_stretch;
  ops.load_stretch = host_load_stretch;
  ops.save_stretch_as = host_save_stretch_as;
  ops.open_url = host_open_url;
  ops.input_gain_get = host_input_gain_get;
  ops.input_gain_set = host_input_gain_set;
  ops.output_count = host_output_count;
  ops.output_name = host_output_name;
  ops.output_current = host_output_current;
  ops.output_select = host_output_select;
  ops.user = &shell;
  return ops;
}

// The kit has finished a frame once it flushed the frame's last area.
void on_flush(void*, const kit::Area&, bool last) {
  if (last) shell.needs_present = true;
}

// A path that does not fit is left empty rather than cut: a cut name would
// read or write some other file.
void join_path(char* out, const char* folder, const char* name) {
  int n = std::snprintf(out, RG_PATH_BYTES, "%s/%s", folder, name);
  if (n < 0 || n >= RG_PATH_BYTES) out[0] = '\0';
}

void toggle_fullscreen() {
  shell.fullscreen = !shell.fullscreen;
  SDL_SetWindowFullscreen(shell.window, shell.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  shell.needs_present = true;
}

// Draws the screen at s× from now on: a frame buffer and a texture of that
// many pixels each way, the whole screen redrawn into them. The layout and
// the pointer stay at kW × kH. Without memory for it the scale stays.
void use_scale(int s) {
  if (s == shell.scale || !shell.renderer) return;
  SDL_Texture* t =
      SDL_CreateTexture(shell.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW * s, kH * s);
  if (!t) return;
  std::vector<uint32_t> frame;
  try {
    frame.assign(size_t(kW * s) * size_t(kH * s), kBackground);
  } catch (...) {
    SDL_DestroyTexture(t);
    return;
  }
  if (shell.display) shell.display->set_scale(frame.data(), s);
  // The frame buffer's top byte is 0: the texture must not blend by it.
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  if (shell.texture) SDL_DestroyTexture(shell.texture);
  shell.texture = t;
  shell.frame.swap(frame);
  shell.scale = s;
  shell.needs_present = true;
}

// The scale the window's pixels call for (or the test mode's).
void fit_scale() {
  int w = 0, h = 0;
  if (shell.test_scale) {
    use_scale(shell.test_scale);
  } else if (shell.renderer && SDL_GetRendererOutputSize(shell.renderer, &w, &h) == 0) {
    use_scale(rg_render_scale(w, h));
  }
}

int cursor_at(int x, int y) { return shell.display ? rg_ui_cursor_at(x, y) : 0; }

bool handle_events() {
  bool quit = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit = true;
        break;
      case SDL_WINDOWEVENT:
        fit_scale();  // resized, full screen, or moved to a display of other pixels
        shell.needs_present = true;
        break;
      case SDL_KEYDOWN: {
        SDL_Keycode k = e.key.keysym.sym;
        Uint16 mod = e.key.keysym.mod;
        if (k == SDLK_F11)
          toggle_fullscreen();
        else if (k == SDLK_ESCAPE && shell.fullscreen)
          toggle_fullscreen();
        else if (k == SDLK_f && (mod & KMOD_CTRL) && (mod & KMOD_GUI))
          toggle_fullscreen();
        else if (rg_quit_key(int(k), (mod & KMOD_CTRL) != 0, (mod & KMOD_GUI) != 0))
          quit = true;
        break;
      }
      case SDL_MOUSEMOTION: {
        shell.pointer.move(e.motion.x, e.motion.y);
        int idx = cursor_at(shell.pointer.x(), shell.pointer.y());
        if (idx < 0 || idx > 2) idx = 0;
        if (idx != shell.current_cursor && shell.cursors[idx]) {
          SDL_SetCursor(shell.cursors[idx]);
          shell.current_cursor = idx;
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) shell.pointer.down(e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) shell.pointer.up(e.button.x, e.button.y);
        break;
      case SDL_MOUSEWHEEL: {
        int amount = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
        if (amount != 0 && shell.display) rg_ui_wheel(-amount);
        break;
      }
      default:
        break;
    }
  }
  return quit;
}

void present() {
  if (!shell.needs_present || !shell.renderer) return;
  shell.needs_present = false;
  SDL_UpdateTexture(shell.texture, nullptr, shell.frame.data(), kW * shell.scale * 4);
  SDL_SetRenderDrawColor(shell.renderer, 17, 19, 21, 255);
  SDL_RenderClear(shell.renderer);
  SDL_RenderCopy(shell.renderer, shell.texture, nullptr, nullptr);
  SDL_RenderPresent(shell.renderer);
}

void write_screenshot(const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  const int w = kW * shell.scale, h = kH * shell.scale;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<unsigned char> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = shell.frame[size_t(y) * w + x];
      row[x * 3 + 0] = (p >> 16) & 0xff;
      row[x * 3 + 1] = (p >> 8) & 0xff;
      row[x * 3 + 2] = p & 0xff;
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

void test_end(const char* shot) {
  // The picture as it stands now, even if the kit's next frame was not due yet.
  if (shell.display) shell.display->render();
  if (shot && shot[0]) write_screenshot(shot);
  double cents = 0;
  if (rg_audio_clock_estimate(&shell.audio, &cents)) std::fprintf(stderr, "Ringora test: input clock %+.3f c\n", cents);
  std::fprintf(stderr, "Ringora test: reading %.3f Hz, message \"%s\"\n", shell.app.reading.reading_hz,
               shell.app.message);
}

// A screenshot on request while the program runs in a real window: when
// the file named by RG_TEST_SHOT_REQUEST exists at the end of a pass, the
// frame just shown is written to RG_TEST_SHOT, the request file is removed
// and the program stops itself (SIGSTOP) so that the window still shows
// exactly that frame while a test reads it; SIGCONT resumes it.
void shot_on_request(const char* request, const char* shot) {
  struct stat st;
  if (!request || !request[0] || !shot || !shot[0] || stat(request, &st) != 0) return;
  write_screenshot(shot);
  std::remove(request);
  std::raise(SIGSTOP);
}

// A test run also writes every message it can see on standard error, so
// that a test can follow what the program tells the user while it runs.
void trace_message() {
  if (shell.test_passes == 0 || shell.app.message_serial == shell.traced_serial) return;
  shell.traced_serial = shell.app.message_serial;
  std::fprintf(stderr, "Ringora test: message \"%s\"\n", shell.app.message);
}

// A test run also writes each result of the view as it comes, at full
// precision: "Ringora test: result F Hz" for a completed bar reading (with
// " modes F1 F2 F3" in Multi-tone), "Ringora test: strike F Hz" for a
// struck-metal reading (the heard pitch for plates, else the strike note),
// "Ringora test: live F Hz" for a new held-note value. A test compares these
// with ringora-analyze on the same sound.
void trace_reading() {
  const rg_app& a = shell.app;
  if (shell.test_passes == 0) return;
  if (a.reading_serial != shell.traced_reading) {
    shell.traced_reading = a.reading_serial;
    const double hz = rg_app_result_hz(&a);
    if (a.settings.view == RG_VIEW_METALS) {
      if (a.metal.last_strike_counted && hz > 0) std::fprintf(stderr, "Ringora test: strike %.6f Hz\n", hz);
    } else if (rg_view_row_of(a.settings.view).reads_taps && a.last_tap_counted && a.reading.complete && hz > 0) {
      char modes[96] = "";
      int at = 0;
      for (int m = 0; a.reading.multi && m < a.reading.mode_count && m < 3; ++m)
        at += std::snprintf(modes + at, sizeof modes - at, "%s%.6f", m ? " " : " modes ", a.reading.modes[m].hz);
      std::fprintf(stderr, "Ringora test: result %.6f Hz%s\n", hz, modes);
    }
  }
  if (a.live.shown_hz != shell.traced_live) {
    shell.traced_live = a.live.shown_hz;
    if (a.live.shown_hz > 0) std::fprintf(stderr, "Ringora test: live %.6f Hz\n", a.live.shown_hz);
  }
}

// The settings and the working stretch table as the last run left them. A
// file that is there but cannot be read (no regular file, too long, not
// readable) leaves the defaults, and what to tell the user goes into unread
// ("" when there is nothing to tell), to be posted once the screen is up.
void load_files(char* unread, size_t size) {
  unread[0] = '\0';
  if (!rg_settings_load(&shell.app, shell.settings_path) && errno != ENOENT)
    std::snprintf(unread, size, "Could not read the settings: %s " RG_EM_DASH " starting with the defaults",
                  rg_file_reason(errno));
  if (rg_stretch_load(shell.app.stretch, shell.stretch_path) < 0 && errno != ENOENT && !unread[0])
    std::snprintf(unread, size, "Could not read the stretch table: %s " RG_EM_DASH " starting with a flat table",
                  rg_file_reason(errno));
}

// Start-up up to the main loop; 0, or the exit code of a failure.
// test_note: the reference note RG_TEST_TONE plays (−1: none).
int start_up(const char* test_view, const char* test_input, int test_note, int test_oct) {
  SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "1");
  SDL_SetHint("SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR", "0");
  // The quit signals are the shell's own (rg_quit_on_signals).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only a real display, unless a driver was chosen on purpose: SDL would
  // otherwise draw off screen, unseen, with the microphone open.
  const char* drivers =
      rg_video_drivers(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (drivers && !drivers[0]) {
    std::fprintf(stderr, "Ringora: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return 1;
  }
  if (drivers) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "Ringora: no display (%s)\n", SDL_GetError());
    return 1;
  }
  shell.audio.perf_freq = static_cast<double>(SDL_GetPerformanceFrequency());
  if (test_input) {
    char* end = nullptr;
    shell.audio.test_hz = std::strtod(test_input, &end);
    // "f1,f2,…": further partials struck with the first.
    while (end && *end == ',' && shell.audio.test_more < 7) {
      const double f = std::strtod(end + 1, &end);
      if (!(f > 0 && f < 1e6)) break;
      shell.audio.test_more_hz[shell.audio.test_more++] = f;
    }
  }
  if (!(shell.audio.test_hz > 0 && shell.audio.test_hz < 1e6)) {
    shell.audio.test_hz = 0;
    shell.audio.test_more = 0;
  }

  char* base = SDL_GetBasePath();
  char documents[RG_PATH_BYTES];
  rg_documents_folder(documents, sizeof documents, std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"),
                      std::getenv("XDG_DOCUMENTS_DIR"));
  rg_data_folder(shell.data_folder, sizeof shell.data_folder, std::getenv("RG_HOME"), base, std::getenv("HOME"),
                 documents);
  SDL_free(base);
  rg_make_folders(shell.data_folder);
  join_path(shell.settings_path, shell.data_folder, "Ringora.ini");
  join_path(shell.taps_folder, shell.data_folder, "Saved taps");
  join_path(shell.stretch_path, shell.data_folder, "Ringora stretch.csv");
  join_path(shell.stretch_folder, shell.data_folder, "Stretch tables");

  if (!rg_app_init(&shell.app, 48000.0)) {
    std::fprintf(stderr, "Ringora: out of memory\n");
    return 1;
  }
  char unread[RG_MESSAGE_BYTES];
  load_files(unread, sizeof unread);
  if (test_view) shell.app.settings.view = static_cast<int32_t>(std::strtol(test_view, nullptr, 10));
  if (test_note >= 0) {
    shell.app.settings.view = RG_VIEW_REFERENCE;
    shell.app.settings.ref_note = test_note;
    shell.app.settings.ref_oct = test_oct;
  }
  rg_app_apply_settings(&shell.app);
  // The settings panel keeps the engine's working limits in step once it
  // exists; until then they are taken from the settings here, once.
  rg_app_refresh_limits(&shell.app);

  if (shell.test_passes != 0) shell.audio.message_posted = trace_message;
  rg_audio_start(&shell.audio, &shell.app, std::getenv("RG_AUDIO_NULL") != nullptr, shell.settings_path);

  SDL_Rect bounds;
  int win_w, win_h;
  if (SDL_GetDisplayUsableBounds(0, &bounds) == 0)
    rg_window_size(1, bounds.w, bounds.h, &win_w, &win_h);
  else
    rg_window_size(0, 0, 0, &win_w, &win_h);
  if (shell.test_scale == 2) {  // the test mode's 2× screen in a window of its size
    win_w = 2 * kW;
    win_h = 2 * kH;
  }
  shell.window = SDL_CreateWindow("Veldane Percussive Ringora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, win_w,
                                  win_h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!shell.window) {
    std::fprintf(stderr, "Ringora: no window (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_SetWindowMinimumSize(shell.window, 520, 340);
  if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rg_window_icon), 64, 64, 32, 256,
                                                          SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(shell.window, s);
    SDL_FreeSurface(s);
  }
  shell.renderer = SDL_CreateRenderer(shell.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!shell.renderer) shell.renderer = SDL_CreateRenderer(shell.window, -1, SDL_RENDERER_SOFTWARE);
  if (!shell.renderer) {
    std::fprintf(stderr, "Ringora: no renderer (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_RenderSetLogicalSize(shell.renderer, kW, kH);
  shell.texture = SDL_CreateTexture(shell.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
  // The frame buffer's top byte is 0: the texture must not blend by it.
  if (shell.texture) SDL_SetTextureBlendMode(shell.texture, SDL_BLENDMODE_NONE);
  shell.cursors[0] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  shell.cursors[1] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  shell.cursors[2] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
  // The kit draws straight into the frame buffer: one full-size buffer, no copy.
  shell.frame.assign(kW * kH, 0);
  shell.display = kit::Display::create(shell.frame.data(), kW, kH);
  if (shell.display) {
    shell.display->set_flush_cb(on_flush, nullptr);
    shell.display->set_read_cb(kit::PointerInput::read_cb, &shell.pointer);
    shell.display->tick(SDL_GetTicks());
    shell.display->set_base_color(kBackground);
  } else {
    std::fill(shell.frame.begin(), shell.frame.end(), kBackground);
  }
  fit_scale();

  shell.audio.output_index = rg_audio_output_index_of(&shell.audio, shell.app.settings.output_name);

  shell.ops = make_host_ops();
  if (shell.display) {
    rg_ui_create(shell.display.get(), &shell.app, &shell.ops);
    shell.audio.input_warning = rg_ui_input_warning;
    shell.audio.refresh_inputs = rg_ui_refresh_inputs;
    // Test mode: the settings panel open, with one section open.
    if (const char* section = std::getenv("RG_TEST_SETTINGS"))
      rg_ui_settings_show(static_cast<int>(std::strtol(section, nullptr, 10)));
    // Test mode: the stretch table editor open, with one octave open.
    if (const char* octave = std::getenv("RG_TEST_STRETCH"))
      rg_ui_stretch_show(static_cast<int>(std::strtol(octave, nullptr, 10)));
    // Test mode: the cut guide open.
    if (std::getenv("RG_TEST_CUT")) rg_ui_cut_guide_show();
  }

  if (shell.audio.inputs.count > 1 || shell.audio.context_up)
    rg_audio_choose_input(&shell.audio, 1);
  else
    rg_app_message(&shell.app, "No audio input found " RG_EM_DASH " plug in a microphone or interface");
  if (shell.display) rg_ui_refresh_inputs();
  if (unread[0]) rg_app_message(&shell.app, unread);  // the last word of the start
  // The test tone: Play pressed and let go where it is, as a user clicks it.
  int x = 0, y = 0;
  if (test_note >= 0 && shell.display && rg_ui_play_button_at(&x, &y)) {
    shell.pointer.down(x, y);
    shell.pointer.up(x, y);
  }
  return 0;
}

void run_loop(const char* shot) {
  const char* request = std::getenv("RG_TEST_SHOT_REQUEST");
  bool quit = false;
  while (!quit) {
    quit = handle_events();
    if (rg_quit_signalled()) quit = true;
    rg_audio_drain(&shell.audio);
    uint32_t now = SDL_GetTicks();
    rg_audio_tone_output(&shell.audio, shell.app.settings.view == RG_VIEW_REFERENCE, now);
    if (now - shell.last_check >= kDeviceCheckMs) {
      rg_audio_check(&shell.audio, now);
      reap_children();
      // Timed from its end: a check that waited for a hanging server is not followed by another at once.
      shell.last_check = SDL_GetTicks();
    }
    if (shell.display) {
      shell.display->tick(SDL_GetTicks());
      rg_ui_update();
      shell.display->timer_handler();
    }
    present();
    shot_on_request(request, shot);
    trace_message();
    trace_reading();
    if (shell.test_passes != 0 && ++shell.passes_done >= shell.test_passes) {
      test_end(shot);
      SDL_Delay(4);
      break;
    }
    SDL_Delay(4);
  }
}

// Lets go of whatever start-up made, in the shutdown order, however far it got.
void close_all() {
  rg_audio_stop(&shell.audio);  // the input, then the tone output, then the context
  rg_app_free(&shell.app);
  shell.display.reset();
  for (SDL_Cursor* c : shell.cursors)
    if (c) SDL_FreeCursor(c);
  if (shell.texture) SDL_DestroyTexture(shell.texture);
  if (shell.renderer) SDL_DestroyRenderer(shell.renderer);
  if (shell.window) SDL_DestroyWindow(shell.window);
  SDL_Quit();
}

}  // namespace

int main(int argc, char** argv) {
  const char* bad = "";
  switch (rg_command_line(argc, argv, &bad)) {
    case RG_COMMAND_HELP:
      std::fputs(kUsageLine, stdout);
      std::fputs(kUsageMore, stdout);
      return 0;
    case RG_COMMAND_VERSION:
      std::printf("ringora %s\n", RG_VERSION);
      return 0;
    case RG_COMMAND_BAD:
      std::fprintf(stderr, "Ringora: %s %s\n%s", bad[0] == '-' ? "unknown option" : "unexpected argument", bad,
                   kUsageLine);
      return 2;
    case RG_COMMAND_RUN:
      break;
  }
  rg_quit_on_signals();
  const char* frames = std::getenv("RG_TEST_FRAMES");
  if (!rg_test_passes(frames, &shell.test_passes)) {
    std::fprintf(stderr, "Ringora: RG_TEST_FRAMES must be a positive whole number, not \"%s\"\n", frames);
    return 2;
  }
  const char* scale = std::getenv("RG_TEST_SCALE");
  if (!rg_test_scale(scale, &shell.test_scale)) {
    std::fprintf(stderr, "Ringora: RG_TEST_SCALE must be 1 or 2, not \"%s\"\n", scale);
    return 2;
  }
  const char* tone = std::getenv("RG_TEST_TONE");
  int test_note = -1, test_oct = 0;
  if (!rg_test_tone(tone, &test_note, &test_oct)) {
    std::fprintf(stderr, "Ringora: RG_TEST_TONE must name a note from C1 to B9, not \"%s\"\n", tone);
    return 2;
  }
  const int failed = start_up(std::getenv("RG_TEST_VIEW"), std::getenv("RG_TEST_INPUT"), test_note, test_oct);
  if (!failed) {
    run_loop(std::getenv("RG_TEST_SHOT"));
    // The window is gone: standard error is the one place left to say it.
    if (!rg_settings_save(&shell.app, shell.settings_path))
      std::fprintf(stderr, "Ringora: could not save the settings: %s\n", rg_file_reason(errno));
  }
  close_all();
  return failed;
}
