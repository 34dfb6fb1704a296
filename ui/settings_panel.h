// The settings panel: the less often changed settings of every kind of
// tuning, over everything under the top bar. Its sections (Bar tune,
// Resonator tune, Timpani tune, the bells, Metal plates, Sustained tune and,
// when the host has one, the device's own) open one at a time in a column
// that scrolls with the wheel and by dragging; under them the tap-saving
// block. Every control writes its setting at once: the engine takes it, the
// readouts follow, the settings file keeps it ("Changes take effect and are
// kept at once"), and the panel shows it again (ui_settings_sync). A slider
// or a held stepper writes the file when it is let go.
//
//   ui_settings_create(ui);   // once, hidden, after the views are built
//   ui_settings_toggle(ui);   // the Settings button and "Done"
//   ui_settings_sync(ui);     // after a control elsewhere changed a setting shown here
#pragma once

#include "kit/kit.h"

struct ui_state;

// Section ids: keys of the section table only; the sections stand on the
// screen in the order the table builds them.
enum ui_section_id : int {
  UI_SECTION_BAR = 0,
  UI_SECTION_RESONATOR = 1,
  UI_SECTION_SUSTAINED = 2,
  UI_SECTION_TIMPANI = 3,
  UI_SECTION_METAL = 4,
  UI_SECTION_DEVICE = 5,  // the host's own, only when it builds one
  UI_SECTION_BELLS = 6,   // tubular bells, church bells, crotales and pans
};
constexpr int UI_SECTION_COUNT = 7;

// A section: its header button with the arrow, and the body it opens. All
// null when the section is not built.
struct ui_settings_section {
  kit::Button* header = nullptr;
  kit::Label* arrow = nullptr;
  kit::Obj* body = nullptr;
};

// A "−" value "+" row stepping one setting by a fixed step within its range.
struct ui_settings_stepper {
  kit::Obj* row = nullptr;
  kit::Button* minus = nullptr;
  kit::Label* value = nullptr;
  kit::Button* plus = nullptr;
};

// The steppers of the panel, by what they set.
enum ui_settings_step : int {
  UI_STEP_BAR_LONG = 0,  // long_sound_s
  UI_STEP_RESO_LONG,     // reso_long_sound_s
  UI_STEP_BELL_LISTEN,   // metal_bell_listen_ms
  UI_STEP_PLATE_LISTEN,  // metal_listen_ms
  UI_STEP_MODES,         // metal_modes
  UI_STEP_COUNT
};

// One expected-mode stepper of "Prefer expected outcome" (2nd and 3rd mode).
struct ui_settings_expected {
  kit::Button* minus = nullptr;
  kit::Label* value = nullptr;
  kit::Button* plus = nullptr;
  kit::Label* name = nullptr;  // the interval, "3 Octaves + Maj 3rd"
};

struct ui_settings_panel {
  kit::Obj* panel = nullptr;   // the outer panel; hidden while closed
  kit::Obj* inner = nullptr;   // the inner frame with the title row
  kit::Obj* column = nullptr;  // the scrolling content holding the sections
  kit::Label* kept = nullptr;  // "Changes take effect and are kept at once.", or why they are not
  ui_settings_section sections[UI_SECTION_COUNT];
  ui_settings_stepper steppers[UI_STEP_COUNT];

  // Bar tune
  kit::Button* sustain_off = nullptr;  // "Long-sustaining bars"
  kit::Button* sustain_on = nullptr;
  kit::Button* contact_auto = nullptr;  // "Ignore contact sound"
  kit::Button* contact_off = nullptr;
  kit::Button* options[3] = {};  // Multi-tone mode selection 0, 1, 2
  ui_settings_expected expected[2];
  bool expected_changed = false;  // a held expected-mode button changed a value since its press

  // Timpani tune
  kit::Slider* weight = nullptr;  // "Attack weighting"
  kit::Label* weight_value = nullptr;

  // Metal (plates and other)
  kit::Button* prefer_strongest = nullptr;
  kit::Button* prefer_lowest = nullptr;

  // Sustained tune
  kit::Slider* average = nullptr;  // "Averaging (Steady)", in tenths of a second
  kit::Label* average_value = nullptr;
  kit::Button* display[4] = {};  // "Display update" 0.1, 0.25, 0.5, 1 s

  // Saving taps
  kit::Button* save_off = nullptr;  // "Save every tap"
  kit::Button* save_on = nullptr;
  kit::Button* save_last = nullptr;  // "Save the last tap"
  kit::Label* save_status = nullptr;
};

// Builds the panel, hidden, with every section closed; the engine's working
// limits are taken from the settings.
void ui_settings_create(ui_state& ui);
// Sets every control of the panel from the settings.
void ui_settings_sync(ui_state& ui);
// The saving status after a tap was saved: while every tap is saved, the
// count of what has been written so far, open panel or not.
void ui_settings_show_saved(ui_state& ui);
// Closes the panel when it is shown; otherwise syncs it, brings it to the
// front and shows it.
void ui_settings_toggle(ui_state& ui);
// Scrolls the open panel by wheel steps of 60 px; amount > 0 moves the
// content up. Nothing while the panel is closed.
void ui_settings_wheel(ui_state& ui, int amount);
// The click on a section's header: opens it (closing any other) and brings
// its header to the top of the column, or closes it and scrolls back to the
// top.
void ui_settings_section_click(ui_state& ui, int id);

// The panel's two makers. A section: its header button (arrow and title) and
// the body it opens, hidden, both put into the column; returns the body.
kit::Obj& ui_section(ui_state& ui, kit::Obj& column, int id, const char* title);
// A 944 × 40 heading row in a body: a rule and a caption under it.
kit::Obj& ui_subheading(kit::Obj& body, const char* text);
