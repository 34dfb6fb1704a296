#include "ui/stretch.h"

#include <cstdio>
#include <cstring>

#include "engine/glyphs.h"
#include "ui/readout.h"
#include "ui/screen_state.h"

namespace {

constexpr int kFileNameBytes = 18;                // what the title row has room for
constexpr int kGroupNameBytes = 14;               // what the strip's file label has room for
constexpr int kMaxCents = 50;                     // an offset beyond a quarter tone is no stretch
constexpr int kRowTop = 66, kRowStep = 30;        // the first octave row's top, and the next one's below it
constexpr int kGridGap = 32;                      // from the open row's top to the grid's
constexpr int kGridRoom = 130;                    // how far the rows below an open one move down
constexpr int kCellsPerLine = 7;                  // the grid's first line; the rest go under it
constexpr int kCellStepX = 115, kCellStepY = 64;  // from one grid cell to the next, and to the next line

// The cell buttons' hold argument: the cell, and the direction in the low bit.
int hold_arg(int cell, bool plus) { return cell * 2 + (plus ? 1 : 0); }

// --- the notice ---------------------------------------------------------------

void hide_notice(ui_state& ui) {
  if (ui.stretch.notice) ui.stretch.notice->hidden(true);
}

// After an action of the open editor: the message it posted (serial: the
// message serial before it), or the one the host left when it failed.
void show_notice(ui_state& ui, int serial, bool failed) {
  ui_stretch& ed = ui.stretch;
  if (!ed.notice || !ui.app || !ed.panel->visible()) return;
  if (ui.app->message_serial == serial && !failed) return;
  ed.notice_text->text(ui.app->message);
  ed.notice->hidden(false).to_front();
}

// An action of the editor: the last notice goes, and what the action posted
// (or, when it returns false, the failure the host left) is shown.
template <class F>
void act(ui_state& ui, F action) {
  hide_notice(ui);
  const int serial = ui.app ? ui.app->message_serial : 0;
  const bool done = action();
  show_notice(ui, serial, !done);
}

void notice_clicked(const kit::Event& e) { hide_notice(ui_of(e)); }

// --- control actions ----------------------------------------------------------

void row_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  hide_notice(ui);
  ui_stretch& ed = ui.stretch;
  for (int j = 0; j < UI_STRETCH_ROWS; ++j)
    if (ed.rows[j].panel == e.target) ed.open_octave = ed.open_octave == j ? -1 : j;
  ui_stretch_rebuild(ui);
}

void cell_step(ui_state& ui, int arg) {
  ui_stretch& ed = ui.stretch;
  const int m = arg / 2, step = (arg & 1) ? 1 : -1;
  if (!ui.app || ed.open_octave < 0 || m >= ui_stretch_note_count(ed.open_octave)) return;
  hide_notice(ui);
  int8_t& cents = ui.app->stretch[ui_stretch_first_note(ed.open_octave) + m];
  int v = cents + step;
  v = v < -kMaxCents ? -kMaxCents : v > kMaxCents ? kMaxCents : v;
  if (v == cents) return;
  cents = static_cast<int8_t>(v);
  ui.app->settings.stretch_edited = 1;
  ui_settings_changed(ui, false);
  ui_stretch_rebuild(ui);
}

// Once a cell's button is let go, the settings and the working table keep
// what the hold did. The table goes last: when both fail, its failure (the
// edit is lost at a restart) is the one shown.
void cell_release(ui_state& ui) {
  if (!ui.app) return;
  act(ui, [&ui] {
    const bool kept_settings = ui_save_settings(ui) != 0;
    const bool kept_table = !ui.ops || !ui.ops->save_stretch || ui.ops->save_stretch(ui.ops->user);
    return kept_settings && kept_table;
  });
}

void off_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  act(ui, [&ui] {
    ui_stretch_switch(ui, 0);
    return true;
  });
}
void on_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  act(ui, [&ui] {
    ui_stretch_switch(ui, 1);
    return true;
  });
}

// Load and Save as: a cancelled dialog posts nothing and shows nothing.
void load_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  act(ui, [&ui] {
    if (ui.ops && ui.ops->load_stretch && ui.ops->load_stretch(ui.ops->user)) ui_settings_changed(ui, false);
    ui_stretch_rebuild(ui);
    return true;
  });
}

void save_as_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  act(ui, [&ui] {
    if (ui.ops && ui.ops->save_stretch_as) ui.ops->save_stretch_as(ui.ops->user);
    ui.views_current = false;
    ui_stretch_rebuild(ui);
    return true;
  });
}

void edit_clicked(const kit::Event& e) { ui_stretch_open(ui_of(e)); }

void done_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  hide_notice(ui);
  if (ui.stretch.panel) ui.stretch.panel->hidden(true);
}

// --- building -------------------------------------------------------------------

void create_title_row(ui_state& ui, kit::Obj& p) {
  ui_stretch& ed = ui.stretch;
  kit::label(p, "Stretch table").font(&rg_font_button).color(RG_COL_TEXT).pos(24, 18);
  ed.file_name = &kit::label(p, "").font(&rg_font_text).color(RG_COL_CAPTION).pos(168, 21);
  ed.edited = &kit::label(p, "EDITED").font(&rg_font_label).color(RG_COL_ORANGE).letter_space(2);
  ed.edited->align_to(*ed.file_name, kit::Align::OutRightMid, 10, 0).hidden(true);
  ed.sw = ui_off_on(p, 444, 14, 54);
  ed.sw.off->on(kit::Ev::Clicked, off_clicked, &ui);
  ed.sw.on->on(kit::Ev::Clicked, on_clicked, &ui);
  ui_button(p, 572, 14, 72, 32, "Load").on(kit::Ev::Clicked, load_clicked, &ui);
  ui_button(p, 652, 14, 92, 32, "Save as").on(kit::Ev::Clicked, save_as_clicked, &ui);
  ui_button(p, 752, 14, 76, 32, "Done").on(kit::Ev::Clicked, done_clicked, &ui);
  ui_panel(p, 24, 56, 804, 1, RG_COL_RULE, 0);
}

// Over the first octave row, which is the row least used (C0 … B0), and
// never over a note cell or a button of the title row.
void create_notice(ui_state& ui, kit::Obj& p) {
  ui_stretch& ed = ui.stretch;
  kit::Obj& n = ui_panel(p, 24, kRowTop, 804, 26, RG_COL_FIELD, 6).border(1, RG_COL_ORANGE);
  n.clickable(true).hidden(true).on(kit::Ev::Clicked, notice_clicked, &ui);
  ed.notice = &n;
  ed.notice_text = &kit::label(n, "")
                        .font(&rg_font_text)
                        .color(RG_COL_ORANGE)
                        .size(780, rg_font_text.line_height)
                        .long_mode(kit::LongMode::Dots)
                        .pos(11, 1);
}

void create_row(ui_state& ui, kit::Obj& p, int j) {
  ui_stretch::row& r = ui.stretch.rows[j];
  kit::Obj& row = ui_panel(p, 24, kRowTop + kRowStep * j, 804, 26, RG_COL_PANEL, 6);
  row.clickable(true).bg(RG_COL_RULE, kit::ST_PRESSED).on(kit::Ev::Clicked, row_clicked, &ui);
  r.panel = &row;
  r.arrow = &kit::label(row, RG_SYMBOL_RIGHT).font(&rg_font_symbol).color(RG_COL_TEXT2).pos(12, 6);
  char text[32];
  std::snprintf(text, sizeof text, "Octave %d", j);
  kit::label(row, text).font(&rg_font_button).color(RG_COL_TEXT).pos(36, 1);
  if (j == UI_STRETCH_ROWS - 1)
    std::snprintf(text, sizeof text, "C%d " RG_EN_DASH " C%d", j, j + 1);
  else
    std::snprintf(text, sizeof text, "C%d " RG_EN_DASH " B%d", j, j);
  kit::label(row, text).font(&rg_font_text).color(RG_COL_CAPTION).pos(150, 3);
  r.summary = &kit::label(row, "").font(&rg_font_text).width(200).pos(588, 3).text_align(kit::TextAlign::Right);
}

void create_cell(ui_state& ui, kit::Obj& grid, int m) {
  ui_stretch::cell& c = ui.stretch.cells[m];
  const bool first_line = m < kCellsPerLine;
  const int x = kCellStepX * (first_line ? m : m - kCellsPerLine), y = first_line ? 0 : kCellStepY;
  kit::Obj& cell = ui_panel(grid, x, y, 109, 58, RG_COL_FIELD, 7);
  c.panel = &cell;
  c.name = &kit::label(cell, "").font(&rg_font_text).color(RG_COL_TEXT).width(109).pos(0, 3);
  c.name->text_align(kit::TextAlign::Center);
  kit::Button& minus = ui_button(cell, 3, 26, 29, 28, RG_MINUS);
  ui_hold(minus, ui_hold_record(ui, cell_step, cell_release, hold_arg(m, false)));
  c.value = &kit::label(cell, "0")
                 .font(&rg_font_button)
                 .size(45, rg_font_button.line_height)
                 .long_mode(kit::LongMode::Clip)
                 .pos(32, 28)
                 .text_align(kit::TextAlign::Center);
  kit::Button& plus = ui_button(cell, 77, 26, 29, 28, "+");
  ui_hold(plus, ui_hold_record(ui, cell_step, cell_release, hold_arg(m, true)));
}

// --- the rebuild's parts ---------------------------------------------------------------

void title_row(ui_state& ui) {
  ui_stretch& ed = ui.stretch;
  const rg_settings& s = ui.app->settings;
  ed.sw.off->checked(s.stretch_on == 0);
  ed.sw.on->checked(s.stretch_on == 1);
  const bool named = s.stretch_file[0] != 0;
  if (named) {
    char name[48];
    ui_short_file_name(name, sizeof name, s.stretch_file, kFileNameBytes);
    ed.file_name->text(name).color(RG_COL_TEXT);
  } else {
    ed.file_name->text("Not saved to a file").color(RG_COL_CAPTION);
  }
  ed.edited->hidden(!(named && s.stretch_edited));
}

void open_cells(ui_state& ui) {
  ui_stretch& ed = ui.stretch;
  const int o = ed.open_octave;
  // With every row closed layout_rows hides the grid, so the cells may keep their old texts.
  if (o < 0) return;
  const int first = ui_stretch_first_note(o), count = ui_stretch_note_count(o);
  for (int m = 0; m < UI_STRETCH_CELLS; ++m) {
    ui_stretch::cell& c = ed.cells[m];
    c.panel->hidden(m >= count);
    if (m >= count) continue;
    char text[24];
    ui_midi_name(text, sizeof text, first + m);
    c.name->text(text);
    const int cents = ui.app->stretch[first + m];
    ui_whole_cents_text(text, sizeof text, cents);
    c.value->text(text).color(cents ? RG_COL_ORANGE : RG_COL_CAPTION);
  }
}

void layout_rows(ui_state& ui) {
  ui_stretch& ed = ui.stretch;
  const int o = ed.open_octave;
  for (int j = 0; j < UI_STRETCH_ROWS; ++j) {
    ui_stretch::row& r = ed.rows[j];
    const bool open = j == o;
    r.panel->y(kRowTop + kRowStep * j + (o >= 0 && o < j ? kGridRoom : 0));
    r.panel->bg(open ? RG_COL_FIELD : RG_COL_PANEL);
    r.arrow->text(open ? RG_SYMBOL_DOWN : RG_SYMBOL_RIGHT);
    char text[48];
    const uint32_t colour = ui_stretch_summary(text, sizeof text, ui.app->stretch, j);
    r.summary->text(text).color(colour);
  }
  ed.grid->hidden(o < 0);
  if (o >= 0) ed.grid->y(ed.rows[o].panel->y() + kGridGap);
}

}  // namespace

void ui_stretch_create(ui_state& ui) {
  ui.stretch = ui_stretch{};
  if (!ui.display || !ui.app) return;
  ui_stretch& ed = ui.stretch;
  kit::Obj& p = ui_panel(ui.display->screen(), 156, 118, 852, 504, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
  p.clickable(true).hidden(true);  // it takes the clicks meant for the views under it
  ed.panel = &p;
  create_title_row(ui, p);
  for (int j = 0; j < UI_STRETCH_ROWS; ++j) create_row(ui, p, j);
  ed.grid = &ui_panel(p, 24, 0, 804, 122, RG_COL_PANEL, 0);
  for (int m = 0; m < UI_STRETCH_CELLS; ++m) create_cell(ui, *ed.grid, m);
  // The cells' numbers are bare: the last place of the second line, which
  // no octave fills, says what they count.
  kit::label(*ed.grid, "OFFSETS\nIN CENTS")
      .font(&rg_font_label)
      .color(RG_COL_CAPTION)
      .letter_space(1)
      .line_space(2)
      .width(109)
      .pos(kCellStepX * (kCellsPerLine - 1), kCellStepY + 12)
      .text_align(kit::TextAlign::Center);
  create_notice(ui, p);
  ui_stretch_rebuild(ui);
}

void ui_stretch_open(ui_state& ui) {
  ui_stretch& ed = ui.stretch;
  if (!ed.panel) return;
  hide_notice(ui);
  ed.open_octave = -1;
  ui_stretch_rebuild(ui);
  ed.panel->to_front().hidden(false);
}

void ui_stretch_show(ui_state& ui, int octave) {
  // Opening resets open_octave to −1, so the wanted octave can be set only afterwards and needs a
  // second rebuild.
  ui_stretch_open(ui);
  ui.stretch.open_octave = octave >= 0 && octave < UI_STRETCH_ROWS ? octave : -1;
  ui_stretch_rebuild(ui);
}

void ui_stretch_rebuild(ui_state& ui) {
  // Callers need not check whether the editor exists. It is repainted while hidden too, for
  // instance after a click on the strip's switch.
  if (!ui.stretch.panel || !ui.app) return;
  title_row(ui);
  layout_rows(ui);
  open_cells(ui);
}

// The result is both a MIDI note and an index into the table: octave 4 gives 12 + 48 = 60. The
// octave is not checked here; ui_stretch_note_count does that by returning 0 outside the rows.
int ui_stretch_first_note(int octave) { return RG_STRETCH_LO + 12 * octave; }

int ui_stretch_note_count(int octave) {
  if (octave < 0 || octave >= UI_STRETCH_ROWS) return 0;
  return octave == UI_STRETCH_ROWS - 1 ? UI_STRETCH_CELLS : 12;
}

uint32_t ui_stretch_summary(char* out, size_t size, const int8_t* table, int octave) {
  if (!out || size == 0) return RG_COL_CAPTION;
  out[0] = 0;
  const int first = ui_stretch_first_note(octave), count = ui_stretch_note_count(octave);
  if (!table || count == 0) return RG_COL_CAPTION;
  int lo = table[first], hi = table[first];
  for (int m = 1; m < count; ++m) {
    const int v = table[first + m];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  char a[16], b[16];
  ui_whole_cents_text(a, sizeof a, lo);
  ui_whole_cents_text(b, sizeof b, hi);
  if (lo == 0 && hi == 0) {
    std::snprintf(out, size, "all 0 c");
    return RG_COL_CAPTION;
  }
  if (lo == hi)
    std::snprintf(out, size, "all %s c", a);
  else
    std::snprintf(out, size, "%s to %s c", a, b);
  return RG_COL_TEXT;
}

void ui_stretch_group_create(ui_state& ui, ui_stretch_group& g) {
  g = ui_stretch_group{};
  if (!ui.strip) return;
  kit::Obj& group = kit::obj(*ui.strip).pos(0, 0).size(850, 130).clickable(false).scrollable(false);
  g.group = &group;
  ui_caption(group, "STRETCH", 646, 72);
  g.file = &kit::label(group, "").font(&rg_font_label).color(RG_COL_TEXT2).pos(728, 72);
  g.file->size(100, rg_font_label.line_height).long_mode(kit::LongMode::Dots);
  g.pair = ui_off_on(group, 646, 90, 50);
  g.pair.off->on(kit::Ev::Clicked, off_clicked, &ui);
  g.pair.on->on(kit::Ev::Clicked, on_clicked, &ui);
  ui_button(group, 758, 90, 70, 32, "Edit").on(kit::Ev::Clicked, edit_clicked, &ui);
}

void ui_stretch_group_refresh(ui_state& ui, const ui_stretch_group& g) {
  if (!g.group || !ui.app) return;
  const rg_settings& s = ui.app->settings;
  g.pair.off->checked(s.stretch_on == 0);
  g.pair.on->checked(s.stretch_on == 1);
  char text[48];
  ui_short_file_name(text, sizeof text, s.stretch_file, kGroupNameBytes);
  g.file->text(text).color(s.stretch_edited ? RG_COL_ORANGE : RG_COL_TEXT2);
}

void ui_stretch_switch(ui_state& ui, int on) {
  if (!ui.app) return;
  // Any non-zero value becomes 1, so the comparison with the stored setting and the checked
  // states, which test for 0 and 1, hold.
  on = on ? 1 : 0;
  rg_settings& s = ui.app->settings;
  if (s.stretch_on == on) return;  // clicking the checked side changes nothing
  s.stretch_on = on;
  rg_app_message(ui.app, on ? "Stretch table on" : "Stretch table off");
  ui_settings_changed(ui, true);
  ui_stretch_rebuild(ui);
}

void ui_short_file_name(char* out, size_t size, const char* path, int limit) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!path) return;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  size_t n = std::strlen(name);
  // At least five bytes are required, so a file called just ".csv" keeps its name. Mixed case such
  // as ".Csv" is not removed.
  if (n >= 5 && (std::strcmp(name + n - 4, ".csv") == 0 || std::strcmp(name + n - 4, ".CSV") == 0)) n -= 4;
  // Keeps limit − 1 from going negative, which as a size_t would be a huge cut.
  if (limit < 1) limit = 1;
  if (n <= size_t(limit)) {
    std::snprintf(out, size, "%.*s", int(n), name);
    return;
  }
  // The first limit − 1 bytes, moved back to the start of a character.
  size_t cut = size_t(limit - 1);
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  // With a limit of 14, a 20-letter name gives 13 letters and the ellipsis, which counts as one
  // although it takes more bytes. With a limit of 1 only the ellipsis is left.
  std::snprintf(out, size, "%.*s" RG_ELLIPSIS, int(cut), name);
}
