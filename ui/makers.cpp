#include "ui/makers.h"

#include <array>

namespace {

// The press-and-hold part of the UI state: the shared pool and the one hold
// that may be active.
struct HoldState {
  std::array<ui_hold_rec, UI_HOLD_POOL> pool{};
  int used = 0;
  ui_hold_rec* active = nullptr;
  kit::Display* disp = nullptr;
  kit::Timer* timer = nullptr;
  int repeats = 0;
};
HoldState hold;

constexpr uint32_t HOLD_FIRST_MS = 450, HOLD_REPEAT_MS = 110, HOLD_FAST_MS = 45;
constexpr int HOLD_FAST_AFTER = 5;

void hold_end_active() {
  ui_hold_rec* r = hold.active;
  if (!r) return;
  if (hold.timer && hold.disp) hold.disp->timer_delete(hold.timer);
  hold.timer = nullptr;
  hold.active = nullptr;
  if (r->release) r->release();
}

void hold_tick(kit::Timer* t, void*) {
  ui_hold_rec* r = hold.active;
  if (!r) return;
  r->step(r->arg);
  ++hold.repeats;
  if (hold.active == r && hold.timer == t)
    hold.disp->timer_period(t, hold.repeats < HOLD_FAST_AFTER ? HOLD_REPEAT_MS : HOLD_FAST_MS);
}

void hold_pressed(const kit::Event& e) {
  auto* r = static_cast<ui_hold_rec*>(e.user);
  hold_end_active();
  r->step(r->arg);
  hold.disp = &e.target->display();
  hold.active = r;
  hold.repeats = 0;
  hold.timer = hold.disp->timer_create(HOLD_FIRST_MS, hold_tick, nullptr);
}

void hold_released(const kit::Event& e) {
  if (hold.active == static_cast<ui_hold_rec*>(e.user)) hold_end_active();
}

}  // namespace

kit::Obj& ui_panel(kit::Obj& parent, int x, int y, int w, int h, uint32_t colour, int radius) {
  return kit::obj(parent).pos(x, y).size(w, h).bg(colour).radius(radius).clickable(false).scrollable(false);
}

kit::Button& ui_button(kit::Obj& parent, int x, int y, int w, int h, const char* text) {
  kit::Button& b = kit::button(parent);
  b.pos(x, y)
      .size(w, h)
      .radius(7)
      .bg(RG_COL_FIELD)
      .border(1, RG_COL_RULE)
      .bg(RG_COL_RULE, kit::ST_PRESSED)
      .bg(RG_COL_CHECKED, kit::ST_CHECKED)
      .border_color(RG_COL_ORANGE, kit::ST_CHECKED)
      .opa(102, kit::ST_DISABLED);
  b.label().font(&rg_font_button).color(RG_COL_TEXT).text(text);
  return b;
}

ui_hold_rec* ui_hold_record(void (*step)(int), void (*release)(), int arg) {
  if (!step || hold.used >= UI_HOLD_POOL) return nullptr;
  ui_hold_rec* r = &hold.pool[size_t(hold.used++)];
  *r = {step, release, arg};
  return r;
}

void ui_hold(kit::Button& button, ui_hold_rec* rec) {
  if (!rec) return;
  button.on(kit::Ev::Pressed, hold_pressed, rec)
      .on(kit::Ev::Released, hold_released, rec)
      .on(kit::Ev::PressLost, hold_released, rec);
}

void ui_hold_reset() {
  hold_end_active();
  hold = HoldState{};
}

ui_off_on_pair ui_off_on(kit::Obj& parent, int x, int y, int w) {
  kit::Button& off = ui_button(parent, x, y, w, 32, "Off");
  off.bg(RG_COL_RED_FILL, kit::ST_CHECKED).border_color(RG_COL_RED, kit::ST_CHECKED);
  kit::Button& on = ui_button(parent, x + w + 4, y, w, 32, "On");
  on.bg(RG_COL_GREEN_FILL, kit::ST_CHECKED).border_color(RG_COL_GREEN, kit::ST_CHECKED);
  return {&off, &on};
}
