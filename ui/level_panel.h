// The level panel at the left: the meter with its peak hold, the maximum
// peak and CLEAR PEAK, the threshold line that is dragged on the panel, the
// THRESH and PEAK tags kept apart, and the gain slider, which is the input
// device's gain in the tap views and the output volume in Reference tones.
#pragma once

#include <cstddef>

struct ui_state;

void ui_level_create(ui_state& ui);
// What depends on the view: Reference tones shows the output, no threshold.
void ui_level_layout(ui_state& ui, int view);
// Per pass: meter, peak hold, maximum peak, threshold and tags, gain slider.
void ui_level_update(ui_state& ui);
// Starts the meter's peaks and the slider's poll afresh (the meter changed
// between input and output).
void ui_level_reset(ui_state& ui);

// The meter's pixel row of a level: 0 at 0 dB, 330 at −80 dB and below.
int ui_meter_pos(float db);

// Places of the THRESH and PEAK tags (panel y) from their wanted places:
// at least 34 px apart and both within 32 … 348.
void ui_tag_places(int want_thresh, int want_peak, int& thresh_y, int& peak_y);

// A dB value with one decimal and the minus sign U+2212: "−3.5", "0.0".
void ui_format_db1(char* out, size_t size, double db);
