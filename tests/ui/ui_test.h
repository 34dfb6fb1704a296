// Helpers of the screen's tests: the whole screen built headless over a
// 1024 × 634 buffer, an engine record, a small fake host and the kit's
// pointer input, driven the way the shell drives it (Screen); and a bare
// display with a UI state of its own for the parts tested without the frame
// (Parts). Time moves in passes of the main loop or in steps of the kit's
// timers; nothing sleeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app.h"
#include "kit/kit.h"
#include "tests/support/kit_display.h"
#include "ui/makers.h"
#include "ui/screen_state.h"
#include "ui/ui.h"

namespace ui_test {

// The host operations the screen uses, recording what it was asked.
struct FakeHost {
  std::vector<std::string> inputs{"System default input", "USB Audio CODEC Input 12"};
  std::vector<std::string> outputs{"System default output", "Speakers"};
  int input_cur = 0, output_cur = 1;
  std::vector<int> input_selected, output_selected;
  int settings_saved = 0;
  int taps_saved = 0;
  int save_tap_result = 1;
  int expect_quiet = 1;               // the screen update saves quietly; "Save the last tap" does not
  std::function<void()> on_save_tap;  // what the host does to the engine as it saves
  std::vector<std::string> urls;
  int gain_result = 0;
  float gain = 0.5f, gain_db = -6.f;
  std::vector<float> gain_set;

  // The screen hands the table's user pointer back: the host each operation
  // acts on.
  static FakeHost& of(void* user) { return *static_cast<FakeHost*>(user); }
  static int input_count(void* u) { return int(of(u).inputs.size()); }
  static const char* input_name(void* u, int i) {
    auto& v = of(u).inputs;
    return i >= 0 && i < int(v.size()) ? v[size_t(i)].c_str() : "";
  }
  static int input_current(void* u) { return of(u).input_cur; }
  static void input_select(void* u, int i) { of(u).input_selected.push_back(i); }
  static int output_count(void* u) { return int(of(u).outputs.size()); }
  static const char* output_name(void* u, int i) {
    auto& v = of(u).outputs;
    return i >= 0 && i < int(v.size()) ? v[size_t(i)].c_str() : "";
  }
  static int output_current(void* u) { return of(u).output_cur; }
  static void output_select(void* u, int i) { of(u).output_selected.push_back(i); }
  static int save_settings(void* u) { return ++of(u).settings_saved; }
  static int save_tap(void* u, int quiet) {
    FakeHost& h = of(u);
    EXPECT_EQ(quiet, h.expect_quiet);
    if (h.on_save_tap) h.on_save_tap();
    ++h.taps_saved;
    return h.save_tap_result;
  }
  static void open_url(void* u, const char* url) { of(u).urls.emplace_back(url); }
  static int input_gain_get(void* u, float* g, float* db) {
    FakeHost& h = of(u);
    if (h.gain_result) {
      *g = h.gain;
      *db = h.gain_db;
    }
    return h.gain_result;
  }
  static void input_gain_set(void* u, float g) { of(u).gain_set.push_back(g); }

  rg_host_ops ops() {
    rg_host_ops o{};
    o.input_count = input_count;
    o.input_name = input_name;
    o.input_current = input_current;
    o.input_select = input_select;
    o.save_tap = save_tap;
    o.save_settings = save_settings;
    o.open_url = open_url;
    o.input_gain_get = input_gain_get;
    o.input_gain_set = input_gain_set;
    o.output_count = output_count;
    o.output_name = output_name;
    o.output_current = output_current;
    o.output_select = output_select;
    o.user = this;
    return o;
  }
};

// A 1024 × 634 display and a UI state of its own, with no screen built on it.
class Parts : public test_support::KitDisplay<1024, 634> {
 protected:
  ui_state ui;

  Parts() { ui.display = disp.get(); }
  // No hold may outlive its display.
  ~Parts() override { ui_hold_reset(ui); }
};

class Screen : public ::testing::Test {
 protected:
  static constexpr int32_t W = 1024, H = 634;
  std::vector<uint32_t> fb = std::vector<uint32_t>(size_t(W) * H, 0);
  std::unique_ptr<kit::Display> disp;
  std::unique_ptr<rg_app> app = std::make_unique<rg_app>();
  FakeHost host;
  rg_host_ops ops{};
  kit::PointerInput ptr{W, H};

  // Builds the screen; a test may change the host or the settings first
  // and call it again.
  void build(bool with_host = true) {
    ops = host.ops();
    disp = kit::Display::create(fb.data(), W, H);
    ASSERT_TRUE(disp);
    disp->set_read_cb(kit::PointerInput::read_cb, &ptr);
    rg_ui_create(disp.get(), app.get(), with_host ? &ops : nullptr);
  }
  void SetUp() override {
    ASSERT_TRUE(rg_app_init(app.get(), 48000.0));
    rg_app_apply_settings(app.get());
  }
  void TearDown() override {
    // No hold may outlive its display.
    if (disp) {
      up();
      run(80);
    }
    rg_ui_create(nullptr, nullptr, nullptr);
    disp.reset();
    rg_app_free(app.get());
  }

  ui_state& ui() { return ui_get(); }
  rg_settings& settings() { return app->settings; }

  // One pass of the main loop, ms after the last.
  void pass(uint32_t ms = 4) {
    disp->tick(disp->now() + ms);
    rg_ui_update();
    disp->timer_handler();
  }
  void run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 4) pass(4);
  }

  void down(int32_t x, int32_t y) { ptr.down(x, y); }
  void move(int32_t x, int32_t y) { ptr.move(x, y); }
  void up() { ptr.up(); }
  // A click as the main loop sees it: pressed for about 100 ms.
  void click(int32_t x, int32_t y) {
    down(x, y);
    run(100);
    up();
    run(100);
  }
  void click(kit::Obj& o) {
    kit::Area a = o.coords();
    click((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
  }
  // Chooses an entry of a drop-down by opening it and clicking the entry.
  void choose(kit::Dropdown& dd, int entry) {
    click(dd);
    ASSERT_TRUE(dd.is_open());
    auto& list = static_cast<kit::DropList&>(dd.list());
    kit::Area a = list.coords();
    int32_t eh = list.entry_height();
    int32_t y = a.y1 + list.resolved_border_width() + eh * entry + eh / 2 - list.scroll_y();
    click((a.x1 + a.x2) / 2, y);
  }

  uint32_t px(int32_t x, int32_t y) const { return fb[size_t(y) * W + x]; }
  void render() {
    disp->update_layout();
    disp->render();
  }
  // Where an object is on the screen.
  static kit::Area at(kit::Obj& o) { return o.coords(); }
  // The buffer as a P6 picture, for a person to look at (nothing when the
  // file cannot be made).
  void write_ppm(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", W, H);
    for (uint32_t p : fb) {
      const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
  }
};

inline std::string text_of(kit::Label* l) { return l ? std::string(l->text()) : std::string("<none>"); }

}  // namespace ui_test
