/*
 * Lets the player enter a bar's size and material, and draws where to thin it so that its three
 * tapped modes reach their targets. A click changes a setting or the stored profile, marks the
 * model stale and calls the rebuild, which models the bar, calibrates it to the tapped mode 1,
 * asks for a plan and fills the side view, curves and table. That work is skipped while neither
 * the bar nor the reading serial has changed. The plan's first round stays in the record until
 * "Round cut" works it into the profile, from which the next plan starts. The create call must
 * come first: without its panel, opening and rebuilding do nothing.
 */
#include "ui/cut_guide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/beam.h"
#include "analysis/cents.h"
#include "engine/glyphs.h"
#include "engine/notes.h"
#include "ui/makers.h"
#include "ui/screen_state.h"

namespace {

// Layout inside the 852 x 504 panel.
constexpr int kSideX = 24, kSideY = 132, kSideW = 500, kSideH = 90;
// The curves' zero line lies half way down, at 262 + 90 = 352.
constexpr int kCurveY = 262, kCurveH = 180;
// Twice the side view's 100 columns, so column c shows element 2c.
constexpr int kElements = 200;

// The bar's settings each stepper moves: the setting, its step and its name.
struct Stepper {
  const char* caption;
  // A pointer to the setting, so that one handler and one display loop serve all four steppers.
  double rg_settings::*field;
  double step;
  const char* fmt;
};
// The order is shared with kMinus, kPlus and the first four value labels: entry i must mean the
// same setting in each.
const Stepper kSteppers[4] = {
    {"LENGTH", &rg_settings::cut_length_mm, 5.0, "%.0f mm"},
    {"WIDTH", &rg_settings::cut_width_mm, 1.0, "%.0f mm"},
    {"THICKNESS", &rg_settings::cut_thickness_mm, 0.5, "%.1f mm"},
    {"MINIMUM", &rg_settings::cut_min_mm, 0.5, "%.1f mm"},
};

// One colour per mode, used alike for its curve, its nodes and its legend.
const uint32_t kCurveColour[3] = {RG_COL_RED, RG_COL_BLUE, RG_COL_GREEN};

// A signed number with the minus sign the screen shows.
void signed_text(char* out, size_t size, const char* fmt, double v) {
  // The size is formatted without its sign first, because the sign depends on what is left after
  // rounding.
  char body[16];
  std::snprintf(body, sizeof body, fmt, std::fabs(v));
  // Reads the rounded text back: −0.04 with "%.1f" becomes "0.0", which counts as zero and gets no
  // sign, where the raw value would have shown "−0.0".
  const bool zero = std::strtod(body, nullptr) == 0.0;
  std::snprintf(out, size, "%s%s", zero ? "" : (v < 0 ? RG_MINUS : "+"), body);
}

// A changed bar leaves the reading serial as it was, so without the stale mark the rebuild would
// refresh the figures at the top and keep the old plan.
void bar_changed(ui_state& ui) {
  ui.cut.stale = true;
  ui_settings_changed(ui, true);
  ui_cut_guide_rebuild(ui);
}

// The stepped value goes through rg_settings_validate before anything is redrawn, so the panel
// shows the value that stands after the check.
void step_clicked(const kit::Event& e, int index, int dir) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  rg_settings& s = ui.app->settings;
  // For THICKNESS and dir −1 this takes 0.5 mm off cut_thickness_mm.
  s.*kSteppers[index].field += dir * kSteppers[index].step;
  rg_settings_validate(&s);
  bar_changed(ui);
}
// The handlers' user datum is the ui state, so the stepper's index and direction are built into
// the function as template arguments.
template <int I, int D>
void step_cb(const kit::Event& e) {
  step_clicked(e, I, D);
}
constexpr kit::EventCb kMinus[4] = {step_cb<0, -1>, step_cb<1, -1>, step_cb<2, -1>, step_cb<3, -1>};
constexpr kit::EventCb kPlus[4] = {step_cb<0, 1>, step_cb<1, 1>, step_cb<2, 1>, step_cb<3, 1>};

void material_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  // Steps through the materials in a ring: after the last index comes 0.
  ui.app->settings.cut_material = (ui.app->settings.cut_material + 1) % rg_bar_material_count;
  bar_changed(ui);
}

// Draws the bar as it is now, with the part that the plan removes shaded. A null `after` means no
// cuts: both heights are then equal and nothing is shaded.
void show_profile(ui_cut_guide& g, const rg_bar& before, const rg_bar* after) {
  // The thickest place of the uncut profile fills the 90 px height. With 20 mm as the maximum, a
  // place cut from 20 to 18 mm gives yb = 90 and ya = 81, so 9 px are shaded.
  double tmax = 0;
  for (double t : before.thickness_mm) tmax = std::max(tmax, t);
  const int ne = static_cast<int>(before.thickness_mm.size());
  for (int c = 0; c < UI_CUT_COLUMNS; ++c) {
    const int e = std::min(ne - 1, c * ne / UI_CUT_COLUMNS);
    // The width is the distance to the next column's left edge, so neighbours meet without gaps or
    // overlaps however the division rounds. Here each comes to 5 px.
    const int x = kSideX + c * kSideW / UI_CUT_COLUMNS, w = kSideX + (c + 1) * kSideW / UI_CUT_COLUMNS - x;
    const double hb = before.thickness_mm[e], ha = after ? after->thickness_mm[e] : hb;
    const int yb = static_cast<int>(std::lround(kSideH * hb / tmax)),
              ya = static_cast<int>(std::lround(kSideH * ha / tmax));
    // Top face flat, the underside below it, where the cuts go.
    g.bar_cols[c]->pos(x, kSideY).size(w, std::max(1, ya));
    // The shaded part hangs directly below what remains, and is hidden where the cut rounds to no
    // pixels.
    g.cut_cols[c]->pos(x, kSideY + ya).size(w, std::max(0, yb - ya)).hidden(yb <= ya);
  }
}

// Works the plan's first round into the stored profile. The uniform bar here is a carrier for
// thicknesses: they are all that is kept or drawn from it, so the chosen material is not looked
// up.
void round_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  ui_cut_guide& g = ui.cut;
  if (!ui.app || g.first_round.empty()) return;
  const rg_settings& s = ui.app->settings;
  rg_bar bar;
  rg_bar_uniform(&bar, s.cut_length_mm, s.cut_width_mm, s.cut_thickness_mm, rg_bar_materials[0], kElements);
  // Starts from the rounds already cut, so that successive rounds add up.
  if (!g.profile.empty()) bar.thickness_mm = g.profile;
  for (const rg_cut& c : g.first_round) rg_bar_apply_cut(&bar, c, s.cut_min_mm);
  g.profile = bar.thickness_mm;
  // The size is kept beside the profile, as the rebuild drops the profile once any of the three
  // measures differs.
  g.profile_size[0] = s.cut_length_mm;
  g.profile_size[1] = s.cut_width_mm;
  g.profile_size[2] = s.cut_thickness_mm;
  // The reading was of the bar before these cuts: the next plan waits for
  // the next one.
  g.stale = false;
  g.seen_serial = ui.app->reading_serial;
  // Emptied after use, so that a second click finds nothing and cannot cut the same round twice.
  g.first_round.clear();
  show_profile(g, bar, nullptr);
  // The table and the mode figures described the bar before the cuts, so they are blanked until
  // the next reading.
  for (kit::Label* r : g.rows) r->text("");
  for (kit::Label* m : g.modes) m->text("");
  g.status->text("The first round is cut: tap the bar again for the next plan");
  g.round_made->disabled(true);
  g.blank->disabled(false);
}

void blank_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  // An empty profile stands for a uniform bar; the stale mark is needed because no new reading has
  // come.
  ui.cut.profile.clear();
  ui.cut.stale = true;
  ui_cut_guide_rebuild(ui);
}

void open_clicked(const kit::Event& e) { ui_cut_guide_open(ui_of(e)); }
void close_clicked(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (ui.cut.panel) ui.cut.panel->hidden(true);
}

// The modes of the reading, when it has all three.
bool reading_modes(const rg_app& app, double hz[3]) {
  // hz is filled as the modes are checked, so after a false return it may be part written and must
  // not be used.
  const rg_reading& r = app.reading;
  if (!r.multi || r.mode_count < 3) return false;
  for (int k = 0; k < 3; ++k) {
    // Written as a negated comparison so that a frequency that is not a number is refused too.
    if (r.modes[k].taps <= 0 || !(r.modes[k].hz > 0)) return false;
    hz[k] = r.modes[k].hz;
  }
  return true;
}

void show_curves(ui_cut_guide& g, const rg_bar& bar) {
  rg_bar_curves c;
  rg_bar_modes m;
  // The 101 points asked for match the size of pts below; change both together. If either call
  // fails, the curves are emptied and the nodes hidden.
  const bool ok = rg_bar_tuning_curves(bar, 101, &c) && rg_bar_solve(bar, &m);
  double cmax = 0;
  if (ok)
    for (int k = 0; k < 3; ++k)
      for (double v : c.cents[k]) cmax = std::max(cmax, std::fabs(v));
  // Flat or missing curves would leave a zero to divide by.
  if (!(cmax > 0)) cmax = 1;
  const int mid = kCurveY + kCurveH / 2;
  int used = 0;
  for (int k = 0; k < 3; ++k) {
    kit::Point pts[101];
    const size_t n = ok ? c.x_mm.size() : 0;
    for (size_t i = 0; i < n; ++i) {
      // Bar length maps to the side view's width: the middle of a 500 mm bar falls at 24 + 250 =
      // 274, so curves and side view line up.
      pts[i].x = kSideX + static_cast<int>(std::lround(kSideW * c.x_mm[i] / bar.length_mm));
      // Subtracted because y grows downwards. The largest value of all three curves lies 86 px
      // from the zero line, 4 px inside the area.
      pts[i].y = mid - static_cast<int>(std::lround((kCurveH / 2 - 4) * c.cents[k][i] / cmax));
    }
    g.curves[k]->points(pts, n);
    if (!ok) continue;
    for (double x : rg_bar_nodes(bar, m, k)) {
      // The markers are one pool filled mode after mode; `used` runs on across the modes and must
      // not pass the pool's end.
      if (used >= UI_CUT_NODES) break;
      const int px = kSideX + static_cast<int>(std::lround(kSideW * x / bar.length_mm));
      g.nodes[used++]->pos(px - 4, mid - 4).bg(kit::Color(kCurveColour[k])).hidden(false);
    }
  }
  // Markers left from an earlier, fuller drawing are put away.
  for (int i = used; i < UI_CUT_NODES; ++i) g.nodes[i]->hidden(true);
  char a[24], text[96];
  signed_text(a, sizeof a, "%.2f", cmax);
  std::snprintf(text, sizeof text, "CENTS PER 0.1 MM OFF A 5 MM STRIP  \xC2\xB1%s", a + (cmax > 0 ? 1 : 0));
  g.scale->text(text);
}

}  // namespace

void ui_cut_guide_create(ui_state& ui) {
  // Starts from an empty record, so that after an early return the null panel stops the open and
  // rebuild calls.
  ui.cut = ui_cut_guide{};
  if (!ui.display || !ui.app || !ui.strip) return;
  ui_cut_guide& g = ui.cut;
  // The strip's way in, beside the taps per reading, in Multi-tone only.
  g.open_caption = &ui_caption(*ui.strip, "CUT GUIDE", 360, 72);
  g.open_caption->hidden(true);
  g.open = &ui_button(*ui.strip, 360, 90, 130, 32, "Cut guide");
  g.open->on(kit::Ev::Clicked, open_clicked, &ui).hidden(true);

  kit::Obj& p = ui_panel(ui.display->screen(), 156, 118, 852, 504, RG_COL_PANEL, 10).border(1, RG_COL_RULE);
  p.clickable(true).hidden(true);
  g.panel = &p;
  ui_caption(p, "CUT GUIDE", 24, 18);
  ui_text(p, rg_font_tiny, RG_COL_TEXT2, 140, 19, "where to take material off the bar, from its reading");
  ui_button(p, 758, 12, 70, 32, "Close").on(kit::Ev::Clicked, close_clicked, &ui);
  for (int i = 0; i < 4; ++i) {
    const int x = 24 + 150 * i;
    ui_caption(p, kSteppers[i].caption, x, 52);
    ui_button(p, x, 70, 32, 32, RG_MINUS).on(kit::Ev::Clicked, kMinus[i], &ui);
    g.values[i] = &ui_centred(p, rg_font_label, RG_COL_TEXT, x + 32, 78, 72);
    ui_button(p, x + 104, 70, 32, 32, "+").on(kit::Ev::Clicked, kPlus[i], &ui);
  }
  ui_caption(p, "MATERIAL", 624, 52);
  kit::Button& mat = ui_button(p, 624, 70, 130, 32, "");
  mat.on(kit::Ev::Clicked, material_clicked, &ui);
  // The fifth value is the material button's own label, so the rebuild names the material on the
  // button itself.
  g.values[4] = &mat.label();

  ui_caption(p, "SIDE VIEW  \xC2\xB7  CUTS SHADED", kSideX, kSideY - 16);
  for (int c = 0; c < UI_CUT_COLUMNS; ++c) {
    g.bar_cols[c] = &ui_panel(p, kSideX, kSideY, 1, 1, 0xb08a5a, 0);
    g.cut_cols[c] = &ui_panel(p, kSideX, kSideY, 1, 1, RG_COL_ORANGE, 0);
  }
  g.scale = &ui_caption(p, "", kSideX, kCurveY - 18);
  ui_panel(p, kSideX, kCurveY + kCurveH / 2, kSideW, 1, RG_COL_RULE, 0);
  const uint32_t* colour = kCurveColour;
  for (int k = 0; k < 3; ++k) {
    g.curves[k] = &kit::line(p).line_width(2).line_color(kit::Color(colour[k]));
    // At the panel's origin, so that the points can be given in panel coordinates.
    g.curves[k]->pos(0, 0);
    char name[16];
    std::snprintf(name, sizeof name, "mode %d", k + 1);
    ui_text(p, rg_font_tiny, colour[k], kSideX + 80 * k, kCurveY + kCurveH + 6, name);
  }
  for (int i = 0; i < UI_CUT_NODES; ++i) {
    g.nodes[i] = &ui_panel(p, 0, 0, 8, 8, RG_COL_TEXT, 4);
    g.nodes[i]->hidden(true);
  }
  ui_caption(p, "MODES  TAPPED  \xC2\xB7  MODEL", 548, 116);
  for (int k = 0; k < 3; ++k) g.modes[k] = &ui_text(p, rg_font_tiny, RG_COL_TEXT, 548, 138 + 18 * k);
  ui_caption(p, "PLAN", 548, 204);
  ui_text(p, rg_font_tiny, RG_COL_TEXT2, 600, 205, "step, from the centre, depth, modes after");
  for (int r = 0; r < UI_CUT_ROWS; ++r) {
    g.rows[r] = &ui_text(p, rg_font_tiny, RG_COL_TEXT, 548, 224 + 20 * r);
    g.rows[r]->size(290, rg_font_tiny.line_height).long_mode(kit::LongMode::Dots);
  }
  g.status = &ui_text(p, rg_font_label, RG_COL_ORANGE, 24, 478);
  g.status->size(560, rg_font_label.line_height).long_mode(kit::LongMode::Dots);
  g.round_made = &ui_button(p, 598, 464, 130, 32, "Round cut");
  g.round_made->on(kit::Ev::Clicked, round_clicked, &ui);
  g.blank = &ui_button(p, 738, 464, 90, 32, "Blank");
  g.blank->on(kit::Ev::Clicked, blank_clicked, &ui);
}

void ui_cut_guide_button(ui_state& ui, bool on) {
  // Both pointers stay null when the create call returned early.
  if (ui.cut.open) ui.cut.open->hidden(!on);
  if (ui.cut.open_caption) ui.cut.open_caption->hidden(!on);
}

void ui_cut_guide_open(ui_state& ui) {
  if (!ui.cut.panel) return;
  ui.cut.stale = true;
  // The panel must be visible before the rebuild, which returns at once for a hidden one.
  ui.cut.panel->to_front().hidden(false);
  ui_cut_guide_rebuild(ui);
}

void ui_cut_guide_rebuild(ui_state& ui) {
  ui_cut_guide& g = ui.cut;
  if (!g.panel || g.panel->is_hidden() || !ui.app) return;
  const rg_app& app = *ui.app;
  const rg_settings& s = app.settings;
  char text[160];
  // The settings' figures are written before the early return below, so they follow a change even
  // when the model need not be made again.
  for (int i = 0; i < 4; ++i) {
    std::snprintf(text, sizeof text, kSteppers[i].fmt, s.*kSteppers[i].field);
    g.values[i]->text(text);
  }
  const rg_bar_material& mat = rg_bar_materials[s.cut_material % rg_bar_material_count];
  g.values[4]->text(mat.name);
  if (!g.stale && g.seen_serial == app.reading_serial) return;
  g.stale = false;
  g.seen_serial = app.reading_serial;

  rg_bar bar;
  rg_bar_uniform(&bar, s.cut_length_mm, s.cut_width_mm, s.cut_thickness_mm, mat, kElements);
  // The cuts already made hold while the bar keeps its size.
  if (g.profile.size() == bar.thickness_mm.size() && g.profile_size[0] == s.cut_length_mm &&
      g.profile_size[1] == s.cut_width_mm && g.profile_size[2] == s.cut_thickness_mm)
    bar.thickness_mm = g.profile;
  else
    g.profile.clear();
  g.first_round.clear();
  double hz[3];
  const bool have = reading_modes(app, hz);
  rg_cut_plan plan;
  const char* status = "";
  if (have) {
    int err = 0;
    // Mode 1 alone calibrates the model; modes 2 and 3 are then compared with their taps to show
    // how well it fits.
    rg_bar_calibrate(&bar, hz[0], &err);
    rg_bar_modes m;
    // A calibration error skips the solve, and is then the one reported, as m.error has not been
    // set by a solve.
    if (err || !rg_bar_solve(bar, &m)) {
      status = rg_bar_error_text(err ? err : m.error);
    } else {
      for (int k = 0; k < 3; ++k) {
        char off[24];
        signed_text(off, sizeof off, "%.1f", rg_cents(m.hz[k], hz[k]));
        std::snprintf(text, sizeof text, "%d   %.2f Hz  \xC2\xB7  %.2f Hz   %s c", k + 1, hz[k], m.hz[k], off);
        g.modes[k]->text(text);
      }
      // The Multi-tone targets: mode 1 at the locked note, or else its
      // nearest, with the stretch; modes 2 and 3 at the expected intervals
      // above it.
      rg_note n{};
      rg_app_note_for(&app, &n, hz[0]);
      const double f1 = rg_app_target_hz(&app, s.lock ? s.lock_midi : n.midi);
      rg_cut_params p;
      p.target_hz[0] = f1;
      // Semitones become a ratio: an interval of 24 gives 2^(24/12) = 4, so a 200 Hz mode 1 asks
      // for 800 Hz.
      p.target_hz[1] = f1 * std::exp2(s.expect_mode2_semis / 12.0);
      p.target_hz[2] = f1 * std::exp2(s.expect_mode3_semis / 12.0);
      p.min_thickness_mm = s.cut_min_mm;
      if (!rg_bar_plan(bar, p, &plan)) status = rg_bar_error_text(plan.error);
    }
  } else {
    status = "Tap the bar in Multi-tone: the plan needs a reading of its three modes";
    for (int k = 0; k < 3; ++k) g.modes[k]->text("");
  }
  show_profile(g, bar, plan.valid ? &plan.after : nullptr);
  show_curves(g, bar);
  const int count = plan.valid ? static_cast<int>(plan.cuts.size()) : 0;
  // Stops at the first cut of a later round, which relies on the plan listing its cuts in round
  // order.
  for (int i = 0; i < count && plan.cuts[i].round == 1; ++i) g.first_round.push_back(plan.cuts[i]);
  g.round_made->disabled(g.first_round.empty());
  g.blank->disabled(g.profile.empty());
  for (int r = 0; r < UI_CUT_ROWS; ++r) {
    if (r >= count) {
      g.rows[r]->text(r == 0 && plan.valid ? "no cut: the bar is at its targets" : "");
      continue;
    }
    // With 12 cuts, eight rows show steps and the ninth says "… and 4 more steps". Exactly nine
    // cuts fit without this line.
    if (r == UI_CUT_ROWS - 1 && count > UI_CUT_ROWS) {
      std::snprintf(text, sizeof text, "\xE2\x80\xA6 and %d more steps", count - r);
      g.rows[r]->text(text);
      continue;
    }
    const rg_cut& c = plan.cuts[r];
    char c1[24];
    signed_text(c1, sizeof c1, "%.0f", c.cents[0]);
    std::snprintf(text, sizeof text, "%d  %s%.0f mm  %.2f mm  %.1f  %.1f  %.1f Hz  %s c", r + 1,
                  c.pos_mm == 0 ? "" : "\xC2\xB1", c.pos_mm, c.depth_mm, c.hz[0], c.hz[1], c.hz[2], c1);
    g.rows[r]->text(text);
  }
  if (plan.valid && count > 0) {
    // The rows' buffer is used again, so this must follow the loop; status then points into it and
    // is shown before anything else writes there.
    std::snprintf(text, sizeof text, "%d steps in %d rounds: after each round, tap the bar again", count,
                  plan.cuts.back().round);
    status = text;
  }
  g.status->text(status);
}
