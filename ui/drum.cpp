/*
 * Shows the drum view and guides the tuning: map a head's lugs, even them, bring the drum to its
 * note. A control's handler finds the ui state through live(), calls the engine, then acted()
 * either saves the settings or marks the views stale. A rebuild works out the step to show once
 * and hands it to the pieces that draw the header, head picture, texts and side panel, while the
 * strip is set from the settings. The tuning state lives in the engine's rg_drum and the settings;
 * the record here holds widgets. The create call must come first, since showing and rebuilding do
 * nothing without its box. The header, the side panel's caption, the message line and the detail
 * line are shared with the frame, so entering or drawing the view sets them for its own use.
 */
#include "ui/drum.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/glyphs.h"
#include "engine/notes.h"
#include "ui/bar_tune.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

// The heads as the settings number them, and the resonant-head preset of a
// single-headed drum.
constexpr int kBatter = 0, kResonant = 1, kPresetNone = 2;
// Phases count from 0, and the word and title tables below need an entry for each of 0 to 6.
constexpr int kDone = 6;                            // the engine's last phase, the tuning done
// Half a cent is also where "%.0f" starts to show 1, so the number and its colour change together.
constexpr double kShownZeroC = 0.5;                 // a smaller deviation shows and colours as 0
constexpr uint8_t kCentreFillOpa = 76;              // the lit centre ring shows the head through it
constexpr uint8_t kPresetSetOpa = 127;              // presets dimmed while the interval was set by hand
constexpr uint8_t kDisabledOpa = 102;               // the interval steppers of a single-headed drum
// The middle of the 232 px head panel placed at (72, 78): 72 + 116 and 78 + 116. Moving the head
// means moving this and the rings' table too.
constexpr int kCx = 188, kCy = 194;                 // the head's centre in the reading panel
// The lug ring's 116 is the head's own radius, which puts the buttons' centres on the rim; the
// values stand 38 px further out.
constexpr double kLugRing = 116, kValueRing = 154;  // radii of the lug buttons and of their values
constexpr int kLugSize = 30;                        // a lug button's side
// From x = 112 this reaches 320, just short of the rule at 330.
constexpr int kDetailW = 208;                       // the detail line ends before the strip's head group
constexpr uint32_t kResonantColour = 0xd08cff;      // the resonant head's own colour beside the batter's yellow
// Indexed by head number, so the order must follow kBatter and kResonant.
constexpr uint32_t kHeadColour[RG_DRUM_HEADS] = {RG_COL_YELLOW, kResonantColour};  // batter first

// --- what the engine says, in the view's words --------------------------------------

const char* const kPhaseWord[] = {"THE DRUM'S NOTE", "MAP THE",         "EVEN THE", "MAP THE",
                                  "EVEN THE",        "THE DRUM'S NOTE", "DONE"};

// One count serves both heads.
int heads_lugs(const rg_app* app) { return app->settings.drum_lugs; }
bool single_headed(const rg_app* app) { return app->settings.drum_reso_preset == kPresetNone; }
// A stored head other than the resonant one reads as the batter, so the result can index the
// two-head arrays.
int shown_head(const rg_app* app) { return app->settings.drum_head == kResonant ? kResonant : kBatter; }

// A deviation as the view shows it: within half a cent it is 0.
double shown_c(double d) { return std::fabs(d) < kShownZeroC ? 0.0 : d; }

// Green within the tolerance, orange below the others, red above.
uint32_t lug_colour(const rg_app* app, double d) {
  // With a tolerance of 10 c, +8 is green, −12 orange and +14 red. Rounding small values to 0
  // first keeps the colour in step with the number shown.
  d = shown_c(d);
  if (std::fabs(d) <= app->settings.drum_green_c) return RG_COL_GREEN;
  return d < 0 ? RG_COL_ORANGE : RG_COL_RED;
}

// The note name of f at the main standard ("D3"); empty without f.
void note_name(const rg_app* app, double f, char* out, size_t size) {
  // Ended before the test, so that a caller can print the buffer even when there is no frequency.
  // It needs room for at least one character.
  out[0] = 0;
  if (!(f > 0)) return;
  rg_note n{};
  rg_note_from_freq(&n, f, app->settings.a4_hz);
  rg_note_name(&n, out, size);
}

// "A#3", "D 3": the side panel's small font has no ♯.
void ascii_note(const rg_app* app, double f, char* out, size_t size) {
  // Callers check that f is above 0 first; unlike note_name, nothing here catches a missing
  // frequency.
  rg_note n{};
  rg_note_from_freq(&n, f, app->settings.a4_hz);
  const char* p = rg_pitch_name(n.pitch_class);
  // A natural gets a space where the sharp would stand, so the names keep one width and the rows
  // stay in line.
  std::snprintf(out, size, "%c%c%d", p[0], p[1] ? p[1] : ' ', n.octave);
}

double cents_of(const rg_app* app, double f) {
  rg_note n{};
  rg_note_from_freq(&n, f, app->settings.a4_hz);
  return n.cents;
}

// --- the guidance -------------------------------------------------------------------

void evening(const rg_app* app, char* out, size_t size) {
  // The cases run from the whole head to the single lug, and the order matters: a turn of all lugs
  // is asked for first, then a fresh round of taps, and advice on one lug comes when neither is
  // pending.
  const rg_drum& d = app->drum;
  const int h = shown_head(app), n = heads_lugs(app);
  char prefix[48] = "";
  // The last move is reported when it was made on the head in view and amounts to at least half a
  // cent; otherwise the prefix stays empty.
  if (d.moved_lug >= 0 && d.last_head == h && std::fabs(d.moved_c) >= kShownZeroC)
    std::snprintf(prefix, sizeof prefix, "Lug %d moved %+.0f c. ", d.moved_lug + 1, d.moved_c);
  const int left = rg_app_drum_round_left(app, h);
  const double off = d.head_off_c[h];
  // The whole-head turn is asked for while the full round is still to be tapped. With 8 lugs and
  // an offset of −6, the text says 6 c below and "up"; once the count left is 7, the branch below
  // takes over.
  if (left == n && off != 0) {
    std::snprintf(out, size,
                  "The lugs are even, but %.0f c %s %s. Give every lug the same small turn %s, then tap round from "
                  "lug 1.",
                  std::fabs(off), off < 0 ? "below" : "above",
                  h == kBatter ? "its level" : "its level from the batter's", off < 0 ? "up" : "down");
  } else if (left > 0) {
    std::snprintf(out, size, "Every lug was turned: tap round once, turning nothing - lug %d (blue) next.",
                  d.sel_lug + 1);
  } else if (const int k = rg_app_drum_next(app); k < 0) {
    // The k declared in this condition stays in scope for the branches after it, where it is known
    // to be 0 or more.
    std::snprintf(out, size, "The lugs are even.");
  } else if (!rg_app_drum_fresh(app, h, k)) {
    // An old reading is asked for again before its deviation is used: advice to tighten or loosen
    // would otherwise rest on the state before the last turn.
    std::snprintf(out, size, "%sTap lug %d (blue) first: its reading is from before the last turn.", prefix, k + 1);
  } else if (const double dev = rg_app_drum_dev(app, h, k); dev < 0) {
    // The deviation is negative here and its sign is turned, since the words "below the others"
    // already carry it.
    std::snprintf(out, size, "%sLug %d is %.0f c below the others: tighten it a little, then tap it again (same spot).",
                  prefix, k + 1, -dev);
  } else {
    std::snprintf(out, size,
                  "%sLug %d is %.0f c above the others: loosen it a little past, then up, and tap it again (same "
                  "spot).",
                  prefix, k + 1, dev);
  }
}

// The step the view shows: the engine's, except that a head chosen by hand
// is guided as that head's own step (the Resonant head chosen while the
// batter is still mapped is mapped or evened as the resonant head is).
int shown_phase(const rg_app* app) {
  const int p = rg_app_drum_phase(app);
  // A hit on the centre concerns the drum as a whole, so the chosen head does not alter the step.
  if (app->drum.centre_mode) return p;
  // With the engine at phase 1 or 2, 8 lugs and 5 of them read on the resonant head, the view
  // shows phase 3; once all 8 are read it shows 4.
  if (shown_head(app) == kResonant && (p == 1 || p == 2))
    return rg_app_drum_measured(app, kResonant) < heads_lugs(app) ? 3 : 4;
  // The batter has been mapped by phases 3 and 4, so choosing it again leads to evening it, not to
  // a new map.
  if (shown_head(app) == kBatter && (p == 3 || p == 4)) return 2;
  return p;
}

const char* step_title(const rg_app* app, int phase) {
  static constexpr const char* kTitle[] = {"STEP 1 " RG_MIDDLE_DOT " THE DRUM'S NOTE",
                                           "STEP 2 " RG_MIDDLE_DOT " MAP BATTER HEAD",
                                           "STEP 3 " RG_MIDDLE_DOT " EVEN THE BATTER",
                                           "STEP 4 " RG_MIDDLE_DOT " MAP RESONANT",
                                           "STEP 5 " RG_MIDDLE_DOT " EVEN THE RESONANT",
                                           "STEP 6 " RG_MIDDLE_DOT " THE DRUM'S NOTE",
                                           "DONE"};
  // Without a resonant head steps 4 and 5 fall away, and the note check moves up from step 6 to
  // step 4.
  if (phase == 5 && single_headed(app)) return "STEP 4 " RG_MIDDLE_DOT " THE DRUM'S NOTE";
  // A phase outside the table gets the first title, so the array is never read out of bounds.
  return kTitle[phase < 0 || phase > kDone ? 0 : phase];
}

// --- control actions --------------------------------------------------------------------

ui_state* live(const kit::Event& e) { return ui_of_view(e, RG_VIEW_DRUM); }

// After an action: the readouts follow; a changed setting is applied and saved.
void acted(ui_state& ui, int changed) {
  // A zero asks for a redraw alone; anything else also applies and saves the settings. Handlers
  // pass on the engine's result where it tells whether a setting changed.
  if (changed)
    ui_settings_changed(ui, true);
  else
    ui.views_current = false;
}

// Clear is the shared side panel's button, so the null check on live() matters here: without a
// drum view to act for, nothing may be cleared.
void clear_clicked(const kit::Event& e) {
  if (ui_state* ui = live(e)) {
    rg_app_drum_on_clear(ui->app);
    acted(*ui, 0);
  }
}
void centre_clicked(const kit::Event& e) {
  if (ui_state* ui = live(e)) {
    rg_app_drum_on_centre(ui->app);
    acted(*ui, 0);
  }
}
void lug_clicked(const kit::Event& e) {
  ui_state* ui = live(e);
  if (!ui) return;
  // One handler serves all the lug buttons, and the lug is found by comparing the event's target
  // with the stored buttons.
  for (int k = 0; k < RG_DRUM_MAX_LUGS; ++k)
    if (e.target == ui->drum.lug[k]) rg_app_drum_select(ui->app, k);
  acted(*ui, 0);
}

// The drum's note, a step at a time: the buttons' user datum can only be the
// state, so each button has its own handler.
void note(const kit::Event& e, int direction, int cents) {
  // Callers give either a direction, for a whole note, or an amount in cents, with the other at 0.
  if (ui_state* ui = live(e)) {
    rg_app_drum_on_note(ui->app, direction, cents);
    acted(*ui, 0);
  }
}
void note_down_5c(const kit::Event& e) { note(e, 0, -5); }
void note_up_5c(const kit::Event& e) { note(e, 0, 5); }
void note_down(const kit::Event& e) { note(e, -1, 0); }
void note_up(const kit::Event& e) { note(e, 1, 0); }

void lugs_step(const kit::Event& e, int step) {
  // The engine's answer goes straight to acted(), so a step that it reports as no change is not
  // saved.
  if (ui_state* ui = live(e)) acted(*ui, rg_app_drum_on_lugs(ui->app, step));
}
void lugs_minus_clicked(const kit::Event& e) { lugs_step(e, -1); }
void lugs_plus_clicked(const kit::Event& e) { lugs_step(e, 1); }

void head_chosen(const kit::Event& e, int head) {
  if (ui_state* ui = live(e)) acted(*ui, rg_app_drum_on_head(ui->app, head));
}
void batter_clicked(const kit::Event& e) { head_chosen(e, kBatter); }
void resonant_clicked(const kit::Event& e) { head_chosen(e, kResonant); }

void green_changed(const kit::Event& e) {
  ui_state* ui = live(e);
  // An event that brings the value already in the settings is dropped, which spares a needless
  // redraw.
  if (!ui || ui->app->settings.drum_green_c == ui->drum.green->value()) return;
  rg_app_drum_on_green(ui->app, ui->drum.green->value());
  // While the slider moves, the new tolerance is drawn but not saved; the release handler below
  // does the saving, once per drag.
  acted(*ui, 0);
}
void green_released(const kit::Event& e) {
  if (ui_state* ui = live(e)) acted(*ui, 1);
}

void preset_chosen(const kit::Event& e) {
  ui_state* ui = live(e);
  if (!ui) return;
  for (int p = 0; p < 3; ++p)
    if (e.target == ui->drum.preset[p]) acted(*ui, rg_app_drum_on_preset(ui->app, p));
}

void reso_step(const kit::Event& e, int step) {
  if (ui_state* ui = live(e)) acted(*ui, rg_app_drum_on_reso(ui->app, step));
}
void reso_up_clicked(const kit::Event& e) { reso_step(e, 1); }
void reso_down_clicked(const kit::Event& e) { reso_step(e, -1); }

// --- building -----------------------------------------------------------------------------

kit::Label& tiny(kit::Obj& parent, const char* text, uint32_t colour, int letter_space = 0) {
  return kit::label(parent, text).font(&rg_font_tiny).color(colour).letter_space(letter_space);
}

// The smaller font is what lets a label fit buttons 15 to 18 px high.
kit::Button& small_button(kit::Obj& parent, int x, int y, int w, int h, const char* text) {
  kit::Button& b = ui_button(parent, x, y, w, h, text);
  b.label().font(&rg_font_tiny);
  return b;
}

void create_picture(ui_state& ui, ui_drum& dr, kit::Obj& box) {
  dr.head = &ui_panel(box, 72, 78, 232, 232, RG_COL_SCREEN, kit::kRadiusCircle).border(2, RG_COL_RULE);
  // Left, top and size of three rings about one centre: 130 + 58, 150 + 38 and 170 + 18 all give
  // 188, and the tops give 194 in the same way.
  const int ring[3][3] = {{130, 136, 116}, {150, 156, 76}, {170, 176, 36}};
  for (int i = 0; i < 3; ++i) {
    kit::Obj& r = ui_panel(box, ring[i][0], ring[i][1], ring[i][2], ring[i][2], RG_COL_SCREEN, kit::kRadiusCircle);
    // The fill starts fully transparent so that the head shows through; the outer ring has the
    // thicker line.
    r.bg_opa(0).border(i == 0 ? 2 : 1, RG_COL_RULE);
    dr.rings[i] = &r;
  }
  // The outermost ring carries the click, so the whole middle of the head serves as the button.
  dr.rings[0]->clickable(true).on(kit::Ev::Clicked, centre_clicked, &ui);
  // The three centre labels are 116 px wide, like the outer ring, and centred on the head.
  dr.centre_caption = &ui_centred(box, rg_font_tiny, RG_COL_CAPTION, kCx - 116 / 2, 144, 116).letter_space(1);
  dr.centre_note = &ui_centred(box, rg_font_value, RG_COL_TEXT, kCx - 116 / 2, 172, 116);
  dr.centre_line = &ui_centred(box, rg_font_label, RG_COL_TEXT2, kCx - 116 / 2, 204, 116);
  // Buttons are made for the largest drum, all at the origin. A rebuild places those in use and
  // hides the rest, so changing the lug count creates nothing.
  for (int k = 0; k < RG_DRUM_MAX_LUGS; ++k) {
    char n[8];
    std::snprintf(n, sizeof n, "%d", k + 1);
    kit::Button& b = ui_button(box, 0, 0, kLugSize, kLugSize, n);
    b.radius(kit::kRadiusCircle).border(2, RG_COL_RULE).ext_click(6).on(kit::Ev::Clicked, lug_clicked, &ui);
    b.label().font(&rg_font_label);
    dr.lug[k] = &b;
    // The fixed width of 60 goes with the −30 in lugs(), which centres the text on its point.
    dr.lug_value[k] = &kit::label(box, "").font(&rg_font_label).color(RG_COL_CAPTION).width(60);
    dr.lug_value[k]->text_align(kit::TextAlign::Center);
  }
}

void create_texts(ui_drum& dr, kit::Obj& box) {
  tiny(box, "LUGS (AVERAGE)", RG_COL_CAPTION, 2).pos(392, 44);
  dr.average = &kit::label(box, "").font(&rg_font_text).color(RG_COL_TEXT).pos(392, 58);
  dr.target_line = &kit::label(box, "").font(&rg_font_label).color(RG_COL_TEXT2).width(206).pos(392, 82);
  dr.step_caption = &tiny(box, "", RG_COL_BLUE, 2).pos(392, 122);
  dr.guidance = &kit::label(box, "").font(&rg_font_text).color(RG_COL_TEXT).width(206).pos(392, 140);
}

void create_header(ui_drum& dr, ui_state& ui, kit::Obj& box) {
  dr.head_word = &kit::label(box, "").font(&rg_font_button).letter_space(2);
  // The head's name follows the frame's caption, so it can be placed only where that caption
  // exists.
  if (ui.readout.caption) dr.head_word->align_to(*ui.readout.caption, kit::Align::OutRightMid, 8, 0);
  dr.head_corner = &kit::label(box, "").font(&rg_font_button).letter_space(2);
  dr.head_corner->align(kit::Align::TopRight, -24, 12);
  dr.mode_caption =
      &kit::label(box, "DRUM HEAD " RG_MIDDLE_DOT).font(&rg_font_label).color(RG_COL_CAPTION).letter_space(2);
  dr.mode_caption->align_to(*dr.head_corner, kit::Align::OutLeftMid, -8, 0);
}

void create_side(ui_drum& dr, ui_state& ui) {
  kit::Obj& side = kit::obj(*ui.side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  dr.side = &side;
  tiny(side, "THE DRUM'S NOTE", RG_COL_CAPTION, 1).pos(60, 0);
  dr.note = &ui_centred(side, rg_font_button, RG_COL_TEXT, 111 - 120 / 2, 12, 120);
  dr.note_cents = &ui_centred(side, rg_font_tiny, RG_COL_TEXT2, 111 - 120 / 2, 38, 120);
  // Caption, place and handler stand together in one row, so a button cannot end up with its
  // neighbour's action.
  const struct {
    int x, y;
    const char* text;
    kit::EventCb cb;
  } steps[4] = {{10, 12, RG_MINUS "5 c", note_down_5c},
                {168, 12, "+5 c", note_up_5c},
                {10, 32, RG_MINUS " note", note_down},
                {168, 32, "+ note", note_up}};
  for (int i = 0; i < 4; ++i) {
    dr.note_step[i] = &small_button(side, steps[i].x, steps[i].y, 44, 18, steps[i].text);
    dr.note_step[i]->on(kit::Ev::Clicked, steps[i].cb, &ui);
  }
  ui_panel(side, 10, 56, 202, 1, RG_COL_RULE, 0);
  ui_panel(side, 111, 62, 1, 238, RG_COL_RULE, 0);
  // One column on either side of the rule at x = 111, the middle of the 222 px panel.
  const int x[RG_DRUM_HEADS] = {14, 120};
  const char* name[RG_DRUM_HEADS] = {"BATTER", "RESONANT"};
  for (int h = 0; h < RG_DRUM_HEADS; ++h) {
    ui_drum::column& c = dr.columns[h];
    c.caption = &tiny(side, name[h], RG_COL_CAPTION, 1).pos(x[h], 62);
    c.kind = &tiny(side, "", RG_COL_TEXT2).pos(x[h], 75);
    c.target = &kit::label(side, "").font(&rg_font_label).color(RG_COL_TEXT2).pos(x[h], 88);
    // Rows are made for the largest drum and are blanked, not hidden, when the drum has fewer
    // lugs.
    for (int k = 0; k < RG_DRUM_MAX_LUGS; ++k) c.rows[k] = &tiny(side, "", RG_COL_TEXT2).pos(x[h], 104 + 13 * k);
  }
}

void create_strip(ui_drum& dr, ui_state& ui) {
  // The taps group is separate from the drum's own group, so ui_drum_show has to switch both.
  dr.g_taps = &ui_taps_group(ui, dr.taps_value);
  kit::Obj& g = kit::obj(*ui.strip).pos(0, 0).size(850, 130).clickable(false).scrollable(false);
  dr.g_drum = &g;
  ui_caption(g, "LUGS", 200, 72);
  dr.lugs_minus = &ui_button(g, 200, 90, 36, 32, RG_MINUS);
  dr.lugs_minus->on(kit::Ev::Clicked, lugs_minus_clicked, &ui);
  dr.lugs_value = &kit::label(g, "").font(&rg_font_button).color(RG_COL_TEXT).width(40).pos(236, 94);
  dr.lugs_value->text_align(kit::TextAlign::Center);
  dr.lugs_plus = &ui_button(g, 276, 90, 36, 32, "+");
  dr.lugs_plus->on(kit::Ev::Clicked, lugs_plus_clicked, &ui);

  ui_panel(g, 330, 8, 1, 114, RG_COL_RULE, 0);
  dr.batter = &ui_button(g, 342, 20, 96, 32, "Batter");
  dr.batter->on(kit::Ev::Clicked, batter_clicked, &ui);
  dr.resonant = &ui_button(g, 342, 90, 96, 32, "Resonant");
  dr.resonant->on(kit::Ev::Clicked, resonant_clicked, &ui);
  ui_centred(g, rg_font_text, RG_COL_CAPTION, 390 - 96 / 2, 61, 96).letter_space(2).text("HEAD");

  ui_panel(g, 450, 8, 1, 114, RG_COL_RULE, 0);
  ui_caption(g, "GREEN\nWITHIN", 462, 21).letter_space(1).line_space(1);
  kit::Slider& sl = kit::slider(g);
  // The range sets the tolerances that can be chosen here, 5 to 40 c.
  sl.pos(544, 31).size(200, 10).range(5, 40).bg(RG_COL_SCREEN).radius(5).border(1, RG_COL_RULE).ext_click(12);
  sl.indicator(RG_COL_CHECKED, 5).knob(RG_COL_TEXT, kit::kRadiusCircle, 7);
  sl.on(kit::Ev::ValueChanged, green_changed, &ui).on(kit::Ev::Released, green_released, &ui);
  dr.green = &sl;
  dr.green_value = &kit::label(g, "").font(&rg_font_button).color(RG_COL_TEXT).pos(762, 25);

  // The order is that of the preset numbers in the settings: "None" must stay at index 2, or
  // single_headed would answer for the wrong button.
  const char* preset[3] = {"Same", "5th up", "None"};
  for (int p = 0; p < 3; ++p) {
    dr.preset[p] = &ui_button(g, 462 + 72 * p, 90, 68, 32, preset[p]);
    dr.preset[p]->on(kit::Ev::Clicked, preset_chosen, &ui);
  }
  dr.semis = &kit::label(g, "").font(&rg_font_button).color(RG_COL_TEXT).width(72).pos(678, 88);
  dr.semis->text_align(kit::TextAlign::Center);
  tiny(g, "SEMITONES", RG_COL_CAPTION).width(72).pos(678, 110).text_align(kit::TextAlign::Center);
  // Two 15 px buttons with a 2 px gap, at 90 and 107, fill the same 32 px as the preset buttons
  // beside them.
  dr.reso_up = &small_button(g, 754, 90, 66, 15, "+ note");
  dr.reso_up->on(kit::Ev::Clicked, reso_up_clicked, &ui);
  dr.reso_down = &small_button(g, 754, 107, 66, 15, RG_MINUS " note");
  dr.reso_down->on(kit::Ev::Clicked, reso_down_clicked, &ui);
}

// The message line beside the strip's drum controls is short: in this view
// its messages, which guide each step, wrap over two lines of a smaller font
// in the room down to the taps group, so that each reads whole. Leaving the
// view gives the frame's line back as the frame makes it.
constexpr int kMessageY = 34, kFrameMessageY = 36;

// The line belongs to the frame, so whatever the first branch changes, the second must set back:
// font, height and y. A property added to one needs its counterpart in the other.
void message_lines(ui_state& ui, bool on) {
  if (!ui.message_line) return;
  if (on) {
    ui.message_line->font(&rg_font_label);
    ui.message_line->height(2 * rg_font_label.line_height).y(kMessageY);
  } else {
    ui.message_line->font(&rg_font_text);
    ui.message_line->height(rg_font_text.line_height).y(kFrameMessageY);
  }
  if (ui.strip_separator) ui.strip_separator->hidden(on);
}

// --- rebuild pieces ---------------------------------------------------------------------

void header(ui_state& ui, int phase) {
  const rg_app* app = ui.app;
  const rg_drum& d = app->drum;
  ui_drum& dr = ui.drum;
  ui_readout& rd = ui.readout;
  const int h = shown_head(app);
  // The head's name completes the caption while a lug is in question: "LUG 3 · EVEN THE" is
  // followed by "BATTER" in a label of its own, so that it can have its own colour.
  const bool lug_case = !d.centre_mode && phase != kDone;
  char text[64];
  // Centre mode is tested first, because it replaces the step's words whatever the phase.
  if (d.centre_mode)
    std::snprintf(text, sizeof text, "%s", kPhaseWord[0]);  // a centre hit measures the drum's note, whatever the step
  else if (!lug_case)
    std::snprintf(text, sizeof text, "%s", kPhaseWord[phase]);
  else if (phase == 0 || phase == 5)
    std::snprintf(text, sizeof text, "LUG %d  " RG_MIDDLE_DOT, d.sel_lug + 1);
  else
    std::snprintf(text, sizeof text, "LUG %d  " RG_MIDDLE_DOT "  %s", d.sel_lug + 1, kPhaseWord[phase]);
  rd.caption->text(text);
  const char* word = h == kBatter ? "BATTER" : "RESONANT";
  // Set even when it is hidden, so the label is right as soon as it is shown again.
  dr.head_word->text(word).color(kHeadColour[h]).hidden(!lug_case);
  dr.head_corner->text(word).color(kHeadColour[h]);
  // The shared header's mode, long-mode and stretch labels say nothing here.
  rd.mode->text("");
  rd.long_mode->hidden(true);
  rd.stretch->text("");
  // The dots of a reading of several taps, after the caption (and the head).
  const int per = rg_app_per_reading(app);
  // The dots start after the caption's measured width: 24 px of margin and a 12 px gap. The 2 is
  // the labels' letter spacing and must match it.
  int x0 = 36 + kit::text_width(rg_font_label, text, 2);
  // With the head's name showing, its width is added too, with 8 px before and after it.
  if (lug_case) x0 = 24 + kit::text_width(rg_font_label, text, 2) + 8 + kit::text_width(rg_font_button, word, 2) + 8;
  // A tap still ringing counts among the dots, orange, as it is measured.
  const ui_shown_reading shown = ui_reading_shown(app);
  const rg_reading& r = shown.r;
  for (int i = 0; i < RG_MAX_TAPS; ++i) {
    kit::Obj& dot = *rd.dots[i];
    // A reading of a single tap needs no dots. Otherwise as many show as there are taps per
    // reading, 15 px apart.
    dot.hidden(per < 2 || i >= per).pos(x0 + 15 * i, 19);
    // Orange marks the taps taken while the reading is incomplete: after 2 of 3, two dots are
    // orange. A complete reading turns them all back.
    dot.bg(!r.complete && i < r.taps_collected ? RG_COL_ORANGE : RG_COL_RULE);
  }
}

void lugs(ui_state& ui, int phase) {
  const rg_app* app = ui.app;
  const rg_drum& d = app->drum;
  ui_drum& dr = ui.drum;
  const int n = heads_lugs(app), h = shown_head(app);
  // The number of lugs read decides both whether the map is finished and whether there is anything
  // to compare a lug with.
  const int read = rg_app_drum_measured(app, h);
  // The blue lug means "tap here", so it shows while a lug is unread or the engine names a next
  // one, but not during a centre hit or once the tuning is done.
  const bool blue = phase != kDone && !d.centre_mode && (read < n || rg_app_drum_next(app) >= 0);
  for (int k = 0; k < RG_DRUM_MAX_LUGS; ++k) {
    kit::Button& b = *dr.lug[k];
    kit::Label& v = *dr.lug_value[k];
    // Lugs beyond the drum's count are hidden and skipped. What follows may then divide by n,
    // which must be above k and so at least 1.
    b.hidden(k >= n);
    v.hidden(k >= n);
    if (k >= n) continue;
    int x, y;
    ui_drum_lug_pos(k, n, &x, &y);
    b.pos(x, y);
    // The same angle as in ui_drum_lug_pos: lug 1 at the top, then clockwise, as y grows
    // downwards. If one changes, the values drift away from their buttons.
    const double th = 2 * std::numbers::pi * k / n - std::numbers::pi / 2;
    // Moves from the label's centre to its corner: half of its 60 px width, and half a line in
    // height.
    v.pos(int(kCx + kValueRing * std::cos(th)) - 30,
          int(kCy + kValueRing * std::sin(th)) - rg_font_label.line_height / 2);
    const bool next = blue && k == d.sel_lug;
    b.bg(next ? RG_COL_BLUE : RG_COL_FIELD);
    b.label().color(next ? RG_COL_SCREEN : RG_COL_TEXT);
    const double f = d.lug_hz[h][k];
    const double dev = rg_app_drum_dev(app, h, k);
    // A reading from before the last turn keeps its number but loses its colour, so that green
    // vouches for the lug as it is now.
    const bool lit = f > 0 && rg_app_drum_fresh(app, h, k);
    const uint32_t c = lit ? lug_colour(app, dev) : RG_COL_RULE;
    b.border_color(c);
    char text[24];
    // Three cases: a dash for an unread lug, the deviation once two or more are read, and "0 c"
    // for a lone reading, which has no others to differ from.
    if (!(f > 0))
      std::snprintf(text, sizeof text, RG_EN_DASH);
    else if (read >= 2)
      std::snprintf(text, sizeof text, "%+.0f c", shown_c(dev));
    else
      std::snprintf(text, sizeof text, "0 c");
    v.text(text).color(lit ? c : RG_COL_CAPTION);
  }
}

void centre(ui_state& ui, int phase) {
  const rg_app* app = ui.app;
  const rg_drum& d = app->drum;
  ui_drum& dr = ui.drum;
  const bool batter = shown_head(app) == kBatter;
  // The centre hit is made on the batter head, so its rings and labels go when the resonant head
  // is shown.
  for (kit::Obj* o : {dr.rings[0], dr.rings[1], dr.rings[2]}) o->hidden(!batter);
  for (kit::Obj* o : {dr.centre_caption, dr.centre_note, dr.centre_line}) o->hidden(!batter);
  const bool done = phase == kDone, asked = d.centre_mode != 0;
  // Green for a finished drum wins over blue for a requested hit; with neither, the rings take the
  // plain rule colour.
  const uint32_t lit = done ? RG_COL_GREEN : asked ? RG_COL_BLUE : RG_COL_RULE;
  // The tint is applied for those two states alone; otherwise the fill is fully transparent.
  dr.rings[0]->bg(lit).bg_opa(done || asked ? kCentreFillOpa : 0);
  for (kit::Obj* o : dr.rings) o->border_color(lit);
  const bool measured = d.centre_hit_hz > 0;
  if (asked)
    dr.centre_caption->text("HIT HERE").color(RG_COL_BLUE);
  else if (done)
    dr.centre_caption->text("IN TUNE").color(RG_COL_GREEN);
  else
    dr.centre_caption->text(measured ? "CENTRE HIT" : "CENTRE").color(RG_COL_CAPTION);
  char name[16], cents[24], line[40];
  // Without a centre hit the name comes back empty, which clears the label.
  note_name(app, d.centre_hit_hz, name, sizeof name);
  // During a requested hit the old note is dimmed, as it is about to be replaced.
  dr.centre_note->text(name).color(asked ? RG_COL_CAPTION : done ? RG_COL_GREEN : RG_COL_TEXT);
  if (measured) {
    ui_cents_text(cents, sizeof cents, cents_of(app, d.centre_hit_hz));
    std::snprintf(line, sizeof line, "%s c", cents);
    // Both branches set y, since the label moves between its place under the note and the middle
    // of the head.
    dr.centre_line->text(line).y(204);
  } else {
    // Two lines, vertically centred on the head's centre.
    dr.centre_line->text(asked ? "" : "click to\nmeasure").y(kCy - rg_font_label.line_height);
  }
}

void texts(ui_state& ui, int phase) {
  const rg_app* app = ui.app;
  ui_drum& dr = ui.drum;
  const int h = shown_head(app);
  char text[320], note[48];
  // A head with no readings goes the same way: the engine's average is passed on as it stands and
  // rg_app_note_cents words it.
  rg_app_note_cents(app, 1, text, sizeof text, rg_app_drum_avg(app, h));
  dr.average->text(text);
  const int green = app->settings.drum_green_c;
  // The batter is judged by how far its lugs differ from their average, and so is a single-headed
  // drum whichever head is chosen. The resonant head of a full drum is also held against a target
  // level.
  if (h == kBatter || single_headed(app)) {
    const double bias = rg_app_drum_bias(app);
    // The aim is mentioned when it is at least half a cent off, as in "lugs within 10 c, aimed +4
    // c (note)".
    if (h == kBatter && std::fabs(bias) >= kShownZeroC)
      std::snprintf(text, sizeof text, "lugs within %d c, aimed %+.0f c (note)", green, bias);
    else
      std::snprintf(text, sizeof text, "lugs within %d c of it", green);
  } else {
    const double t = rg_app_drum_target(app, kResonant), a = rg_app_drum_avg(app, kResonant);
    rg_app_note_cents(app, 0, note, sizeof note, t);
    // Cents come from the ratio of two frequencies, so the distance is given only when average and
    // target are both known.
    if (a > 0 && t > 0)
      std::snprintf(text, sizeof text, "to %s: %+.0f c", note, rg_cents(a, t));
    else
      std::snprintf(text, sizeof text, "to %s", note);
  }
  dr.target_line->text(text);
  dr.step_caption->text(step_title(app, phase)).color(phase == kDone ? RG_COL_GREEN : RG_COL_BLUE);
  // The buffer is reused for the guidance, the longest text here, and its 320 bytes are sized for
  // that.
  ui_drum_guidance(app, text, sizeof text);
  dr.guidance->text(text);
}

void side(ui_state& ui, int phase) {
  const rg_app* app = ui.app;
  const rg_drum& d = app->drum;
  ui_drum& dr = ui.drum;
  char text[48], name[16];
  if (d.drum_note_hz > 0) {
    note_name(app, d.drum_note_hz, name, sizeof name);
    dr.note->text(name).color(phase == kDone ? RG_COL_GREEN : RG_COL_TEXT);
    char cents[24];
    ui_cents_text(cents, sizeof cents, cents_of(app, d.drum_note_hz));
    std::snprintf(text, sizeof text, "%s c", cents);
    dr.note_cents->text(text);
  } else {
    dr.note->text(RG_EN_DASH).color(RG_COL_TEXT);
    dr.note_cents->text("hit the centre");
  }
  const int n = heads_lugs(app), cur = shown_head(app);
  // The blue row follows the rule of the lug captions: none during a centre hit or when the tuning
  // is done.
  const bool mark = !d.centre_mode && phase != kDone;
  // Both heads are listed whichever is shown, so they can be compared; the one in view has the
  // blue caption.
  for (int h = 0; h < RG_DRUM_HEADS; ++h) {
    ui_drum::column& c = dr.columns[h];
    c.caption->color(h == cur ? RG_COL_BLUE : RG_COL_CAPTION);
    // A missing resonant head is tested before its target, so that the column says "none" and not
    // "no target yet".
    const bool none = h == kResonant && single_headed(app);
    const double t = rg_app_drum_target(app, h);
    if (none) {
      c.kind->text("none");
      c.target->text("single-headed");
    } else if (t > 0) {
      c.kind->text(h == kBatter ? "lugs (average)" : app->settings.drum_reso_set ? "lug level (set)" : "lug level");
      rg_app_note_cents(app, 1, text, sizeof text, t);
      c.target->text(text);
    } else {
      c.kind->text("no target yet");
      c.target->text("");
    }
    const int read = rg_app_drum_measured(app, h);
    for (int k = 0; k < RG_DRUM_MAX_LUGS; ++k) {
      kit::Label& row = *c.rows[k];
      // Writing empty text clears rows left over from a drum with more lugs.
      if (none || k >= n) {
        row.text("");
        continue;
      }
      const double f = d.lug_hz[h][k];
      uint32_t colour = RG_COL_TEXT2;
      if (f > 0) {
        ascii_note(app, f, name, sizeof name);
        const double dev = rg_app_drum_dev(app, h, k);
        // As in the picture, a deviation needs two lugs read. The fixed widths line the rows up:
        // lug 3 at −12 reads "3  A#3   -12 c".
        if (read >= 2)
          std::snprintf(text, sizeof text, "%-2d %s %+5.0f c", k + 1, name, shown_c(dev));
        else
          std::snprintf(text, sizeof text, "%-2d %s", k + 1, name);
        // Old readings fall back to the caption colour here as well, matching the picture.
        colour = rg_app_drum_fresh(app, h, k) ? lug_colour(app, dev) : RG_COL_CAPTION;
      } else {
        std::snprintf(text, sizeof text, "%-2d    " RG_EN_DASH, k + 1);
      }
      // Comes last, so that the blue of the lug to tap wins over the colour of its reading.
      if (mark && h == cur && k == d.sel_lug) colour = RG_COL_BLUE;
      row.text(text).color(colour);
    }
  }
}

void strip(ui_state& ui) {
  const rg_app* app = ui.app;
  const rg_settings& s = app->settings;
  ui_drum& dr = ui.drum;
  char text[24];
  std::snprintf(text, sizeof text, "%d", rg_app_per_reading(app));
  dr.taps_value->text(text);
  std::snprintf(text, sizeof text, "%d", s.drum_lugs);
  dr.lugs_value->text(text);
  dr.batter->checked(s.drum_head == kBatter);
  dr.resonant->checked(s.drum_head == kResonant);
  // Left alone during a drag, or the rebuild would move the knob under the user's hand.
  if (!dr.green->dragging()) dr.green->value(s.drum_green_c);
  std::snprintf(text, sizeof text, "%d c", s.drum_green_c);
  dr.green_value->text(text);
  for (int p = 0; p < 3; ++p) {
    // An interval set by hand belongs to no preset, so then none is checked and all three are
    // dimmed.
    dr.preset[p]->checked(!s.drum_reso_set && s.drum_reso_preset == p);
    dr.preset[p]->opa(s.drum_reso_set ? kPresetSetOpa : kit::kOpaCover);
  }
  const bool none = single_headed(app);
  if (none) {
    dr.semis->text(RG_EN_DASH).color(RG_COL_CAPTION);
  } else {
    const int semis = rg_app_drum_reso_interval(app);
    // Zero is written apart because "%+d" would print "+0".
    if (semis == 0)
      std::snprintf(text, sizeof text, "0");
    else
      std::snprintf(text, sizeof text, "%+d", semis);
    // Orange tells an interval set by hand from one that comes from a preset.
    dr.semis->text(text).color(s.drum_reso_set ? RG_COL_ORANGE : RG_COL_TEXT);
  }
  for (kit::Button* b : {dr.reso_up, dr.reso_down}) b->opa(none ? kDisabledOpa : kit::kOpaCover);
  if (ui.detail_line) {
    // The newest tap of the reading, or the tap still ringing.
    const ui_shown_reading shown = ui_reading_shown(app);
    const rg_reading& r = shown.r;
    // The count is held within the array's range, so t − 1 is a valid index when t is above 0.
    // With no tap yet, 0 Hz is passed.
    const int t = ui_bar_taps(r);
    rg_app_note_cents(app, 1, text, sizeof text, t > 0 ? r.taps[t - 1].hz : 0.0);
    ui.detail_line->text(text);
  }
}

}  // namespace

void ui_drum_lug_pos(int k, int n, int* x, int* y) {
  // Guards the division below; a count under 1 is treated as a single lug at the top.
  if (n < 1) n = 1;
  const double th = 2 * std::numbers::pi * k / n - std::numbers::pi / 2;
  // Gives the button's top left corner, not its centre. Of 8 lugs, k = 0 gives (188 − 15, 194 −
  // 116 − 15) = (173, 63), and k = 2, a quarter turn on, gives (289, 179). Either pointer may be
  // null. Truncation towards zero rounds both sides of the head alike, so the ring stays
  // symmetrical.
  if (x) *x = int(std::trunc(kLugRing * std::cos(th))) + kCx - kLugSize / 2;
  if (y) *y = int(std::trunc(kLugRing * std::sin(th))) + kCy - kLugSize / 2;
}

void ui_drum_guidance(const rg_app* app, char* out, size_t size) {
  // With no buffer or no room there is nothing to write to. With a buffer but no app, the result
  // is an empty string.
  if (!out || size == 0) return;
  out[0] = 0;
  if (!app) return;
  const rg_drum& d = app->drum;
  // Uses the step as shown, so the words agree with the title and the picture when a head was
  // chosen by hand.
  const int phase = shown_phase(app);
  char note[16];
  note_name(app, d.drum_note_hz, note, sizeof note);
  switch (phase) {
    case 0:
      std::snprintf(out, size,
                    "Bring both heads up evenly - finger-tight, then quarter turns in a star pattern - until the drum "
                    "has a clear tone. Then hit the middle of the batter head (blue), with the drum free to ring.");
      break;
    case 1:
      std::snprintf(out, size,
                    "Set the drum's note at the top right (now %s, the nearest). Mute the other head (a stool, or a "
                    "hand on it). Tap an inch in from each lug, the same spot each time - lug %d next.",
                    note, d.sel_lug + 1);
      break;
    case 3:
      std::snprintf(out, size,
                    "Turn the drum over and mute the batter head. Tap an inch in from each lug of the resonant head - "
                    "lug %d (blue) next.",
                    d.sel_lug + 1);
      break;
    case 5:
      // After a hit that missed the note, the text gives the distance and which way to turn: −7
      // reads "7 c below" and "up". Otherwise it asks for the hit.
      if (d.note_off)
        std::snprintf(out, size,
                      "The drum is %.0f c %s %s. Give every lug the same small turn %s (star pattern), then hit the "
                      "middle again (blue).",
                      std::fabs(d.note_off_c), d.note_off_c < 0 ? "below" : "above", note,
                      d.note_off_c < 0 ? "up" : "down");
      else
        std::snprintf(out, size, "%sThe lugs are even. Hit the middle of the batter head (blue): is the drum %s?",
                      single_headed(app) ? "" : "Turn the drum back over. ", note);
      break;
    case kDone:
      std::snprintf(out, size, "The drum is %s within %d cents, and the lugs%s are even. Clear for the next drum.",
                    note, app->settings.drum_green_c, single_headed(app) ? "" : " of both heads");
      break;
    default:
      // The two evening steps, phases 2 and 4, come here.
      evening(app, out, size);
  }
}

void ui_drum_create(ui_state& ui) {
  // Clears the record before the early return, so a null box tells the other calls that the view
  // was not built.
  ui.drum = ui_drum{};
  if (!ui.app || !ui.reading_panel || !ui.side_panel || !ui.strip) return;
  ui_drum& dr = ui.drum;
  kit::Obj& box = kit::obj(*ui.reading_panel).pos(0, 0).size(614, 358).clickable(false).scrollable(false);
  dr.box = &box;
  create_header(dr, ui, box);
  create_picture(ui, dr, box);
  create_texts(dr, box);
  create_side(dr, ui);
  create_strip(dr, ui);
  if (ui.side_clear) ui.side_clear->on(kit::Ev::Clicked, clear_clicked, &ui);
  // Built visible, then hidden in one place, which also leaves the message line as the frame has
  // it.
  ui_drum_show(ui, false);
  // A program that starts in this view enters it too: the head kept in the
  // settings from the last run gives way to the one the drum's step asks for.
  if (ui.app->settings.view == RG_VIEW_DRUM) rg_app_drum_advance(ui.app);
}

void ui_drum_show(ui_state& ui, bool on) {
  ui_drum& dr = ui.drum;
  if (!dr.box) return;
  for (kit::Obj* o : {dr.box, dr.side, dr.g_taps, dr.g_drum}) o->hidden(!on);
  // Runs on leaving as well as on entry, so it must stand before the return below.
  message_lines(ui, on);
  if (!on) return;
  // The shared caption is emptied because this view puts its own captions in the side panel.
  if (ui.side_caption) ui.side_caption->text("");
  if (ui.detail_line) ui.detail_line->x(112).width(kDetailW);
}

void ui_drum_rebuild(ui_state& ui) {
  if (!ui.drum.box || !ui.app || !ui.readout.caption) return;
  // Worked out once for the whole pass, so that header, picture, guidance title and side panel
  // cannot disagree about the step.
  const int phase = shown_phase(ui.app);
  header(ui, phase);
  lugs(ui, phase);
  centre(ui, phase);
  texts(ui, phase);
  side(ui, phase);
  strip(ui);
}
