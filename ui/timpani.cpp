/*
 * Shows the timpani view from the engine's strike state: the strike note with its ring, three
 * markers on the cents scale, the side panel's parts with their shares, the detail line, the trace
 * and the strip's controls. Creation builds the widgets once and leaves them hidden, and showing
 * turns them on along with the shared readout and trace. Event handlers change settings or engine
 * state, and a rebuild then writes the widgets again from that state. The reading's nearest note
 * is worked out first in a rebuild, since the markers, part values and trace are measured from it.
 * A serial number tells whether the engine has changed since the last look.
 */
#include "ui/timpani.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/cents.h"
#include "analysis/timp_tools.h"
#include "engine/glyphs.h"
#include "engine/timpani.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"
#include "ui/settings_panel.h"
#include "ui/trace_graph.h"

namespace {

constexpr int kNoteGroupDx = 40;           // the note group sits right of the drum drop-down
constexpr double kMarkerRangeCents = 50;   // markers further out than the scale are hidden
// Must agree with the 544 / 100 in ui_timpani_marker_x, which places the bars, since this factor
// decides when their letters are too close.
constexpr double kMarkerPxPerCent = 5.44;  // 544 px for the scale's 100 cents
// At 5.44 px per cent, 14 px is about 2.57 cents: parts 2 cents apart get their letters moved,
// parts 3 cents apart do not.
constexpr int kMarkerApartPx = 14;         // closer markers move their letters apart ...
constexpr int kLabelShiftPx = 7;           // ... by this much each
constexpr int kMarkerY = 240;              // the markers' top in the reading box
constexpr int kLabelAbovePx = 19;          // a marker's letter sits this far above its top
constexpr double kShareShown = 0.0005;     // smaller shares are not written

// These index the colours, names, markers and part rows here as well as the engine's timp_shares,
// so the order has to stay the same in all of them.
enum { ATTACK = 0, MIDDLE = 1, SUSTAIN = 2 };
constexpr uint32_t kPartColour[3] = {RG_COL_ORANGE, RG_COL_BLUE, RG_COL_TEXT2};
constexpr const char* kPartName[3] = {"Attack", "Middle", "Sustain"};
constexpr const char* kMarkerName[3] = {"A", "M", "S"};

// Each handler here starts with this and does nothing on null, so that a click meant for another
// view leaves the timpani state alone.
ui_state* ready(const kit::Event& e) { return ui_of_view(e, RG_VIEW_TIMPANI); }

// The frequency must be positive as well as flagged, because a rebuild takes ratios and cents from
// it.
bool have_reading(const rg_timp& t) { return t.timp_have_reading && t.strike_reading_hz > 0; }
// The reading is live while the ring is followed or has just ended.
bool live(const rg_timp& t) { return t.timp_display == RG_TIMP_SHOW_READING || t.timp_display == RG_TIMP_SHOW_ENDED; }

// --- controls -------------------------------------------------------------------

void clear_clicked(const kit::Event& e) {
  ui_state* ui = ready(e);  // the button is the frame's, shared with other views
  if (!ui) return;
  rg_app_timp_clear(ui->app);
  rg_app_reset_block(ui->app);
  // The engine's state has changed without a settings change, so the views are marked out of date
  // here for the cleared state to be drawn.
  ui->views_current = false;
}

// A locked note stays among the chosen drum's notes: a lock outside them
// would look for a note no such drum gives (and take whatever rang there).
// True when the note had to move.
bool lock_within_drum(rg_settings& s) {
  // Clamps to the nearer end: with notes 41 to 53, a lock of 55 becomes 53 and one of 45 stays.
  // Only the setting is changed here; applying and saving it is left to the caller.
  int lo = 0, hi = 0;
  rg_timp_drum_midi(s.timp_drum, &lo, &hi);
  const int m = s.lock_midi < lo ? lo : s.lock_midi > hi ? hi : s.lock_midi;
  if (m == s.lock_midi) return false;
  s.lock_midi = m;
  return true;
}

// Clamps twice for two different cases. With no reading, the note already set is brought into
// range before it is locked. With a reading, the locked note comes from the strike and may lie
// outside the drum's notes, so the second clamp corrects it and passes the settings on only if the
// note moved.
void lock_clicked(const kit::Event& e) {
  ui_state* ui = ready(e);
  if (!ui) return;
  const rg_timp& t = ui->app->timp;
  // From the reading when there is one, else from the note set, brought
  // into the drum's notes.
  if (!ui->app->settings.lock && !have_reading(t)) lock_within_drum(ui->app->settings);
  ui_note_group_lock(*ui, have_reading(t) ? t.strike_reading_hz : 0.0);
  if (lock_within_drum(ui->app->settings)) ui_settings_changed(*ui, true);
}

// Choosing the drum already in force returns early, so nothing is posted or saved. The lock note
// is clamped whether or not the lock is on, which keeps the stored note valid for a later lock.
// Entry 0 is the one for any drum and gets its own message.
void drum_chosen(const kit::Event& e) {
  ui_state* ui = ready(e);
  if (!ui) return;
  const int d = static_cast<kit::Dropdown*>(e.target)->selected();
  rg_settings& s = ui->app->settings;
  if (d == s.timp_drum) return;
  s.timp_drum = d;
  lock_within_drum(s);
  char text[RG_MESSAGE_BYTES];
  if (d == 0)
    std::snprintf(text, sizeof text, "Any drum: the note is looked for from A1 to D" RG_SHARP "4");
  else
    std::snprintf(text, sizeof text, "%s drum: the note is looked for in %s, 3 semitones either side",
                  rg_timp_drum_name(d), rg_timp_drum_notes(d));
  rg_app_message(ui->app, text);
  ui_settings_changed(*ui, true);
}

// While the slider moves the reading follows it; letting go keeps the value.
void weight_changed(const kit::Event& e) {
  // Runs for each step of a drag, so it only updates the setting, has the engine weigh the present
  // reading again and marks the views out of date. The full settings change waits for
  // weight_released. An event that brings the value already set ends early, without a needless
  // reweighing.
  ui_state* ui = ready(e);
  if (!ui) return;
  const int v = ui->timpani.weight->value();
  if (v == ui->app->settings.timp_weight) return;
  ui->app->settings.timp_weight = v;
  rg_app_timp_reweigh(ui->app);
  ui->views_current = false;
  ui_settings_sync(*ui);  // the settings panel's weighting row shows the same value
}

void weight_released(const kit::Event& e) {
  if (ui_state* ui = ready(e)) ui_settings_changed(*ui, true);
}

// --- rebuild pieces -------------------------------------------------------------

void header(ui_state& ui) {
  // The caption is chosen in order: measuring and failed win over a reading still stored from
  // before, so an old reading is not announced as the result of the present strike.
  const rg_timp& t = ui.app->timp;
  const rg_settings& s = ui.app->settings;
  const char* caption = t.timp_display == RG_TIMP_SHOW_MEASURING ? "MEASURING"
                        : t.timp_display == RG_TIMP_SHOW_FAILED  ? "NO NOTE"
                        : t.timp_have_reading                    ? "STRIKE READING"
                                                                 : "LISTENING";
  // The dot means that something is still being worked out: the strike itself, or the sustain part
  // of a live reading whose attack and middle are already shown.
  const bool dot = t.timp_display == RG_TIMP_SHOW_MEASURING || (live(t) && t.sustain_state == RG_TIMP_SUSTAIN_PENDING);
  ui_header_caption(ui, caption, dot, RG_COL_ORANGE);
  char text[64];
  if (s.lock) {
    char name[24];
    ui_midi_name(name, sizeof name, s.lock_midi);
    std::snprintf(text, sizeof text, "TIMPANI " RG_MIDDLE_DOT " LOCKED " RG_MIDDLE_DOT " %s", name);
    ui_header_mode(ui, text, RG_COL_ORANGE, false);
  } else {
    if (s.timp_drum > 0)
      std::snprintf(text, sizeof text, "TIMPANI " RG_MIDDLE_DOT " %s DRUM", rg_timp_drum_name(s.timp_drum));
    else
      std::snprintf(text, sizeof text, "TIMPANI " RG_MIDDLE_DOT " ANY DRUM");
    ui_header_mode(ui, text, RG_COL_CAPTION, false);
  }
}

// Where a note's parts go: the accidental and the octave stacked after the
// letter, the octave lower beside an accidental; the cents under them and the
// unit after the cents, raised from their bottom.
struct note_layout {
  // The first member is the layout that ui_note_create and ui_note_place share. The cents line
  // takes its x from it, so moving the note moves its cents too.
  ui_note_layout note;
  const kit::Font* cents;
  int cents_y, unit_raise;
};
constexpr note_layout kStrikeNote{
    {&rg_font_tnote, &rg_font_tacc, &rg_font_mcents, 28, 40, 48, 94, 96, 2, 4, false, 0}, &rg_font_tcents, 140, 10};
constexpr note_layout kRingNote{
    {&rg_font_fnote, &rg_font_facc, &rg_font_value, 376, 82, 88, 124, 126, 2, 4, false, 0}, &rg_font_fcents, 162, 6};

ui_note_labels parts(ui_timpani::note_readout& n) { return {n.letter, n.acc, n.oct}; }

// Used for both the strike note and the ring note, which differ only in their layout. The unit
// starts hidden because the cents text is empty until show_note gets a note.
void create_note(kit::Obj& parent, ui_timpani::note_readout& n, const note_layout& l) {
  ui_note_create(parent, l.note, parts(n));
  n.cents = &ui_text(parent, *l.cents, RG_COL_TEXT, l.note.x, l.cents_y);
  n.unit = &kit::label(parent, "cents").font(&rg_font_text).color(RG_COL_CAPTION);
  n.unit->align_to(*n.cents, kit::Align::OutRightBottom, 10, -l.unit_raise).hidden(true);
}

// A null note blanks the readout and returns before the colours are used, so callers may then pass
// 0 for both. The same layout must be given as at creation, since the parts are placed again for
// each note.
void show_note(ui_timpani::note_readout& n, const note_layout& l, const rg_note* note, uint32_t letter_col,
               uint32_t cents_col) {
  ui_note_place(l.note, parts(n), note);
  if (!note) {
    n.cents->text("");
    n.unit->hidden(true);
    return;
  }
  n.letter->color(letter_col);
  n.acc->color(letter_col);
  char cents[32];
  ui_cents_text(cents, sizeof cents, note->cents);
  n.cents->text(cents).color(cents_col);
  n.unit->hidden(false);
}

// Has three states. While the ring is followed, the note is drawn in live colours with the dot on.
// When following has stopped but a frequency remains, the last note stays in grey without the dot.
// With no followed frequency the note is blank.
void ring_readout(ui_state& ui) {
  ui_timpani& v = ui.timpani;
  const rg_timp& t = ui.app->timp;
  const bool following = t.timp_display == RG_TIMP_SHOW_READING && t.followed_hz > 0;
  v.ring_caption->color(following ? RG_COL_TEXT2 : RG_COL_CAPTION);
  v.live_dot->hidden(!following);
  if (!(t.followed_hz > 0)) {
    show_note(v.ring_note, kRingNote, nullptr, 0, 0);
    return;
  }
  rg_note n{};
  rg_app_note_for(ui.app, &n, t.followed_hz);
  show_note(v.ring_note, kRingNote, &n, following ? RG_COL_TEXT : RG_COL_CAPTION,
            following ? ui_in_tune_colour(n.cents) : RG_COL_CAPTION);
}

// The markers A, M and S on the scale, their letters kept apart.
void place_markers(ui_state& ui, const double cents[3], const bool shown[3]) {
  // Visibility is settled for all three markers before any letter is shifted, so a hidden marker
  // cannot push a visible letter aside. Exactly 50 cents either way still counts as on the scale.
  ui_timpani& v = ui.timpani;
  bool on[3];
  for (int k = 0; k < 3; ++k) on[k] = shown[k] && std::fabs(cents[k]) <= kMarkerRangeCents;
  const ui_timpani_offsets off =
      ui_timpani_label_offsets(on[ATTACK], cents[ATTACK], on[MIDDLE], cents[MIDDLE], on[SUSTAIN], cents[SUSTAIN]);
  const int dx[3] = {off.a, off.m, off.s};
  for (int k = 0; k < 3; ++k) {
    ui_timpani::marker& m = v.markers[k];
    m.bar->hidden(!on[k]);
    m.label->hidden(!on[k]);
    if (!on[k]) continue;
    const int x = ui_timpani_marker_x(cents[k]);
    m.bar->x(x);
    const int w = kit::text_width(rg_font_label, kMarkerName[k]);
    // The bar is 2 px wide, so x + 1 is its middle, and half the text width is taken off to centre
    // the letter there. Only the letter takes the shift dx; the bar stays at its true position.
    m.label->pos(x + 1 + dx[k] - w / 2, kMarkerY - kLabelAbovePx);
  }
}

// One row of the side panel: the part's cents from the note, its share.
void part(ui_timpani::part_row& r, double hz, double target, double share, bool is_live) {
  // The buffer serves the cents first and the share after, so the cents are copied into a string
  // before it is written again. A share of 0.354 is shown as \"35%\"; one not above kShareShown
  // leaves the column empty.
  char text[48];
  const double c = rg_cents(hz, target);
  ui_cents_text(text, sizeof text, c);
  std::string value = std::string(text) + " c";
  r.value->text(value.c_str()).color(is_live ? ui_in_tune_colour(c) : RG_COL_CAPTION);
  if (share > kShareShown)
    std::snprintf(text, sizeof text, "%.0f%%", share * 100.0);
  else
    text[0] = 0;
  r.share->text(text);
}

// Needs a reading and the target frequency that rebuild derives from it. For the attack, overload
// is tested before unclear, so a strike with both flags reads as overload. An attack without a
// usable value gets a word in place of cents and an empty share.
void side_values(ui_state& ui, double target, bool is_live) {
  ui_timpani& v = ui.timpani;
  const rg_timp& t = ui.app->timp;
  const rg_timp_result& r = t.timp_reading;
  if (r.attack_clipped) {
    v.parts[ATTACK].value->text("overload").color(RG_COL_RED);
    v.parts[ATTACK].share->text("");
  } else if (r.attack_unclear) {
    v.parts[ATTACK].value->text("unclear").color(RG_COL_ORANGE);
    v.parts[ATTACK].share->text("");
  } else {
    part(v.parts[ATTACK], r.attack_hz, target, t.timp_shares[ATTACK], is_live);
  }
  part(v.parts[MIDDLE], t.middle_hz, target, t.timp_shares[MIDDLE], is_live);
  if (t.sustain_state == RG_TIMP_SUSTAIN_MEASURED) {
    part(v.parts[SUSTAIN], t.sustain_late_hz, target, t.timp_shares[SUSTAIN], is_live);
  } else {
    // RG_TIMP_SUSTAIN_NONE means there will be no sustain value for this strike; the ellipsis
    // stands for one still to come.
    v.parts[SUSTAIN].value->text(t.sustain_state == RG_TIMP_SUSTAIN_NONE ? "too short" : RG_ELLIPSIS);
    v.parts[SUSTAIN].value->color(RG_COL_CAPTION);
    v.parts[SUSTAIN].share->text("");
  }
  const bool sustain = t.sustain_state == RG_TIMP_SUSTAIN_MEASURED;
  char text[96];
  // The line prefers the late sustain frequency and falls back to the middle one until the sustain
  // is measured, naming which of the two it shows.
  std::snprintf(text, sizeof text, "%.2f Hz %s\n%d overtone%s found", sustain ? t.sustain_late_hz : t.middle_hz,
                sustain ? "sustain" : "middle", r.partners, r.partners == 1 ? "" : "s");
  v.info->text(text);
}

void no_side_values(ui_timpani& v) {
  for (ui_timpani::part_row& r : v.parts) {
    r.value->text(RG_EN_DASH).color(RG_COL_CAPTION);
    r.share->text("");
  }
  v.info->text("");
}

// Builds the line from optional pieces, for example a frequency, then \"overtones\" with its
// ratios, then the thump. Ratios that are not above zero are empty slots and are skipped. A
// missing detail line is allowed, as the frame may not have one.
void detail(ui_state& ui) {
  if (!ui.detail_line) return;
  const rg_timp& t = ui.app->timp;
  if (!t.timp_have_reading) {
    ui.detail_line->text(RG_EN_DASH);
    return;
  }
  const rg_timp_result& r = t.timp_reading;
  char text[160], part_text[32];
  std::snprintf(text, sizeof text, "%.2f Hz", r.principal_hz);
  std::string s = text;
  if (r.partners) {
    s += "   overtones";
    for (float q : r.ratios) {
      if (!(q > 0)) continue;
      std::snprintf(part_text, sizeof part_text, " " RG_TIMES "%.2f", q);
      s += part_text;
    }
  }
  if (r.thump_hz > 0) {
    std::snprintf(part_text, sizeof part_text, "   thump %.0f Hz", r.thump_hz);
    s += part_text;
  }
  if (r.clipped) s += "   overload";
  ui.detail_line->text(s.c_str());
}

void controls(ui_state& ui) {
  ui_timpani& v = ui.timpani;
  const rg_settings& s = ui.app->settings;
  // A stored drum number outside the table selects entry 0, so the drop-down is never given an
  // index it has no entry for.
  v.drum->selected(s.timp_drum >= 0 && s.timp_drum < RG_TIMP_DRUMS ? s.timp_drum : 0);
  v.g_drum->hidden(s.lock != 0);
  // During a drag the slider is ahead of the rebuild, so its value is not written back then; doing
  // so could pull the knob from under the finger. The percentage beside it is still updated.
  if (!v.weight->dragging()) v.weight->value(s.timp_weight);
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", s.timp_weight);
  v.weight_value->text(text);
  ui_note_group_refresh(ui, v.note);
  ui_stretch_group_refresh(ui, v.stretch);
}

// --- building ---------------------------------------------------------------------

void create_reading(ui_state& ui) {
  // The box holds the markers and, in a child of its own, the two notes. A rebuild can thus hide
  // the notes through v.ring when there is no reading, while the markers are hidden one by one.
  ui_timpani& v = ui.timpani;
  kit::Obj& box = kit::obj(*ui.reading_panel).pos(0, 0).size(614, 358).clickable(false).scrollable(false);
  v.box = &box;
  // S under M under A, so the attack's marker is never hidden by the others.
  for (int k : {SUSTAIN, MIDDLE, ATTACK}) {
    v.markers[k].bar = &ui_panel(box, ui_timpani_marker_x(0), kMarkerY, 2, 22, kPartColour[k], 1);
    v.markers[k].label = &ui_text(box, rg_font_label, kPartColour[k], 0, kMarkerY - kLabelAbovePx, kMarkerName[k]);
  }
  kit::Obj& ring = kit::obj(box).pos(0, 0).size(614, 220).clickable(false).scrollable(false);
  v.ring = &ring;
  create_note(ring, v.strike, kStrikeNote);
  ui_panel(ring, 352, 54, 1, 160, RG_COL_RULE, 0);
  v.ring_caption = &ui_text(ring, rg_font_label, RG_COL_CAPTION, 376, 58, "FOLLOWING THE RING").letter_space(2);
  const int caption_w = kit::text_width(rg_font_label, "FOLLOWING THE RING", 2);
  v.live_dot = &ui_panel(ring, 386 + caption_w, 59, 9, 9, RG_COL_GREEN, 5);
  create_note(ring, v.ring_note, kRingNote);
  box.hidden(true);
}

void create_side(ui_state& ui) {
  ui_timpani& v = ui.timpani;
  kit::Obj& side = kit::obj(*ui.side_panel).pos(0, 44).size(222, 314).clickable(false).scrollable(false);
  v.side = &side;
  // The panel's rule and average caption, at (18, 196) and (18, 206) of the panel.
  ui_panel(side, 18, 152, 188, 1, RG_COL_RULE, 0);
  v.weighting = &ui_text(side, rg_font_label, RG_COL_CAPTION, 18, 162).letter_space(2);
  // The rows stand 25 px apart, at y 180, 205 and 230, which leaves the two-line info text its
  // place from 262 down.
  for (int k = 0; k < 3; ++k) {
    const int y = 180 + 25 * k;
    ui_timpani::part_row& r = v.parts[k];
    r.caption = &ui_text(side, rg_font_button, kPartColour[k], 18, y, kPartName[k]);
    r.value = &ui_text(side, rg_font_button, RG_COL_CAPTION, 96, y, RG_EN_DASH);
    r.share = &ui_text(side, rg_font_label, RG_COL_CAPTION, 176, y + 4).width(42);
    r.share->text_align(kit::TextAlign::Right);
  }
  v.info = &ui_text(side, rg_font_text, RG_COL_TEXT2, 18, 262);
  side.hidden(true);
}

void create_strip(ui_state& ui) {
  ui_timpani& v = ui.timpani;
  // The drum group and the weighting group are separate containers over the same strip area, so
  // that a lock can hide the drum choice and leave the slider. Both are made not clickable because
  // they overlap each other and the strip's other groups.
  kit::Obj& drum = kit::obj(*ui.strip).pos(0, 0).size(852, 132).clickable(false).scrollable(false).overflow(true);
  v.g_drum = &drum;
  ui_text(drum, rg_font_label, RG_COL_CAPTION, 24, 72, "DRUM").letter_space(2);
  // One entry per line, in drum number order starting with 0. drum_chosen stores the selected
  // index as the drum number and controls selects by it, so entries must not be left out or
  // sorted.
  std::string options = rg_timp_drum_name(0);
  for (int i = 1; i < RG_TIMP_DRUMS; ++i)
    options += std::string("\n") + rg_timp_drum_name(i) + "  " + rg_timp_drum_notes(i);
  kit::Dropdown& dd = kit::dropdown(drum);
  dd.pos(24, 90)
      .size(156, 32)
      .bg(RG_COL_FIELD)
      .border(1, RG_COL_RULE)
      .radius(7)
      .font(&rg_font_text)
      .text_color(RG_COL_TEXT)
      .pad(6, 6, 10, 26);
  dd.options(options.c_str())
      .open_up(true)
      .arrow(RG_SYMBOL_UP, &rg_font_symbol, RG_COL_TEXT2)
      .list_width(190)
      .selected_entry(RG_COL_CHECKED, RG_COL_TEXT)
      .pressed_entry(RG_COL_RULE, RG_COL_TEXT);
  dd.list().bg(RG_COL_FIELD).border(1, RG_COL_RULE).font(&rg_font_text).text_color(RG_COL_TEXT);
  dd.on(kit::Ev::ValueChanged, drum_chosen, &ui);
  v.drum = &dd;

  kit::Obj& g = kit::obj(*ui.strip).pos(0, 0).size(852, 132).clickable(false).scrollable(false).overflow(true);
  v.g_weight = &g;
  ui_text(g, rg_font_label, RG_COL_CAPTION, 456, 72, "ATTACK WEIGHTING").letter_space(2);
  v.weight_value = &ui_text(g, rg_font_text, RG_COL_ORANGE, 590, 93);
  v.weight = &ui_weight_slider(g, 464, 96, ui, weight_changed, weight_released);
  ui_text(g, rg_font_tiny, RG_COL_CAPTION, 458, 112, "SUSTAIN");
  ui_text(g, rg_font_tiny, RG_COL_ORANGE, 578 - kit::text_width(rg_font_tiny, "ATTACK"), 112, "ATTACK");
}

}  // namespace

// Maps −50 … +50 cents to x 35 … 579, with 0 cents at 307; +10 cents gives 60 · 5.44 = 326.4, cut
// to 326, so x 361. The range is not checked here: place_markers hides what lies outside it.
int ui_timpani_marker_x(double cents) { return 35 + static_cast<int>(std::trunc((cents + 50) * 544 / 100)); }

// Pairs are compared by their true positions, not the shifted ones, and the shifts add up. With A,
// M and S at 0, 1 and 2 cents all three pairs are too close: A moves by −14, M by −7 and +7, so 0,
// and S by +14, which leaves the letters in the order of their bars. On equal positions the first
// letter of a pair goes right.
ui_timpani_offsets ui_timpani_label_offsets(bool a_shown, double a_cents, bool m_shown, double m_cents, bool s_shown,
                                            double s_cents) {
  ui_timpani_offsets o{0, 0, 0};
  const double pa = a_cents * kMarkerPxPerCent, pm = m_cents * kMarkerPxPerCent, ps = s_cents * kMarkerPxPerCent;
  // Each pair too close moves its two letters apart, the first away from the
  // second (to the right when the second lies left of it or on it).
  auto apart = [](double p1, double p2, int& o1, int& o2) {
    if (std::fabs(p1 - p2) >= kMarkerApartPx) return;
    const int dir = p2 <= p1 ? 1 : -1;
    o1 += dir * kLabelShiftPx;
    o2 -= dir * kLabelShiftPx;
  };
  if (a_shown && m_shown) apart(pa, pm, o.a, o.m);
  if (a_shown && s_shown) apart(pa, ps, o.a, o.s);
  if (m_shown && s_shown) apart(pm, ps, o.m, o.s);
  return o;
}

// Without the app or one of the panels nothing is built and v.box stays null, which is what show
// and rebuild test before touching a widget. The final call hides the groups that the note and
// stretch builders made.
void ui_timpani_create(ui_state& ui) {
  ui.timpani = ui_timpani{};
  if (!ui.app || !ui.reading_panel || !ui.side_panel || !ui.strip) return;
  ui_trace_create(ui);
  create_reading(ui);
  create_side(ui);
  create_strip(ui);
  ui_note_group_create(ui, ui.timpani.note, kNoteGroupDx, lock_clicked);
  ui_stretch_group_create(ui, ui.timpani.stretch);
  if (ui.side_clear) ui.side_clear->on(kit::Ev::Clicked, clear_clicked, &ui);
  ui_timpani_show(ui, false);
}

void ui_timpani_show(ui_state& ui, bool on) {
  ui_timpani& v = ui.timpani;
  if (!v.box) return;
  for (kit::Obj* o : {v.box, v.side, v.g_drum, v.g_weight, v.note.group, v.stretch.group}) o->hidden(!on);
  ui_trace_show(ui, on);
  if (!on) return;
  // Has to follow the loop, which has just shown every group: with a locked note the drum choice
  // stays hidden.
  v.g_drum->hidden(ui.app->settings.lock != 0);
  // The readout, trace, caption and detail line are shared with other views, so their texts and
  // places are set again on each showing.
  ui_big_note_show(ui, true);
  ui_trace_marks(ui, rg_timp_curve_index(0.1), rg_timp_curve_index(1.0));
  if (ui.side_caption) ui.side_caption->text("SINCE STRIKE");
  if (ui.detail_line) ui.detail_line->x(112).width(716);
}

void ui_timpani_rebuild(ui_state& ui) {
  ui_timpani& v = ui.timpani;
  if (!v.box || !ui.app) return;
  const rg_timp& t = ui.app->timp;
  const rg_settings& s = ui.app->settings;
  // The serial is noted before drawing, so ui_timpani_stale does not ask for another rebuild over
  // the state drawn here.
  v.seen_serial = t.timp_serial;
  // A step of the locked note past the drum's notes stops at their end.
  if (s.lock) lock_within_drum(ui.app->settings);
  // Comes after the lock was clamped, because the header names the locked note; s refers to the
  // same settings and sees the corrected value.
  header(ui);
  char text[48];
  std::snprintf(text, sizeof text, "WEIGHTING %d%%", s.timp_weight);
  v.weighting->text(text);
  detail(ui);
  controls(ui);

  const bool have = have_reading(t);
  const bool is_live = have && live(t);
  rg_note note{};
  const char* status = t.timp_display == RG_TIMP_SHOW_MEASURING ? "Measuring" RG_ELLIPSIS
                       : t.timp_display == RG_TIMP_SHOW_FAILED  ? "No timpani note found"
                                                                : "Strike the drum";
  // The single readout gives the scale, needle, centre mark, stretch line and
  // secondary reading; its big letters stay empty, the strike note is ours.
  ui_big_note_of(ui, have ? t.strike_reading_hz : 0.0, status, !is_live, note);
  // Must come after ui_big_note_of, which fills this readout as well as note; blanking it earlier
  // would let the big letters appear over the strike note.
  ui_readout& rd = ui.readout;
  for (kit::Label* l : {rd.letter, rd.acc, rd.oct, rd.cents}) l->text("");
  rd.unit->hidden(true);
  v.ring->hidden(!have);
  const uint32_t grey = RG_COL_CAPTION;
  // Without a reading there is no note to measure from, so the markers, part values and trace are
  // emptied and the rest, which divides by or scales from the reading, is skipped.
  if (!have) {
    const bool none[3] = {false, false, false};
    const double zero[3] = {0, 0, 0};
    place_markers(ui, zero, none);
    no_side_values(v);
    ui_trace_set(ui, nullptr, 0, 0.0, nullptr);
    return;
  }
  show_note(v.strike, kStrikeNote, &note, is_live ? RG_COL_TEXT : grey, is_live ? ui_in_tune_colour(note.cents) : grey);
  ring_readout(ui);

  // Everything else is shown as cents from the note nearest the reading.
  const double target = t.strike_reading_hz * std::exp2(-note.cents / 1200.0);
  // Takes the reading's own offset back out to get the note's frequency: 111 Hz at +15.67 cents
  // gives 110 Hz. The parts and the trace then share one zero with the scale.
  const rg_timp_result& r = t.timp_reading;
  const double cents[3] = {rg_cents(r.attack_hz, target), rg_cents(t.middle_hz, target),
                           t.sustain_state == RG_TIMP_SUSTAIN_MEASURED ? rg_cents(t.sustain_late_hz, target) : 0.0};
  // The conditions here decide which cents count. The 0.0 given for an unmeasured sustain is only
  // a filler and never puts a marker at the centre, as its entry here is false.
  const bool shown[3] = {!r.attack_clipped && !r.attack_unclear && r.attack_hz > 0, t.middle_hz > 0,
                         t.sustain_state == RG_TIMP_SUSTAIN_MEASURED && t.sustain_late_hz > 0};
  place_markers(ui, cents, shown);
  side_values(ui, target, is_live);
  double curve[RG_TIMP_CURVE_POINTS];
  for (int j = 0; j < RG_TIMP_CURVE_POINTS; ++j) curve[j] = t.timp_curve[j];
  // A reading that is no longer live passes the grey, so the trace matches the greyed note and
  // values.
  ui_trace_set(ui, curve, RG_TIMP_CURVE_POINTS, target, is_live ? nullptr : &grey);
}

// The engine cleared the view on entering it: what it shows now is seen.
void ui_timpani_enter(ui_state& ui) {
  if (!ui.app) return;
  ui.timpani.seen_serial = ui.app->timp.timp_serial;
}

// Any difference in the serial counts, not just a higher one. The new serial is stored at once, so
// a caller that gets true has to rebuild: the next call returns false until the engine changes
// again.
bool ui_timpani_stale(ui_state& ui) {
  if (!ui.app || ui.app->timp.timp_serial == ui.timpani.seen_serial) return false;
  ui.timpani.seen_serial = ui.app->timp.timp_serial;
  return true;
}
