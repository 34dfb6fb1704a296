/*
 * Builds the screen's basic widgets with fixed styling and runs the press-and-hold steppers. A
 * stepper takes a record from the pool in the UI state with ui_hold_record, and ui_hold hangs that
 * record on a button's press, release and lost-press events. From then on the press runs the step
 * and starts a timer, the timer repeats the step, and letting go ends it. One active hold is
 * shared by all buttons of a UI state, so whatever starts or stops a hold goes through end_active.
 */
#include "ui/makers.h"

#include "ui/screen_state.h"

namespace {

// The repeat timings of a held button.
constexpr uint32_t kHoldFirstMs = 450, kHoldRepeatMs = 110, kHoldFastMs = 45;
constexpr int kHoldFastAfter = 5;  // repeats at the slower pace before the fast one

// Ends the active hold; its release runs when `release` says so.
void end_active(ui_hold_state& hold, bool release) {
  ui_hold_rec* r = hold.active;
  if (!r) return;
  if (hold.timer && hold.display) hold.display->timer_delete(hold.timer);
  hold.timer = nullptr;
  // The hold is cleared before the release runs, so a release that looks at the state, or resets
  // it, finds no hold active and no timer left to delete.
  hold.active = nullptr;
  if (release && r->release) r->release(*r->ui);
}

void hold_tick(kit::Timer* t, void* user) {
  ui_hold_state& hold = static_cast<ui_state*>(user)->hold;
  ui_hold_rec* r = hold.active;
  if (!r) return;
  r->step(*r->ui, r->arg);
  ++hold.repeats;
  // The step may have ended this hold and deleted t, so the period is set only while record and
  // timer are still the same. Repeats 1 to 4 set 110 ms, the fifth sets 45 ms.
  if (hold.active == r && hold.timer == t)
    hold.display->timer_period(t, hold.repeats < kHoldFastAfter ? kHoldRepeatMs : kHoldFastMs);
}

void hold_pressed(const kit::Event& e) {
  auto* r = static_cast<ui_hold_rec*>(e.user);
  ui_hold_state& hold = r->ui->hold;
  // A hold still active runs its release first, before the new step, so its result is finished off
  // even if its own release event comes late.
  end_active(hold, true);
  r->step(*r->ui, r->arg);
  hold.display = &e.target->display();
  hold.active = r;
  hold.repeats = 0;
  hold.timer = hold.display->timer_create(kHoldFirstMs, hold_tick, r->ui);
}

void hold_released(const kit::Event& e) {
  auto* r = static_cast<ui_hold_rec*>(e.user);
  // A late release from a button whose hold was already replaced must not stop the newer one.
  if (r->ui->hold.active == r) end_active(r->ui->hold, true);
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

kit::Label& ui_text(kit::Obj& parent, const kit::Font& font, uint32_t colour, int x, int y, const char* text) {
  return kit::label(parent, text).font(&font).color(colour).pos(x, y);
}

kit::Label& ui_centred(kit::Obj& parent, const kit::Font& font, uint32_t colour, int x, int y, int w) {
  return ui_text(parent, font, colour, x, y).width(w).text_align(kit::TextAlign::Center);
}

kit::Label& ui_caption(kit::Obj& parent, const char* text, int x, int y) {
  return ui_text(parent, rg_font_label, RG_COL_CAPTION, x, y, text).letter_space(2);
}

kit::Slider& ui_weight_slider(kit::Obj& parent, int x, int y, ui_state& ui, kit::EventCb changed,
                              kit::EventCb released) {
  kit::Slider& s = kit::slider(parent).pos(x, y).size(112, 10).range(0, 100);
  s.bg(RG_COL_SCREEN).border(1, RG_COL_RULE).radius(5);
  s.indicator(RG_COL_CHECKED, 5).knob(RG_COL_TEXT, kit::kRadiusCircle, 7).ext_click(12);
  s.on(kit::Ev::ValueChanged, changed, &ui).on(kit::Ev::Released, released, &ui);
  return s;
}

ui_hold_rec* ui_hold_record(ui_state& ui, void (*step)(ui_state&, int), void (*release)(ui_state&), int arg) {
  ui_hold_state& hold = ui.hold;
  if (!step) return nullptr;
  if (hold.used >= UI_HOLD_POOL) {
    ++hold.refused;
    return nullptr;
  }
  // The pool is a fixed array, so the pointer handed out stays valid for the button's events until
  // ui_hold_reset starts the pool again.
  ui_hold_rec* r = &hold.pool[size_t(hold.used++)];
  *r = {&ui, step, release, arg};
  return r;
}

void ui_hold(kit::Button& button, ui_hold_rec* rec) {
  if (!rec) return;
  button.on(kit::Ev::Pressed, hold_pressed, rec)
      .on(kit::Ev::Released, hold_released, rec)
      .on(kit::Ev::PressLost, hold_released, rec);
}

void ui_hold_reset(ui_state& ui) {
  end_active(ui.hold, false);
  // The timer has to be gone by now: overwriting the state drops the only pointer to it.
  ui.hold = ui_hold_state{};
}

ui_off_on_pair ui_off_on(kit::Obj& parent, int x, int y, int w) {
  kit::Button& off = ui_button(parent, x, y, w, 32, "Off");
  off.bg(RG_COL_RED_FILL, kit::ST_CHECKED).border_color(RG_COL_RED, kit::ST_CHECKED);
  kit::Button& on = ui_button(parent, x + w + 4, y, w, 32, "On");
  on.bg(RG_COL_GREEN_FILL, kit::ST_CHECKED).border_color(RG_COL_GREEN, kit::ST_CHECKED);
  return {&off, &on};
}
