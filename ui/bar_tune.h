// Bar tune: the Single tone and Multi-tone views, one readout in the view
// table. Its record holds what the two share: the side panel's rule and
// average caption, and the bottom strip's controls (ignore contact sound,
// taps per reading, note detection, locked note, stretch). Each control
// changes a setting, applies and saves the settings and marks the views
// stale; every rebuild recomputes what is shown from the engine.
#pragma once

#include <cstddef>

#include "engine/app.h"
#include "kit/kit.h"
#include "ui/makers.h"
#include "ui/stretch.h"

struct ui_state;

struct ui_bar {
  // side panel, shared by Single tone and Multi-tone
  kit::Obj* side_rule = nullptr;
  kit::Label* avg_caption = nullptr;
  // bottom strip groups
  kit::Obj* g_contact = nullptr;
  kit::Obj* g_taps = nullptr;
  kit::Obj* g_detect = nullptr;
  kit::Obj* g_locked = nullptr;
  int contact_caption_w = 0;
  kit::Button* contact = nullptr;
  kit::Label* taps_value = nullptr;
  kit::Button* ringing = nullptr;
  kit::Button* strongest = nullptr;
  kit::Button* lock = nullptr;
  kit::Button* locked_minus = nullptr;
  kit::Button* locked_plus = nullptr;
  kit::Label* locked_value = nullptr;
  ui_stretch_group stretch;
};

// Builds the shared rows and both views' parts, hidden, in the frame's
// regions (the reading panel's header row and big note exist already).
void ui_bar_create(ui_state& ui);
// Shows the parts of the Bar tune view in force, or hides them all.
void ui_bar_show(ui_state& ui, bool on);
void ui_bar_rebuild(ui_state& ui);

// The strip's taps-per-reading and stretch groups, which the views of other
// readouts show too (struck metal): shown or hidden, and set from the
// engine.
void ui_bar_strip_show(ui_state& ui, bool on);
void ui_bar_strip_refresh(ui_state& ui);

// Ignore contact sound on (1, "Auto") or off (0, "OFF"): a reading begun
// the other way starts anew, the settings are applied and saved, and the
// strip's button is relabelled. The strip's button and the settings panel
// both set it this way.
void ui_bar_set_contact(ui_state& ui, int on);

// The bottom strip's taps-per-reading group ("TAPS PER READING", or the
// view's own caption, −, the value, +) in a group of its own, which the
// caller shows and hides; its buttons step the setting of the view in force
// (rg_app_per_reading_ptr). Bar tune, Resonator tune and Drum head tune each
// make one.
kit::Obj& ui_taps_group(ui_state& ui, kit::Label*& value, const char* caption = "TAPS PER READING");

// Single tone and Multi-tone: the views of the "Bar tune" entry and switch.
inline bool ui_bar_tune_view(int view) { return view == RG_VIEW_SINGLE || view == RG_VIEW_MULTI; }

// Texts both Bar tune views derive from the reading the same way.
// The reading panel's status: "Taps disagree · no reading",
// "Tap again  ·  2 more", "Strike a bar" (or the view's own `idle` words
// before the first tap), or "" once a reading stands.
void ui_bar_status_text(char* out, size_t size, const rg_reading& r, int per_reading,
                        const char* idle = "Strike a bar");
// The average caption of a complete reading ("NO AGREEMENT",
// "AVERAGE OF 2 OF 3 TAPS", "AVERAGE OF 1 TAP"), or `not_complete`.
void ui_bar_average_caption(char* out, size_t size, const rg_reading& r, const char* not_complete);
// True when the reading is complete and the taps agreed.
inline bool ui_bar_has_reading(const rg_reading& r) { return r.complete && !r.no_reading; }
// The taps the reading holds, within 0 … RG_MAX_TAPS.
inline int ui_bar_taps(const rg_reading& r) {
  return r.taps_collected < 0 ? 0 : r.taps_collected > RG_MAX_TAPS ? RG_MAX_TAPS : r.taps_collected;
}
// A measured close tone's distance from the tone and its level, each in
// `size` bytes: "+12 c" and "−6 dB" ("–" where one is not known).
void ui_bar_close_tone(char* off, char* level, size_t size, const rg_analysis& a);
