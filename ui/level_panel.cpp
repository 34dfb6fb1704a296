#include "ui/level_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/glyphs.h"
#include "engine/tone.h"
#include "ui/makers.h"
#include "ui/screen_state.h"

namespace {

constexpr int kMeterH = 330;             // the meter well's height: 0 … −80 dB
constexpr int kWellY = 44;               // the well's top in the panel
constexpr float kMeterFloorDb = -80.f;   // the bottom of the meter
constexpr float kHiddenBelowDb = -79.f;  // peak lines this low would sit on the floor: hidden
constexpr float kSilentDb = -120.f;      // no level at all
constexpr float kNothingShownDb = 1.f;   // above any level: the maximum peak is drawn at the next pass
constexpr uint32_t kPeakHoldMs = 1200;   // the peak hold stays this long before it falls
constexpr float kPeakFallDb = 0.6f;      // and then falls this much every pass
constexpr float kOutputHotDb = -1.f;     // the output meter turns orange within a decibel of full scale
constexpr double kVolumeRangeDb = 40.0;  // the volume slider's 0 … 100 spans −40 … 0 dB
constexpr uint32_t kGainPollMs = 250;    // the device's gain is read again this often
constexpr double kShownZeroDb = 0.05;    // smaller levels round to "0.0" at one decimal
// The meter's value tags stay this far apart and between these rows.
constexpr int kTagGap = 34, kTagTop = 32, kTagBottom = 348;
// Screen rows of the meter: a press between these moves the threshold.
constexpr int kDragTop = 154, kDragBottom = 500, kMeterTop = 162;

// What the gain slider stands for (ui_state::gain_state): the host's answer
// (none, a gain, a gain in known dB), the output volume, or not known yet.
constexpr int kGainNone = 0, kGainKnown = 1, kGainKnownDb = 2, kGainOutput = 3, kGainUnknown = -1;

// The meter's scale: labels every 20 dB, right-aligned between the ticks
// and the panel's inner edge (x 102 … 125), and short ticks between them.
constexpr int kMinorTick = 3;
constexpr int kLabelX = 102, kLabelW = 24;

void scale_label(kit::Obj& p, const char* text, int y) {
  kit::label(p, text)
      .font(&rg_font_label)
      .color(RG_COL_CAPTION)
      .width(kLabelW)
      .text_align(kit::TextAlign::Right)
      .pos(kLabelX, y);
}

bool in_reference(const ui_state& ui) { return ui.app->settings.view == RG_VIEW_REFERENCE; }

// The engine keeps the threshold within −80 … −3 dB; the drag stays inside
// that range too, so the line never shows a value the detector does not use.
constexpr float kThresholdMaxDb = -3.f;

void threshold_from(ui_state& ui, int screen_y) {
  float e = std::min(1.f, std::max(0.f, float(screen_y - kMeterTop) / float(kMeterH)));
  float db = std::floor(e * kMeterFloorDb * 2.f + 0.5f) * 0.5f;
  db = std::min(db, kThresholdMaxDb);
  if (db != ui.app->settings.threshold_db) {
    ui.app->settings.threshold_db = db;
    ui_settings_changed(ui, false);
  }
}

void on_panel_pressed(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  ui.threshold_drag = !in_reference(ui) && e.point.y >= kDragTop && e.point.y <= kDragBottom;
}

void on_panel_pressing(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app || !ui.threshold_drag) return;
  threshold_from(ui, e.point.y);
}

// Release, and a press taken away: the drag ends and the threshold is kept.
void on_panel_released(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app || !ui.threshold_drag) return;
  ui.threshold_drag = false;
  ui_settings_changed(ui, true);
}

void on_clear_peak(const kit::Event& e) { ui_of(e).max_peak_db = kSilentDb; }

void on_gain_changed(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app) return;
  int v = static_cast<kit::Slider*>(e.target)->value();
  if (in_reference(ui)) {
    ui.app->settings.out_volume = v;
  } else {
    if (ui.ops && ui.ops->input_gain_set) ui.ops->input_gain_set(ui.ops->user, float(v) / 100.f);
    ui.gain_polled = false;
  }
}

void on_gain_released(const kit::Event& e) {
  ui_state& ui = ui_of(e);
  if (!ui.app || !in_reference(ui)) return;
  ui_settings_changed(ui, true);
}

// A 50 × 32 tag whose labels sit at its right edge.
kit::Obj& tag(kit::Obj& panel, kit::Label*& value, const char* name, int name_y, uint32_t value_colour, int value_y) {
  kit::Obj& t = kit::obj(panel).pos(5, 32).size(50, 32).clickable(false).scrollable(false).overflow(true);
  kit::label(t, name).font(&rg_font_tiny).color(RG_COL_CAPTION).letter_space(1).align(kit::Align::TopRight, 0, name_y);
  value = &kit::label(t, "").font(&rg_font_label).color(value_colour).align(kit::Align::TopRight, 0, value_y);
  return t;
}

// The slider as the output volume (Reference tones), its value in dB under it.
void volume_update(ui_state& ui, bool due) {
  kit::Slider& sl = *ui.gain_slider;
  if (ui.gain_state != kGainOutput) {
    ui.gain_state = kGainOutput;
    sl.disabled(false);
    due = true;
  }
  if (!due) return;
  ui.gain_polled = true;
  ui.gain_poll_tick = ui.display->now();
  if (!sl.dragging()) sl.value(ui.app->settings.out_volume);
  int v = sl.value();
  char text[32];
  std::snprintf(text, sizeof text, "%d", v);
  ui.gain_value->text(text).color(RG_COL_TEXT);
  if (v <= 0)
    std::snprintf(text, sizeof text, "silent");
  else if (v >= 100)
    std::snprintf(text, sizeof text, "0.0 dB");
  else
    std::snprintf(text, sizeof text, RG_MINUS "%.1f dB", (1.0 - v / 100.0) * kVolumeRangeDb);
  ui.gain_note->text(text);
}

// The slider as the input device's gain, polled from the host; its level in
// dB under it where the host knows it.
void input_gain_update(ui_state& ui, bool due) {
  kit::Slider& sl = *ui.gain_slider;
  if (ui.gain_state == kGainOutput) {
    ui.gain_state = kGainUnknown;
    ui.gain_polled = false;
    due = true;
  }
  if (!due) return;
  ui.gain_polled = true;
  ui.gain_poll_tick = ui.display->now();
  float gain = 0.f, db = 0.f;
  int r = ui.ops && ui.ops->input_gain_get ? ui.ops->input_gain_get(ui.ops->user, &gain, &db) : kGainNone;
  if (r != kGainKnown && r != kGainKnownDb) r = kGainNone;
  if (r != ui.gain_state) {
    ui.gain_state = r;
    sl.disabled(r == kGainNone);
  }
  if (r == kGainNone) {
    sl.value(0);
    ui.gain_value->text(RG_EN_DASH).color(RG_COL_CAPTION);
    ui.gain_note->text("set on the device");
    return;
  }
  if (!sl.dragging() && std::isfinite(gain)) sl.value(int(std::lround(std::clamp(gain, 0.f, 1.f) * 100.f)));
  char text[32];
  std::snprintf(text, sizeof text, "%d", sl.value());
  ui.gain_value->text(text).color(RG_COL_TEXT);
  text[0] = '\0';
  if (r == kGainKnownDb && std::isfinite(db)) {
    if (db < -float(kShownZeroDb))
      std::snprintf(text, sizeof text, RG_MINUS "%.1f dB", double(-db));
    else
      std::snprintf(text, sizeof text, "+%.1f dB", double(std::max(0.f, db)));
  }
  ui.gain_note->text(text);
}

void gain_update(ui_state& ui) {
  const bool due = !ui.gain_polled || uint32_t(ui.display->now() - ui.gain_poll_tick) >= kGainPollMs;
  if (in_reference(ui))
    volume_update(ui, due);
  else
    input_gain_update(ui, due);
}

// The level bar and the peak hold over it.
void meter_update(ui_state& ui, float level) {
  const uint32_t now = ui.display->now();
  if (level > ui.level_peak_db) {
    ui.level_peak_db = level;
    ui.level_peak_tick = now;
  } else if (uint32_t(now - ui.level_peak_tick) > kPeakHoldMs) {
    // Falls every pass; the floor only keeps the number bounded, far below what is shown.
    ui.level_peak_db = std::max(kSilentDb, ui.level_peak_db - kPeakFallDb);
  }
  const bool loud = in_reference(ui) ? level > kOutputHotDb : level >= ui.app->settings.threshold_db;
  const uint32_t colour = loud ? RG_COL_ORANGE : in_reference(ui) ? RG_COL_GREEN : RG_COL_LEVEL;
  int lp = ui_meter_pos(level);
  ui.level_bar->y(lp).height(kMeterH - lp).bg(colour);
  ui.peak_hold_line->y(std::min(ui_meter_pos(ui.level_peak_db), kMeterH - 2)).hidden(ui.level_peak_db < kHiddenBelowDb);
}

// The maximum-peak line and the PEAK tag's value, redrawn when it changed.
void max_peak_update(ui_state& ui, float level) {
  if (level > ui.max_peak_db) ui.max_peak_db = level;
  if (ui.max_peak_db == ui.shown_max_peak_db && !std::isnan(ui.max_peak_db) && !std::isnan(ui.shown_max_peak_db))
    return;
  ui.shown_max_peak_db = ui.max_peak_db;
  if (!(ui.max_peak_db >= kHiddenBelowDb)) {
    ui.max_peak_line->hidden(true);
    ui.peak_tag->hidden(true);
    return;
  }
  int mp = ui_meter_pos(ui.max_peak_db);
  ui.max_peak_line->y(mp < kMeterH - 2 ? kWellY + mp : kWellY + kMeterH - 2).hidden(false);
  char text[32];
  ui_format_db1(text, sizeof text, ui.max_peak_db);
  ui.peak_value->text(text);
  ui.peak_tag->hidden(false);
}

// The threshold line, its handle and the THRESH and PEAK tags beside the
// lines they name, kept apart.
void threshold_update(ui_state& ui) {
  const float threshold = ui.app->settings.threshold_db;
  int t = ui_meter_pos(threshold);
  ui.threshold_line->y(t + 43);
  ui.threshold_handle->y(t + 38);
  char text[32];
  ui_format_db1(text, sizeof text, threshold);
  ui.thresh_value->text(text);
  int want_t = t + 21;
  int want_p = ui_meter_pos(ui.max_peak_db) + 36;
  auto clamp_tag = [](int y) { return std::min(kTagBottom, std::max(kTagTop, y)); };
  if (ui.peak_tag->is_hidden()) {
    ui.thresh_tag->pos(5, clamp_tag(want_t));
  } else if (ui.thresh_tag->is_hidden()) {
    ui.peak_tag->pos(5, clamp_tag(want_p));  // no THRESH tag to keep apart from
  } else {
    int ty = 0, py = 0;
    ui_tag_places(want_t, want_p, ty, py);
    ui.thresh_tag->pos(5, ty);
    ui.peak_tag->pos(5, py);
  }
}

// --- building ---------------------------------------------------------------------

// The meter well with its bar and peak hold, the dB scale beside it, the
// maximum-peak and threshold lines, the two tags and CLEAR PEAK.
void create_meter(ui_state& ui, kit::Obj& p) {
  kit::Obj& well = ui_panel(p, 67, kWellY, 26, kMeterH, RG_COL_SCREEN, 4);
  well.border(1, RG_COL_RULE).clip_corner(true);
  ui.meter_well = &well;
  ui.level_bar = &ui_panel(well, 0, kMeterH, 26, 0, RG_COL_LEVEL, 0);
  ui.peak_hold_line = &ui_panel(well, 0, 0, 26, 2, RG_COL_TEXT, 0).hidden(true);

  // A label every 20 dB and a tick between them. A tick beside a label
  // reads as a second minus sign ("− −20"), so the labelled levels have none:
  // the label, centred on its level, marks it. The labels end at the panel's
  // inner edge ("−80" in the label font is 24 px wide).
  scale_label(p, "0", 36);
  for (int d = 10; d <= 80; d += 10) {
    int y = kWellY + int(std::lround(double(kMeterH) * d / 80.0));
    bool major = d % 20 == 0;
    if (!major) ui_panel(p, 95, y, kMinorTick, 1, RG_COL_CAPTION, 0);
    if (major) {
      char text[16];
      std::snprintf(text, sizeof text, RG_MINUS "%d", d);
      scale_label(p, text, y - 8);
    }
  }

  ui.max_peak_line = &ui_panel(p, 64, kWellY, 32, 2, RG_COL_RED, 1).hidden(true);
  ui.threshold_line = &ui_panel(p, 61, kWellY, 38, 2, RG_COL_ORANGE, 1);
  ui.threshold_handle = &ui_panel(p, 57, 39, 6, 12, RG_COL_ORANGE, 2);
  ui.thresh_tag = &tag(p, ui.thresh_value, "THRESH", 2, RG_COL_ORANGE, 15);
  ui.peak_tag = &tag(p, ui.peak_value, "PEAK", 16, RG_COL_RED, 0);
  ui.peak_tag->hidden(true);

  kit::Button& clear = ui_button(p, 10, 390, 108, 24, "CLEAR PEAK");
  clear.label().font(&rg_font_label).letter_space(1).color(RG_COL_TEXT2);
  clear.on(kit::Ev::Clicked, on_clear_peak, &ui);
  ui.clear_peak = &clear;
}

// The gain slider under its caption, with its value and its note.
void create_gain(ui_state& ui, kit::Obj& p) {
  ui_panel(p, 10, 426, 108, 1, RG_COL_RULE, 0);
  ui.gain_caption = &ui_caption(p, "INPUT LEVEL", 14, 438);
  ui.gain_value = &kit::label(p, "")
                       .font(&rg_font_text)
                       .color(RG_COL_TEXT)
                       .width(36)
                       .text_align(kit::TextAlign::Right)
                       .pos(84, 460);
  kit::Slider& sl = kit::slider(p);
  sl.pos(20, 469)
      .size(56, 6)
      .range(0, 100)
      .bg(RG_COL_SCREEN)
      .radius(3)
      .border(1, RG_COL_RULE)
      .ext_click(12)
      .opa(102, kit::ST_DISABLED);
  sl.indicator(RG_COL_LEVEL, 3).knob(RG_COL_TEXT, kit::kRadiusCircle, 6);
  sl.on(kit::Ev::ValueChanged, on_gain_changed, &ui).on(kit::Ev::Released, on_gain_released, &ui);
  ui.gain_slider = &sl;
  ui.gain_note = &kit::label(p, "").font(&rg_font_label).color(RG_COL_CAPTION).width(108).pos(14, 484);
}

}  // namespace

int ui_meter_pos(float db) {
  if (std::isnan(db)) return kMeterH;
  float v = std::min(1.f, std::max(0.f, db / kMeterFloorDb));
  return int(v * float(kMeterH) + 0.5f);
}

void ui_tag_places(int want_thresh, int want_peak, int& thresh_y, int& peak_y) {
  int t = want_thresh, p = want_peak;
  if (p > t && p < t + kTagGap) {
    int half = (t + kTagGap - p) / 2;
    t -= half;
    p = t + kTagGap;
  } else if (p <= t && t < p + kTagGap) {
    int half = (p + kTagGap - t) / 2;
    p -= half;
    t = p + kTagGap;
  }
  // Keep both inside the panel's tag range, pushing the other along when
  // it would come within the gap.
  int& up = t <= p ? t : p;
  int& low = t <= p ? p : t;
  if (up < kTagTop) {
    up = kTagTop;
    low = std::max(low, up + kTagGap);
  }
  if (low > kTagBottom) {
    low = kTagBottom;
    up = std::min(up, low - kTagGap);
  }
  thresh_y = t;
  peak_y = p;
}

void ui_format_db1(char* out, size_t size, double db) {
  if (db < -kShownZeroDb)
    std::snprintf(out, size, RG_MINUS "%.1f", -db);
  else
    std::snprintf(out, size, "%.1f", std::max(0.0, db));
}

void ui_level_create(ui_state& ui) {
  kit::Obj& p = ui_panel(ui.display->screen(), 16, 118, 128, 504, RG_COL_PANEL, 10);
  p.border(1, RG_COL_RULE).clickable(true);
  p.on(kit::Ev::Pressed, on_panel_pressed, &ui)
      .on(kit::Ev::Pressing, on_panel_pressing, &ui)
      .on(kit::Ev::Released, on_panel_released, &ui)
      .on(kit::Ev::PressLost, on_panel_released, &ui);
  ui.level_panel = &p;
  ui.level_caption = &ui_caption(p, "LEVEL", 14, 14);
  ui.clip_box = &ui_panel(p, 76, 10, 40, 18, RG_COL_FIELD, 9);
  ui.clip_label = &kit::label(*ui.clip_box, "CLIP")
                       .font(&rg_font_label)
                       .color(RG_COL_CAPTION)
                       .letter_space(1)
                       .align(kit::Align::Center);
  create_meter(ui, p);
  create_gain(ui, p);
}

void ui_level_layout(ui_state& ui, int view) {
  if (!ui.level_panel) return;
  bool ref = view == RG_VIEW_REFERENCE;
  ui.clip_box->hidden(ref);
  ui.threshold_line->hidden(ref);
  ui.threshold_handle->hidden(ref);
  ui.thresh_tag->hidden(ref);
  ui.level_caption->text(ref ? "OUTPUT" : "LEVEL");
  ui.gain_caption->text(ref ? "VOLUME" : "INPUT LEVEL");
}

void ui_level_update(ui_state& ui) {
  if (!ui.level_panel || !ui.app) return;
  float level = in_reference(ui) ? rg_app_tone_level_db(ui.app) : ui.app->level_db;
  if (std::isnan(level)) level = kSilentDb;
  meter_update(ui, level);
  max_peak_update(ui, level);
  threshold_update(ui);
  gain_update(ui);
}

void ui_level_reset(ui_state& ui) {
  ui.max_peak_db = kSilentDb;
  ui.level_peak_db = kSilentDb;
  ui.shown_max_peak_db = kNothingShownDb;
  ui.gain_polled = false;
}
