#include "ui/settings_panel.h"

#include <cstdio>

#include "engine/glyphs.h"
#include "engine/metal.h"
#include "engine/timpani.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/screen_state.h"

namespace {

constexpr int kRowW = 944;            // every row spans the column's content
constexpr int kWheelStepPx = 60;      // the column's scroll per wheel step
constexpr int kColumnPadTop = 14;     // the column's padding above its first section
constexpr kit::Opa kDimmedOpa = 102;  // a row whose setting has no effect now

// Display update intervals of Sustained tune, in ms, in the buttons' order.
constexpr int kDisplayMs[4] = {100, 250, 500, 1000};
constexpr const char* kDisplayText[4] = {"0.1 s", "0.25 s", "0.5 s", "1 s"};

constexpr const char* kNoTapText = "No tap to save yet";
constexpr const char* kLastSavedText = "Last tap saved to the \"Saved taps\" folder";

// --- the steppers' rules -------------------------------------------------------

void show_seconds(char* out, size_t size, int v) { std::snprintf(out, size, "%d s", v); }
// Dividing by 1000.0 keeps the fraction an integer division would drop: 1500 reads "1.5 s".
void show_ms(char* out, size_t size, int v) { std::snprintf(out, size, "%.1f s", v / 1000.0); }
void show_count(char* out, size_t size, int v) { std::snprintf(out, size, "%d", v); }

// A stepper's setting, its step and range, how its value reads, and what
// else a change asks of the engine (none for the listening times, which
// only the next strike uses).
struct step_rule {
  // A pointer to member, so the table is constant and tied to no one state: step_clicked and
  // ui_settings_sync apply it to the settings of the state they are given.
  int32_t rg_settings::*field;
  int step, lo, hi;
  void (*show)(char* out, size_t size, int v);
  void (*engine)(rg_app* app);
};

constexpr step_rule kStepRules[UI_STEP_COUNT] = {
    // The working limits follow the long-sound settings.
    {&rg_settings::long_sound_s, 1, 1, 10, show_seconds, rg_app_refresh_limits},
    {&rg_settings::reso_long_sound_s, 1, 1, 10, show_seconds, rg_app_refresh_limits},
    {&rg_settings::metal_bell_listen_ms, 500, 500, 3000, show_ms, nullptr},
    {&rg_settings::metal_listen_ms, 500, 500, 3000, show_ms, nullptr},
    // The strikes already made are judged again with the new mode count.
    {&rg_settings::metal_modes, 1, 2, 5, show_count, rg_app_metal_rechoose},
};

// --- building blocks -------------------------------------------------------------

// A row of a section. Its texts may run a pixel or two past its right end
// (a help line as wide as the typeface makes it): they are drawn there, in
// the column's padding, rather than cut.
kit::Obj& row(kit::Obj& body, int h) {
  return kit::obj(body).size(kRowW, h).clickable(false).scrollable(false).overflow(true);
}

kit::Label& name(kit::Obj& r, const char* text, int x, int y) {
  return kit::label(r, text).font(&rg_font_button).color(RG_COL_TEXT).pos(x, y);
}

kit::Label& help(kit::Obj& r, const char* text, int x, int y, int w = 0) {
  kit::Label& l = kit::label(r, text).font(&rg_font_text).color(RG_COL_TEXT2).pos(x, y);
  // With no width given, the lines break where the text has its own \n; with one, the label is
  // held to that width.
  if (w > 0) l.width(w);
  return l;
}

// A quieter line of explanation filling a row of its own.
void note(kit::Obj& r, const char* text) { kit::label(r, text).font(&rg_font_text).color(RG_COL_CAPTION).pos(0, 0); }

kit::Label& value(kit::Obj& r, int x, int y, int w) {
  return kit::label(r, "")
      .font(&rg_font_button)
      .color(RG_COL_TEXT)
      .width(w)
      .text_align(kit::TextAlign::Center)
      .pos(x, y);
}

void slider_released(const kit::Event& e);

// A slider at the common place; `changed` follows it while it moves, and
// the release applies and saves.
kit::Slider& slider(ui_state& ui, kit::Obj& r, int lo, int hi, kit::Color indicator, int knob_pad, int ext_click,
                    kit::EventCb changed) {
  kit::Slider& s = kit::slider(r);
  s.pos(276, 26)
      .size(220, 10)
      .bg(RG_COL_SCREEN)
      .border(1, RG_COL_RULE)
      .radius(kit::kRadiusCircle)
      .ext_click(ext_click)
      .opa(kDimmedOpa, kit::ST_DISABLED);
  s.range(lo, hi).indicator(indicator, kit::kRadiusCircle).knob(RG_COL_TEXT, kit::kRadiusCircle, knob_pad);
  s.on(kit::Ev::ValueChanged, changed, &ui).on(kit::Ev::Released, slider_released, &ui);
  return s;
}

// After a change in the panel: the engine takes the settings, the readouts
// follow, the file keeps them, and the panel shows them.
void apply_and_save(ui_state& ui) {
  ui_settings_changed(ui, true);
  // Synced after the engine has taken the settings, so the panel shows them as they stand once
  // applied.
  ui_settings_sync(ui);
}

// --- the controls ------------------------------------------------------------------

void sustain_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  int v = e.target == ui.settings.sustain_on ? 1 : 0;
  rg_app* app = ui.app;
  // A click on the choice already in force stops here, so it neither throws away a half collected
  // reading nor writes the file.
  if (v == app->settings.bar_long_sustain) return;
  app->settings.bar_long_sustain = v;
  // A reading half collected under the other capture length starts anew.
  if (app->reading.taps_collected > 0 && !app->reading.complete) rg_app_reset_block(app);
  apply_and_save(ui);
}

void step_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  for (int i = 0; i < UI_STEP_COUNT; ++i) {
    const ui_settings_stepper& st = ui.settings.steppers[i];
    if (e.target != st.minus && e.target != st.plus) continue;
    const step_rule& rule = kStepRules[i];
    int32_t& field = ui.app->settings.*rule.field;
    int v = field + (e.target == st.plus ? rule.step : -rule.step);
    v = v < rule.lo ? rule.lo : v > rule.hi ? rule.hi : v;
    if (v == field) return;  // at the end of the range: nothing changes
    field = v;
    if (rule.engine) rule.engine(ui.app);
    apply_and_save(ui);
    return;
  }
}

void contact_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  int v = e.target == ui.settings.contact_auto ? 1 : 0;
  if (v == ui.app->settings.ignore_contact) return;
  // The change itself is left to ui_bar_set_contact, which belongs to the Bar tune code; this
  // handler adds only the refresh of the panel.
  ui_bar_set_contact(ui, v);
  ui_settings_sync(ui);
}

// A Multi-tone reading is made of modes chosen one way only.
void multi_changed(ui_state& ui) {
  rg_app_refresh_limits(ui.app);
  // Modes collected under the old choice cannot be mixed with new ones, so a Multi-tone reading
  // starts again, complete or not. Any other reading is kept.
  if (ui.app->reading.multi) rg_app_reset_block(ui.app);
}

void option_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  for (int i = 0; i < 3; ++i) {
    if (e.target != ui.settings.options[i]) continue;
    if (i == ui.app->settings.multi_select) return;
    // The button's index is the stored value: 0 Strongest, 1 Ignore close tones, 2 Prefer expected
    // outcome. sync_expected tests for that 2, so the rows of build_bar cannot be renumbered on
    // their own.
    ui.app->settings.multi_select = i;
    multi_changed(ui);
    apply_and_save(ui);
    return;
  }
}

// The expected-mode step; arg is the mode (0 the 2nd, 1 the 3rd) times two,
// plus one for "+". The 2nd mode stays below the 3rd, the 3rd above the 2nd
// and at most 60 semitones; a step outside does nothing.
void expected_step(ui_state& ui, int arg) {
  rg_settings& s = ui.app->settings;
  // Args 0 and 1 are "-" and "+" of the 2nd mode, 2 and 3 those of the 3rd, as expected_steppers
  // registers them.
  int dir = (arg & 1) ? 1 : -1;
  bool third = arg >= 2;
  int32_t& field = third ? s.expect_mode3_semis : s.expect_mode2_semis;
  int v = field + dir;
  // With 24 and 40 set, the 2nd mode may be stepped within 1 to 39 and the 3rd within 25 to 60.
  // The bounds are worked out afresh at each step from the other mode's present value, so no step
  // can make the two meet or cross.
  int lo = third ? s.expect_mode2_semis + 1 : 1;
  int hi = third ? 60 : s.expect_mode3_semis - 1;
  if (v < lo || v > hi) return;
  field = v;
  // Set only by a step that took effect. A press at the end of the range returns before this, and
  // letting go then saves nothing.
  ui.settings.expected_changed = true;
  multi_changed(ui);
  ui_settings_sync(ui);
}

// Let go of a held expected-mode button: the file is written once.
void expected_release(ui_state& ui) {
  if (!ui.settings.expected_changed) return;
  ui.settings.expected_changed = false;
  ui_settings_changed(ui, true);
}

void weight_changed(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  int v = ui.settings.weight->value();
  if (v == ui.app->settings.timp_weight) return;
  ui.app->settings.timp_weight = v;
  rg_app_timp_reweigh(ui.app);  // the strike on screen is blended anew at once
  ui.views_current = false;
  ui_settings_sync(ui);
}

// No sync is needed here, as the ValueChanged handler has already brought the panel up to date.
void slider_released(const kit::Event& e) { ui_settings_changed(ui_of(e), true); }

void average_changed(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  // The slider counts in tenths of a second from 2 to 50, so 15 means 1500 ms and the setting runs
  // from 200 to 5000 ms.
  int ms = ui.settings.average->value() * 100;
  if (ms == ui.app->settings.live_average_ms) return;
  ui.app->settings.live_average_ms = ms;
  ui_settings_sync(ui);  // applied and saved when let go
}

void prefer_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  int v = e.target == ui.settings.prefer_lowest ? 1 : 0;
  if (v == ui.app->settings.metal_prefer) return;
  ui.app->settings.metal_prefer = v;
  rg_app_metal_rechoose(ui.app);  // the strikes already made, chosen the other way
  apply_and_save(ui);
}

void display_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  for (int i = 0; i < 4; ++i) {
    if (e.target != ui.settings.display[i]) continue;
    if (kDisplayMs[i] == ui.app->settings.live_display_ms) return;
    ui.app->settings.live_display_ms = kDisplayMs[i];
    apply_and_save(ui);
    return;
  }
}

void save_every_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  int v = e.target == ui.settings.save_on ? 1 : 0;
  rg_app* app = ui.app;
  // A click on the choice in force changes no setting but still reaches the sync below, which
  // rewrites the status line and so replaces what "Save the last tap" left there.
  if (v != app->settings.autosave) {
    app->settings.autosave = v;
    // The status line shows this number as saved so far, so it starts from zero each time saving
    // is turned on.
    if (v) ui.saved_tap_count = 0;
    rg_app_message(app, v ? "Saving every tap to the \"Saved taps\" folder" : "Stopped saving every tap");
    ui_settings_changed(ui, true);
  }
  ui_settings_sync(ui);
}

// The host saves the last tap and posts its own message. The status says
// so only when a tap was there to save and the host did not report a
// failure: without a tap it says there is none; a failed save (its message
// is on the message line) leaves the status as it was. The tap is looked
// for after the host's save, which may have made it (a timpani strike that
// still rings is kept for the save).
void save_last_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  bool saved = false;
  if (ui.ops && ui.ops->save_tap) saved = ui.ops->save_tap(ui.ops->user, 0) != 0;
  if (ui.app->last_tap_len <= 0)
    ui.settings.save_status->text(kNoTapText);
  else if (saved)
    ui.settings.save_status->text(kLastSavedText);
}

void done_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  // ui_settings_toggle would open a hidden panel, so this test makes the button one that can only
  // close.
  if (ui.settings.panel && !ui.settings.panel->is_hidden()) ui_settings_toggle(ui);
}

void header_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  // A section that was not built has a null header and cannot match the clicked one.
  for (int i = 0; i < UI_SECTION_COUNT; ++i)
    if (e.target == ui.settings.sections[i].header) ui_settings_section_click(ui, i);
}

// --- rows used more than once ------------------------------------------------------

// "−" value "+" at the common places (the long-sound, listen and modes rows).
void stepper(ui_state& ui, kit::Obj& r, int which) {
  ui_settings_stepper& st = ui.settings.steppers[which];
  // The row is kept along with its buttons so that ui_settings_sync can dim it as a whole.
  st.row = &r;
  // The three parts touch: 266 + 44 = 310, where the value starts, and 310 + 72 = 382, where "+"
  // starts.
  st.minus = &ui_button(r, 266, 10, 44, 40, RG_MINUS);
  st.value = &value(r, 310, 18, 72);
  st.plus = &ui_button(r, 382, 10, 44, 40, "+");
  st.minus->on(kit::Ev::Clicked, step_clicked, &ui);
  st.plus->on(kit::Ev::Clicked, step_clicked, &ui);
}

void long_sound_row(ui_state& ui, kit::Obj& body, int which) {
  kit::Obj& r = row(body, 64);
  name(r, "Too long to be a tap", 0, 18);
  stepper(ui, r, which);
  help(r,
       "A sound that stays above the threshold longer than this is\n"
       "ignored (sanding machines). 1 to 10 seconds; normally 4.",
       456, 8);
}

void listen_row(ui_state& ui, kit::Obj& body, int which) {
  kit::Obj& r = row(body, 64);
  name(r, "Listen for", 0, 18);
  stepper(ui, r, which);
  help(r, "Each strike is measured over this long, even if it\nrings on. 0.5 to 3 s; normally 1.5.", 456, 8);
}

// A choice of one among several buttons, each clicked into the handler.
kit::Button& choice(ui_state& ui, kit::Obj& r, int x, int y, int w, const char* text, kit::EventCb cb) {
  kit::Button& b = ui_button(r, x, y, w, 40, text);
  b.on(kit::Ev::Clicked, cb, &ui);
  return b;
}

// --- the sections ------------------------------------------------------------------

void option_row(ui_state& ui, kit::Obj& body, int i, int h, const char* title, const char* description) {
  kit::Obj& r = row(body, h);
  ui.settings.options[i] = &choice(ui, r, 0, 6, 262, title, option_clicked);
  help(r, description, 280, 6, 664);
}

void expected_steppers(ui_state& ui, kit::Obj& r) {
  const char* captions[2] = {"2nd mode", "3rd mode"};
  for (int k = 0; k < 2; ++k) {
    ui_settings_expected& x = ui.settings.expected[k];
    // The second line sits 50 below the first, so its buttons end at 84 + 50 + 40 = 174, inside
    // the 184 that build_bar gives this row.
    int d = 50 * k;
    help(r, captions[k], 280, 94 + d);
    x.minus = &ui_button(r, 376, 84 + d, 40, 40, RG_MINUS);
    x.value = &value(r, 416, 92 + d, 48);
    x.plus = &ui_button(r, 464, 84 + d, 40, 40, "+");
    x.name = &kit::label(r, "").font(&rg_font_text).width(424).pos(520, 94 + d);
    // Steps and release come through the hold record instead of a Clicked handler, so one long
    // press can move the value many times and still end in a single save.
    ui_hold(*x.minus, ui_hold_record(ui, expected_step, expected_release, 2 * k));
    ui_hold(*x.plus, ui_hold_record(ui, expected_step, expected_release, 2 * k + 1));
  }
}

void build_bar(ui_state& ui, kit::Obj& column) {
  ui_settings_panel& p = ui.settings;
  kit::Obj& body = ui_section(ui, column, UI_SECTION_BAR, "Bar tune settings");

  ui_subheading(body, "TAP DETECTION");
  kit::Obj& sustain = row(body, 84);
  name(sustain, "Long-sustaining bars", 0, 20);
  p.sustain_off = &choice(ui, sustain, 266, 12, 60, "Off", sustain_clicked);
  p.sustain_on = &choice(ui, sustain, 330, 12, 60, "On", sustain_clicked);
  help(sustain,
       "For bars that ring on, such as vibraphone: each tap is measured over 1.5 s, so let it ring and damp it "
       "before the next. Off for wooden bars (quicker).",
       456, 4, 488);
  long_sound_row(ui, body, UI_STEP_BAR_LONG);

  ui_subheading(body, "MEASURING");
  kit::Obj& contact = row(body, 124);
  name(contact, "Ignore contact sound", 0, 20);
  // Auto stores 1 although it stands on the left. ui_settings_sync hands the two to pair() as off,
  // then on, whatever their places on the screen.
  p.contact_auto = &choice(ui, contact, 266, 12, 60, "Auto", contact_clicked);
  p.contact_off = &choice(ui, contact, 330, 12, 60, "OFF", contact_clicked);
  help(contact,
       "Best left on Auto: it measures each tone from a few milliseconds after the strike, past the mallet's "
       "contact sound, so the reading is the bar's own tone. For very high, very short sounds: if no clear tone "
       "is found, turn it OFF to use the very start too.",
       456, 4, 488);

  ui_subheading(body, "MULTI-TONE MODE SELECTION PREFERENCES");
  name(row(body, 34), "Modes reported", 0, 6);
  option_row(ui, body, 0, 60, "Strongest", "The three strongest clean ringing tones of the tap, low to high.");
  option_row(ui, body, 1, 60, "Ignore close tones",
             "As Strongest, but never two within 2 semitones of each other: the weaker of a close pair is skipped "
             "and the next one gets its place.");
  option_row(ui, body, 2, 184, "Prefer expected outcome",
             "The lowest clean mode, then the modes nearest the places set below, in semitones above it (each "
             "within 5), each in its own column; \"not heard\" if none. Marimba 24 and 40; xylophone about 19 "
             "and 31.");
  // The steppers go into the third option's own row, reached as its button's parent, so the
  // option_row call for index 2 must come first.
  expected_steppers(ui, *p.options[2]->parent());
}

void build_resonator(ui_state& ui, kit::Obj& column) {
  kit::Obj& body = ui_section(ui, column, UI_SECTION_RESONATOR, "Resonator tune settings");
  ui_subheading(body, "TAP DETECTION");
  long_sound_row(ui, body, UI_STEP_RESO_LONG);
  note(row(body, 26), "Kept separately from Bar tune's: each kind of tuning has its own.");
}

void build_timpani(ui_state& ui, kit::Obj& column) {
  ui_settings_panel& p = ui.settings;
  kit::Obj& body = ui_section(ui, column, UI_SECTION_TIMPANI, "Timpani tune settings");
  ui_subheading(body, "THE READING");
  kit::Obj& weighting = row(body, 92);
  name(weighting, "Attack weighting", 0, 20);
  p.weight = &slider(ui, weighting, 0, 100, RG_COL_CHECKED, 7, 12, weight_changed);
  p.weight_value = &kit::label(weighting, "").font(&rg_font_text).color(RG_COL_TEXT).pos(276, 52);
  help(weighting, "How the strike reading blends Attack, Middle and Sustain. 0%: Sustain only. 100%: Attack only.", 600,
       6, 344);
  note(row(body, 92),
       "Attack: the first 80 ms. Middle: 0.25 to 0.6 s. Sustain: 0.6 to 1.2 s after the strike. The ring\n"
       "is always followed as well (the right half of the readout), so a pedal change shows as you make it.\n"
       "A strike is a sound over the threshold and 6 dB louder than just before it. The note is the\n"
       "principal tone, found by its overtones (about 1.5, 2 and 2.4 times it), in the drum's range.");
}

void build_bells(ui_state& ui, kit::Obj& column) {
  kit::Obj& body =
      ui_section(ui, column, UI_SECTION_BELLS, "Tubular bells, church bells, crotales and Steel/Hand Pan settings");
  ui_subheading(body, "STRIKE DETECTION");
  listen_row(ui, body, UI_STEP_BELL_LISTEN);
}

void build_metal(ui_state& ui, kit::Obj& column) {
  ui_settings_panel& p = ui.settings;
  kit::Obj& body = ui_section(ui, column, UI_SECTION_METAL, "Metal (plates and other) settings");
  ui_subheading(body, "STRIKE DETECTION");
  listen_row(ui, body, UI_STEP_PLATE_LISTEN);
  ui_subheading(body, "MODES");
  kit::Obj& modes = row(body, 64);
  name(modes, "Modes reported", 0, 18);
  stepper(ui, modes, UI_STEP_MODES);
  help(modes, "At most this many clean ringing modes; fewer\nwhen fewer ring. 2 to 5. Close tones are kept.", 456, 8);
  kit::Obj& prefer = row(body, 80);
  name(prefer, "Prefer", 0, 18);
  p.prefer_strongest = &choice(ui, prefer, 266, 10, 120, "Strongest", prefer_clicked);
  p.prefer_lowest = &choice(ui, prefer, 390, 10, 120, "Lowest", prefer_clicked);
  help(prefer,
       "Lowest: the lowest clean modes reaching the red line on the graph (drag it), even if higher are "
       "stronger.",
       532, 8, 412);
}

void build_sustained(ui_state& ui, kit::Obj& column) {
  ui_settings_panel& p = ui.settings;
  kit::Obj& body = ui_section(ui, column, UI_SECTION_SUSTAINED, "Sustained tune settings");
  ui_subheading(body, "RESPONSE");
  kit::Obj& averaging = row(body, 70);
  name(averaging, "Averaging (Steady)", 0, 20);
  p.average = &slider(ui, averaging, 2, 50, RG_COL_LEVEL, 8, 14, average_changed);
  p.average_value = &kit::label(averaging, "").font(&rg_font_button).color(RG_COL_TEXT).pos(516, 20);
  help(averaging, "How long Steady averages a held note.\nLonger is calmer, slower to follow.", 600, 10);
  kit::Obj& display = row(body, 70);
  name(display, "Display update", 0, 20);
  for (int i = 0; i < 4; ++i)
    p.display[i] = &choice(ui, display, 266 + 80 * i, 12, 74, kDisplayText[i], display_clicked);
  help(display, "How often the number on screen\nchanges. A new note shows at once.", 600, 10);
}

// The tap-saving block: always shown, under the sections.
void build_save(ui_state& ui, kit::Obj& column) {
  ui_settings_panel& p = ui.settings;
  ui_subheading(column, "SAVE TAPS TO FILE (FOR CHECKING PROBLEMS)");
  kit::Obj& r = row(column, 120);
  name(r, "Save every tap", 0, 14);
  ui_off_on_pair every = ui_off_on(r, 266, 6, 60);
  p.save_off = &every.off->height(40).on(kit::Ev::Clicked, save_every_clicked, &ui);
  p.save_on = &every.on->height(40).on(kit::Ev::Clicked, save_every_clicked, &ui);
  p.save_last = &ui_button(r, 416, 6, 170, 40, "Save the last tap");
  p.save_last->on(kit::Ev::Clicked, save_last_clicked, &ui);
  // Up to the row's end, clear of the column's scrollbar: a longer status
  // wraps onto a second line, both centred on the button, above the help.
  p.save_status = &kit::label(r, "").font(&rg_font_text).color(RG_COL_ORANGE).width(kRowW - 610);
  p.save_status->align_to(*p.save_last, kit::Align::OutRightMid, 24, 0);
  help(r,
       "Keeps a recording of each tap (WAV) and its measurement (TXT) in the \"Saved taps\" folder,\n"
       "to send in when a reading looks wrong. Not needed for tuning.",
       0, 56);
}

// The host's own section, when it builds one.
void build_device(ui_state& ui, kit::Obj& column) {
  const rg_host_ops* ops = ui.ops;
  if (!ops || !ops->build_device_settings) return;
  const char* title = ops->device_settings_title ? ops->device_settings_title : "Device settings";
  kit::Obj& body = ui_section(ui, column, UI_SECTION_DEVICE, title);
  ops->build_device_settings(ops->user, ui.settings.inner, &body, kRowW, ops);
}

// --- sync ------------------------------------------------------------------------

void check_one(kit::Button* const* buttons, int n, int chosen) {
  // A chosen of -1 clears them all, and a button that was not built is passed over.
  for (int i = 0; i < n; ++i)
    if (buttons[i]) buttons[i]->checked(i == chosen);
}

void pair(kit::Button* off, kit::Button* on, int v) {
  // The setting is used as the index: 0 checks the first button, 1 the second, any other value
  // neither.
  kit::Button* b[2] = {off, on};
  check_one(b, 2, v);
}

// A row that does nothing now: dimmed, and none of its controls reacts.
void dim(kit::Obj& r, bool dimmed) {
  r.opa(dimmed ? kDimmedOpa : kit::kOpaCover);
  for (size_t i = 0; i < r.child_count(); ++i) r.child(i).disabled(dimmed);
}

void sync_expected(ui_state& ui) {
  const rg_settings& s = ui.app->settings;
  const int semis[2] = {s.expect_mode2_semis, s.expect_mode3_semis};
  char text[64];
  for (int k = 0; k < 2; ++k) {
    ui_settings_expected& x = ui.settings.expected[k];
    std::snprintf(text, sizeof text, "%d", semis[k]);
    x.value->text(text);
    rg_interval_name(text, sizeof text, semis[k]);
    // The interval names are drawn quieter unless Prefer expected outcome is chosen. The steppers
    // themselves are not disabled, so the places can be set before choosing it.
    x.name->text(text).color(s.multi_select == 2 ? RG_COL_TEXT : RG_COL_CAPTION);
  }
}

void sync_weight(ui_state& ui) {
  int w = ui.app->settings.timp_weight;
  double x = w / 100.0;
  char text[64];
  // The shares are the terms of (x + (1 - x)) squared, so they add up to 1 for any x: 50% gives A
  // 25, M 50, S 25, and 30% gives 9, 42, 49. Each is rounded separately for display, so the
  // printed figures can miss 100 by a little: 12% prints 1, 21 and 77.
  std::snprintf(text, sizeof text, "%d%%  " RG_MIDDLE_DOT "  A %.0f%%  M %.0f%%  S %.0f%%", w, 100.0 * x * x,
                200.0 * x * (1.0 - x), 100.0 * (1.0 - x) * (1.0 - x));
  ui.settings.weight_value->text(text);
  ui.settings.weight->value(w);
}

}  // namespace

kit::Obj& ui_section(ui_state& ui, kit::Obj& column, int id, const char* title) {
  kit::Button& header = kit::button(column);
  header.size(kRowW, 48)
      .radius(8)
      .bg(RG_COL_FIELD)
      .bg(RG_COL_RULE, kit::ST_PRESSED)
      .border(1, RG_COL_RULE)
      .on(kit::Ev::Clicked, header_clicked, &ui);
  kit::Label& arrow =
      kit::label(header, RG_SYMBOL_RIGHT).font(&rg_font_symbol).color(RG_COL_TEXT2).align(kit::Align::LeftMid, 18, 0);
  kit::label(header, title).font(&rg_font_button).color(RG_COL_TEXT).align(kit::Align::LeftMid, 44, 0);
  kit::Obj& body =
      kit::obj(column).width(kRowW).height_content().flex_column(0).clickable(false).scrollable(false).hidden(true);
  if (id >= 0 && id < UI_SECTION_COUNT) ui.settings.sections[id] = {&header, &arrow, &body};
  return body;
}

kit::Obj& ui_subheading(kit::Obj& body, const char* text) {
  kit::Obj& r = row(body, 40);
  ui_panel(r, 0, 14, kRowW, 1, RG_COL_RULE, 0);
  ui_caption(r, text, 0, 24);
  return r;
}

void ui_settings_create(ui_state& ui) {
  if (!ui.display || !ui.app) return;
  ui_settings_panel& p = ui.settings;
  // It covers everything under the top bar and takes the clicks meant for
  // the views below it.
  kit::Obj& panel = ui_panel(ui.display->screen(), 0, 68, 1024, 566, RG_COL_SCREEN, 0);
  panel.clickable(true).hidden(true);
  kit::Obj& inner = ui_panel(panel, 16, 12, 992, 542, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
  kit::label(inner, "Settings").font(&rg_font_value).color(RG_COL_TEXT).pos(24, 16);
  p.kept = &kit::label(inner, UI_SETTINGS_KEPT).font(&rg_font_text).color(RG_COL_TEXT2).pos(190, 26);
  p.kept->size(650, rg_font_text.line_height).long_mode(kit::LongMode::Dots);  // up to "Done"
  ui_button(inner, 858, 16, 110, 40, "Done").on(kit::Ev::Clicked, done_clicked, &ui);
  ui_panel(inner, 24, 70, kRowW, 1, RG_COL_RULE, 0);
  kit::Obj& column = kit::obj(inner);
  column.pos(0, 71)
      .size(992, 470)
      .pad(kColumnPadTop, 14, 24, 24)
      .flex_column(10)
      .scrollable(true)
      .scroll_drag(true)
      .scrollbar(RG_COL_LEVEL, 153, 6);
  p.panel = &panel;
  p.inner = &inner;
  p.column = &column;

  build_device(ui, column);
  build_bar(ui, column);
  build_resonator(ui, column);
  build_timpani(ui, column);
  build_bells(ui, column);
  build_metal(ui, column);
  build_sustained(ui, column);
  build_save(ui, column);

  rg_app_refresh_limits(ui.app);
}

void ui_settings_sync(ui_state& ui) {
  ui_settings_panel& p = ui.settings;
  if (!p.panel || !ui.app) return;
  const rg_settings& s = ui.app->settings;
  char text[64];

  for (int i = 0; i < UI_STEP_COUNT; ++i) {
    const step_rule& rule = kStepRules[i];
    rule.show(text, sizeof text, s.*rule.field);
    p.steppers[i].value->text(text);
  }
  pair(p.sustain_off, p.sustain_on, s.bar_long_sustain);
  pair(p.contact_off, p.contact_auto, s.ignore_contact);
  // Long-sustaining bars skip the long-sound rule.
  dim(*p.steppers[UI_STEP_BAR_LONG].row, s.bar_long_sustain == 1);
  check_one(p.options, 3, s.multi_select);
  sync_expected(ui);

  std::snprintf(text, sizeof text, "%.1f s", s.live_average_ms / 1000.0);
  p.average_value->text(text);
  p.average->value(s.live_average_ms / 100);
  int shown = -1;
  for (int i = 0; i < 4; ++i)
    if (kDisplayMs[i] == s.live_display_ms) shown = i;
  check_one(p.display, 4, shown);

  sync_weight(ui);
  pair(p.prefer_strongest, p.prefer_lowest, s.metal_prefer);

  pair(p.save_off, p.save_on, s.autosave);
  ui_settings_show_saved(ui);
}

void ui_settings_show_saved(ui_state& ui) {
  kit::Label* status = ui.settings.save_status;
  if (!status || !ui.app) return;
  char text[64] = "";
  if (ui.app->settings.autosave)
    std::snprintf(text, sizeof text, "Saving " RG_MIDDLE_DOT " %u saved so far", ui.saved_tap_count);
  status->text(text);
}

void ui_settings_toggle(ui_state& ui) {
  kit::Obj* panel = ui.settings.panel;
  if (!panel) return;
  if (!panel->is_hidden()) {
    panel->hidden(true);
    return;
  }
  // Refreshed before it is shown, in case a setting or the count of saved taps changed while the
  // panel was hidden.
  ui_settings_sync(ui);
  panel->to_front().hidden(false);
}

void ui_settings_wheel(ui_state& ui, int amount) {
  const ui_settings_panel& p = ui.settings;
  if (!p.panel || !p.column || p.panel->is_hidden() || amount == 0) return;
  p.column->scroll_by(-kWheelStepPx * amount, true);
}

void ui_settings_section_click(ui_state& ui, int id) {
  ui_settings_panel& p = ui.settings;
  if (id < 0 || id >= UI_SECTION_COUNT || !p.sections[id].body || !p.column) return;
  ui_settings_section& sec = p.sections[id];
  bool opening = sec.body->is_hidden();
  for (ui_settings_section& other : p.sections) {
    if (&other == &sec || !other.body || other.body->is_hidden()) continue;
    other.body->hidden(true);
    other.arrow->text(RG_SYMBOL_RIGHT);
  }
  sec.body->hidden(!opening);
  sec.arrow->text(opening ? RG_SYMBOL_DOWN : RG_SYMBOL_RIGHT);
  kit::Obj& column = *p.column;
  if (!opening) {
    column.scroll_to(0, true);
    return;
  }
  // The header's place in the content, without the scroll: coords brings
  // the layout up to date with the sections as they now are.
  int32_t header_y = sec.header->coords().y1 - column.coords().y1 - kColumnPadTop + column.scroll_y();
  column.scroll_to(header_y, true);
}
