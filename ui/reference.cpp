/*
 * Control runs in a loop through the settings and the tone flags: a button handler changes one of
 * them, and the next rebuild reads them all again and rewrites the labels and checked states, so
 * no handler touches a label itself. Note, octave and timbre choices go through one shared step
 * that may strike the tone and then reports the settings as changed. Play and hold go straight to
 * the engine and only mark the views stale. Creation must come before showing and rebuilding,
 * which do nothing while the panel pointer is null.
 */
#include "ui/reference.h"

#include <cstdio>
#include <cstring>

#include "engine/glyphs.h"
#include "engine/notes.h"
#include "engine/tone.h"
#include "ui/makers.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

constexpr int kOctLo = 1, kOctHi = 9;  // the octaves the settings hold

// Indexed by semitones above C, so 9 is A. The first byte is the letter and the rest, if there is
// one, the sharp sign; big_note and detail rely on this to split a name.
constexpr const char* kNoteNames[UI_NOTES] = {"C", "C" RG_SHARP, "D", "D" RG_SHARP, "E", "F", "F" RG_SHARP,
                                              "G", "G" RG_SHARP, "A", "A" RG_SHARP, "B"};
// This table and the two after it share one index, the ref_tone setting, so a timbre must hold the
// same place in all three.
constexpr const char* kTimbreNames[UI_TIMBRES] = {"Sine", "Soft", "Bright", "Struck"};
constexpr const char* kTimbreCaps[UI_TIMBRES] = {"SINE", "SOFT", "BRIGHT", "STRUCK"};
constexpr const char* kTimbreWords[UI_TIMBRES] = {
    "Pure: the classic reference. Best for hearing beats.", "Gentle harmonics: clear on small speakers.",
    "Rich harmonics: cuts through workshop noise.", "A struck bar, 1 : 4 : 10, again every 1.5 s."};
constexpr const char* kHowTo =
    "Play starts and stops the tone; Hold to play sounds only while held. With STRETCH on, each note plays at "
    "its stretched target.";

// Counts bytes, not characters: a natural is one byte, and the sharp sign adds at least one more.
bool is_sharp(int note) { return std::strlen(kNoteNames[note]) > 1; }

// A stored note outside 0 to 11 is shown as A, and a stored timbre outside its table as the first
// one. Both guard the table lookups of a rebuild; the setting itself is left as it was.
int note_of(const rg_settings& s) { return s.ref_note >= 0 && s.ref_note < UI_NOTES ? s.ref_note : 9; }
int timbre_of(const rg_settings& s) { return s.ref_tone >= 0 && s.ref_tone < UI_TIMBRES ? s.ref_tone : 0; }

// --- control actions ------------------------------------------------------------

// A changed note, octave or timbre: a struck tone is struck again at once
// (a new timbre always is), and the choice is kept.
void chose(ui_state& ui, bool strike) {
  if (strike) rg_app_tone_strike(ui.app);
  ui_settings_changed(ui, true);
}

// A step past either end returns before anything changes, so at octave 9 a press on + neither
// strikes the tone again nor saves.
void octave_step(const kit::Event& e, int step) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  rg_settings& s = ui.app->settings;
  const int oct = s.ref_oct + step;
  if (oct < kOctLo || oct > kOctHi) return;
  s.ref_oct = oct;
  // Only the struck timbre is struck again here; for the others the new pitch is just a changed
  // setting.
  chose(ui, s.ref_tone == RG_TONE_STRUCK);
}
void octave_plus(const kit::Event& e) { octave_step(e, 1); }
void octave_minus(const kit::Event& e) { octave_step(e, -1); }

void note_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  rg_settings& s = ui.app->settings;
  // The twelve buttons share this handler, so the note is found by comparing the event's target
  // with the stored pointers. The index is the semitone, as in kNoteNames.
  for (int k = 0; k < UI_NOTES; ++k)
    if (e.target == ui.reference.notes[k]) s.ref_note = k;
  chose(ui, s.ref_tone == RG_TONE_STRUCK);
}

void timbre_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  for (int j = 0; j < UI_TIMBRES; ++j)
    if (e.target == ui.reference.timbres[j]) ui.app->settings.ref_tone = j;
  chose(ui, true);
}

// Play latches; the settings are not saved, since playing is no setting.
void play_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  // Toggles the latched flag only. The hold flag is separate, and the header reads PLAYING while
  // either is set.
  rg_app_tone_play(ui.app, !ui.app->tone.on);
  ui.views_current = false;
}

void hold_pressed(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  rg_app_tone_hold(ui.app, 1);
  ui.views_current = false;
}

// Released, or the press taken away: the tone fades out.
void hold_released(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  rg_app_tone_hold(ui.app, 0);
  ui.views_current = false;
}

// --- building ---------------------------------------------------------------------

void create_panel(ui_state& ui) {
  ui_reference& r = ui.reference;
  kit::Obj& p = ui_panel(*ui.reading_panel, 1, 44, 612, 314, RG_COL_PANEL, 0).overflow(true);
  r.panel = &p;
  // These x places are those for a letter of no width; big_note moves the sharp and the octave
  // right by the measured width.
  r.letter = &kit::label(p, "").font(&rg_font_note).color(RG_COL_TEXT).pos(28, 2);
  r.sharp = &kit::label(p, "").font(&rg_font_acc).color(RG_COL_TEXT).pos(32, 16);
  r.octave = &kit::label(p, "").font(&rg_font_oct).color(RG_COL_TEXT2).pos(36, 88);
  r.freq = &kit::label(p, "").font(&rg_font_value).color(RG_COL_TEXT).pos(30, 176);
  r.standard = &kit::label(p, "").font(&rg_font_label).color(RG_COL_CAPTION).letter_space(1).pos(30, 212);

  ui_caption(p, "OCTAVE", 324, 0);
  r.oct_plus = &ui_button(p, 322, 20, 66, 40, "+");
  r.oct_plus->on(kit::Ev::Clicked, octave_plus, &ui);
  r.oct_value = &kit::label(p, "").font(&rg_font_mcents).color(RG_COL_TEXT).width(66).pos(322, 70);
  r.oct_value->text_align(kit::TextAlign::Center);
  r.oct_minus = &ui_button(p, 322, 128, 66, 40, RG_MINUS);
  r.oct_minus->on(kit::Ev::Clicked, octave_minus, &ui);

  ui_caption(p, "PLAY", 416, 0);
  r.play = &ui_button(p, 414, 20, 178, 64, "Play");
  r.play->bg(RG_COL_GREEN_FILL, kit::ST_CHECKED).border_color(RG_COL_GREEN, kit::ST_CHECKED);
  r.play->on(kit::Ev::Clicked, play_clicked, &ui);
  r.hold = &ui_button(p, 414, 96, 178, 72, "Hold to play");
  r.hold->bg(RG_COL_GREEN_FILL, kit::ST_PRESSED).border_color(RG_COL_GREEN, kit::ST_PRESSED);
  // PressLost must end the hold as Released does: a press that is taken away would otherwise leave
  // the hold flag set and the tone sounding.
  r.hold->on(kit::Ev::Pressed, hold_pressed, &ui)
      .on(kit::Ev::Released, hold_released, &ui)
      .on(kit::Ev::PressLost, hold_released, &ui);

  r.stretch_status = &ui_caption(p, "", 324, 182);
  ui_caption(p, "EQUAL TEMPERED", 324, 206);
  r.with_caption = &ui_caption(p, "WITH STRETCH", 324, 228);
  // Right-aligned in 120 px from x 472, both frequencies end at 592, the right edge of the play
  // buttons (414 + 178).
  r.et_value = &kit::label(p, "").font(&rg_font_text).color(RG_COL_TEXT2).width(120).pos(472, 202);
  r.et_value->text_align(kit::TextAlign::Right);
  r.with_value = &kit::label(p, "").font(&rg_font_text).color(RG_COL_TEXT).width(120).pos(472, 224);
  r.with_value->text_align(kit::TextAlign::Right);

  ui_caption(p, "NOTE", 26, 234);
  for (int k = 0; k < UI_NOTES; ++k) {
    // Keys 44 px wide every 48 px leave gaps of 4; the last starts at 550 and ends at 594, inside
    // the 612 px panel.
    kit::Button& b = ui_button(p, 22 + 48 * k, 256, 44, 44, kNoteNames[k]);
    if (is_sharp(k)) b.label().color(RG_COL_TEXT2);
    b.on(kit::Ev::Clicked, note_clicked, &ui);
    r.notes[k] = &b;
  }
}

void create_side(ui_state& ui) {
  ui_reference& r = ui.reference;
  kit::Obj& side = ui_panel(*ui.side_panel, 1, 44, 220, 314, RG_COL_PANEL, 0);
  r.side = &side;
  for (int j = 0; j < UI_TIMBRES; ++j) {
    r.timbres[j] = &ui_button(side, 17, 2 + 77 * j, 188, 36, kTimbreNames[j]);
    r.timbres[j]->on(kit::Ev::Clicked, timbre_clicked, &ui);
    r.descriptions[j] = &kit::label(side, kTimbreWords[j]).font(&rg_font_label).color(RG_COL_CAPTION).width(188);
    r.descriptions[j]->pos(19, 42 + 77 * j);
  }
}

void create_cover(ui_state& ui) {
  ui_reference& r = ui.reference;
  r.cover = &ui_panel(*ui.strip, 1, 64, 630, 67, RG_COL_PANEL, 0);
  kit::label(*r.cover, kHowTo).font(&rg_font_text).color(RG_COL_TEXT2).width(590).pos(23, 10);
}

// --- rebuild pieces ---------------------------------------------------------------

// "PLAYING" while a tone is asked for; the timbre at the top right.
void header(ui_state& ui, bool playing, int timbre) {
  if (playing)
    ui_header_caption(ui, "PLAYING", false, RG_COL_RULE, RG_COL_GREEN);
  else
    ui_header_caption(ui, "REFERENCE TONE", false, RG_COL_RULE);
  char text[32];
  std::snprintf(text, sizeof text, "%s TONE", kTimbreCaps[timbre]);
  ui_header_mode(ui, text, RG_COL_CAPTION, false);
}

// The big note: letter, sharp and octave placed by the letter's width.
void big_note(ui_reference& r, int note, int oct) {
  const char letter[2] = {kNoteNames[note][0], 0};
  // Measured in the note font, the same the letter is drawn in. With a width of 60 the sharp goes
  // to x 92 and the octave to 96, the octave 10 px lower when a sharp stands above it.
  const int w = kit::text_width(rg_font_note, letter);
  const bool sharp = is_sharp(note);
  r.letter->text(letter);
  r.sharp->text(sharp ? RG_SHARP : "").pos(w + 32, 16);
  char text[16];
  std::snprintf(text, sizeof text, "%d", oct);
  r.octave->text(text).pos(w + 36, sharp ? 98 : 88);
}

// The frequency, the standard it stands on and the stretch status and table.
void frequencies(ui_state& ui, int stretch) {
  ui_reference& r = ui.reference;
  const rg_settings& s = ui.app->settings;
  const double hz = rg_app_ref_hz(ui.app);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f Hz", hz);
  r.freq->text(text);
  // STRETCHED needs both the switch on and a stretch other than 0 for this note. With the switch
  // on and 0 cents this line says EQUAL TEMPERAMENT, while the status below still says STRETCH ON.
  std::snprintf(text, sizeof text, "A4 = %.1f HZ  " RG_MIDDLE_DOT "  %s", s.a4_hz,
                s.stretch_on && stretch != 0 ? "STRETCHED" : "EQUAL TEMPERAMENT");
  r.standard->text(text);
  if (!s.stretch_on)
    std::snprintf(text, sizeof text, "STRETCH OFF");
  else if (stretch == 0)
    std::snprintf(text, sizeof text, "STRETCH ON  " RG_MIDDLE_DOT "  0 CENTS");
  else
    std::snprintf(text, sizeof text, "STRETCH ON  " RG_MIDDLE_DOT "  %s%d CENTS", stretch < 0 ? RG_MINUS : "+",
                  stretch < 0 ? -stretch : stretch);
  r.stretch_status->text(text).color(s.stretch_on ? RG_COL_GREEN : RG_COL_RED);
  std::snprintf(text, sizeof text, "%.2f Hz", rg_app_ref_et_hz(ui.app));
  r.et_value->text(text);
  // Readable either way: with the stretch off the dash under it says it does not apply.
  r.with_caption->color(RG_COL_CAPTION);
  if (s.stretch_on) {
    std::snprintf(text, sizeof text, "%.2f Hz", hz);
    r.with_value->text(text).color(RG_COL_TEXT);
  } else {
    r.with_value->text(RG_EN_DASH).color(RG_COL_CAPTION);
  }
}

void buttons(ui_reference& r, const rg_app& app, int note, int oct, int timbre) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", oct);
  r.oct_value->text(text);
  for (int k = 0; k < UI_NOTES; ++k) r.notes[k]->checked(k == note);
  // Follows the latched flag alone: while the tone is only held, the button stays unchecked and
  // still reads Play.
  r.play->checked(app.tone.on != 0).text(app.tone.on ? "Stop" : "Play");
  for (int j = 0; j < UI_TIMBRES; ++j) {
    r.timbres[j]->checked(j == timbre);
    r.descriptions[j]->color(j == timbre ? RG_COL_TEXT : RG_COL_CAPTION);
  }
}

void detail(ui_state& ui, int note, int oct, int timbre) {
  if (!ui.detail_line) return;
  const rg_app& app = *ui.app;
  const char letter[2] = {kNoteNames[note][0], 0};
  // The latch wins over the hold, so with both set the line says playing.
  const char* state = app.tone.on ? "playing" : app.tone.hold ? "playing (held)" : "stopped";
  char text[160];
  std::snprintf(text, sizeof text, "%s%s%d  " RG_MIDDLE_DOT "  %.2f Hz  " RG_MIDDLE_DOT "  %s  " RG_MIDDLE_DOT "  %s",
                letter, is_sharp(note) ? RG_SHARP : "", oct, rg_app_ref_hz(ui.app), kTimbreNames[timbre], state);
  ui.detail_line->text(text);
}

}  // namespace

void ui_reference_create(ui_state& ui) {
  // The record is cleared before the check, so when a container is absent the panel stays null and
  // the later calls return early. The stretch group has to exist before the final call, which
  // hides it.
  ui.reference = ui_reference{};
  if (!ui.app || !ui.reading_panel || !ui.side_panel || !ui.strip) return;
  create_panel(ui);
  create_side(ui);
  create_cover(ui);
  ui_stretch_group_create(ui, ui.reference.stretch);
  ui_reference_show(ui, false);
}

void ui_reference_show(ui_state& ui, bool on) {
  ui_reference& r = ui.reference;
  if (!r.panel) return;
  // The clear button belongs to the frame, so its visibility runs opposite to this view's and it
  // comes back when the view is hidden. The caption and the detail line's place are set only on
  // showing and are not put back.
  for (kit::Obj* o : {r.panel, r.side, r.cover, r.stretch.group}) o->hidden(!on);
  // Nothing is collected here, so there is nothing to clear.
  if (ui.side_clear) ui.side_clear->hidden(on);
  if (!on) return;
  if (ui.side_caption) ui.side_caption->text("TONE");
  // From x 112, a width of 716 ends at 828, the same right edge the resonator view uses.
  if (ui.detail_line) ui.detail_line->x(112).width(716);
}

void ui_reference_rebuild(ui_state& ui) {
  ui_reference& r = ui.reference;
  if (!r.panel || !ui.app) return;
  const rg_app& app = *ui.app;
  const rg_settings& s = app.settings;
  const int note = note_of(s), oct = s.ref_oct, timbre = timbre_of(s);
  header(ui, app.tone.on || app.tone.hold, timbre);
  big_note(r, note, oct);
  frequencies(ui, rg_app_stretch_of(ui.app, rg_app_ref_midi(ui.app)));
  buttons(r, app, note, oct, timbre);
  ui_stretch_group_refresh(ui, r.stretch);
  detail(ui, note, oct, timbre);
}
