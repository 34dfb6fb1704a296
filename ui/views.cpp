/*
 * Holds the fixed table that ties each view to its drop-down text, message, caption, layout and
 * readout functions, and answers lookups over it. The lookups go both ways: a view and metal kind
 * lead to a row and then to an entry number, and an entry number leads back to a row. Entry
 * numbers are not stored; they are counted from the rows that have entry text, so table order
 * alone keeps the options string and both lookups in step. The pointers handed out refer to
 * constant static rows, so callers neither free nor change them.
 */
#include "ui/views.h"

#include <cstdio>
#include <iterator>

#include "engine/settings.h"
#include "ui/bar_tune.h"
#include "ui/drum.h"
#include "ui/metal.h"
#include "ui/sustained.h"
#include "ui/timpani.h"
#include "ui/reference.h"
#include "ui/resonator.h"

namespace {

constexpr int kWide = 804;    // the message line across the strip
constexpr int kNarrow = 296;  // the Drum head tune view's shorter message line

// Three initialisers leave `enter` and `stale` null, so these two must be tested before being
// called.
constexpr ui_view_readout kBarTune{ui_bar_create, ui_bar_show, ui_bar_rebuild};
constexpr ui_view_readout kMetal{ui_metal_create, ui_metal_show, ui_metal_rebuild};
constexpr ui_view_readout kSustained{ui_sustained_create, ui_sustained_show, ui_sustained_rebuild, ui_sustained_enter,
                                     ui_sustained_stale};
constexpr ui_view_readout kTimpani{ui_timpani_create, ui_timpani_show, ui_timpani_rebuild, ui_timpani_enter,
                                   ui_timpani_stale};
constexpr ui_view_readout kDrum{ui_drum_create, ui_drum_show, ui_drum_rebuild};
constexpr ui_view_readout kResonator{ui_resonator_create, ui_resonator_show, ui_resonator_rebuild};
constexpr ui_view_readout kReference{ui_reference_create, ui_reference_show, ui_reference_rebuild};
constexpr ui_view_readout kNone{};

// Reordering rows renumbers the drop-down. A row without entry text must directly follow the row
// whose entry it shares, and the first row needs text, or counting would yield -1 for it.
constexpr ui_view kViews[] = {
    {RG_VIEW_SINGLE, -1, "Bar tune", "Single tone", "LAST TAP", kWide, true, kBarTune},
    {RG_VIEW_MULTI, -1, nullptr, "Multi-tone: every ringing mode of the bar, low to high", "LAST TAP", kWide, false,
     kBarTune},
    {RG_VIEW_RESONATOR, -1, "Resonator tune", "Resonator tune: tap the tube's closed end", "LAST TAP", kWide, false,
     kResonator},
    {RG_VIEW_TIMPANI, -1, "Timpani tune", "Timpani tune: strike the drum", "STRIKE", kWide, true, kTimpani},
    {RG_VIEW_METALS, RG_METAL_TUBE, "Tubular bells",
     "Tubular bells: the strike note, an octave below mode 4, as it sounds", "LAST TAP", kWide, false, kMetal},
    {RG_VIEW_METALS, RG_METAL_CHURCH, "Church bells",
     "Church bells: the strike note, an octave below the nominal; hum, prime and tierce against the ideal bell",
     "LAST TAP", kWide, false, kMetal},
    {RG_VIEW_METALS, RG_METAL_CROTALE, "Crotales",
     "Crotales: the note is the (2,0) mode; the (3,0) should be an octave above it, the (4,0) 3.5 times", "LAST TAP",
     kWide, false, kMetal},
    {RG_VIEW_METALS, RG_METAL_PAN, "Steel/Hand Pan",
     "Steel/Hand Pan: strike a note area or a handbell - the note, its octave, and its twelfth or double octave",
     "LAST TAP", kWide, false, kMetal},
    {RG_VIEW_METALS, RG_METAL_PLATE, "Metal (plates and other)",
     "Metal (plates and other): strike the bar or plate; up to 5 modes are read", "LAST TAP", kWide, false, kMetal},
    {RG_VIEW_SUSTAINED, -1, "Sustained tune", "Sustained tune: play a note and hold it", "LIVE", kWide, true,
     kSustained},
    {RG_VIEW_DRUM, -1, "Drum head tune", "Drum head tune: tap about an inch in from each lug in turn", "LAST TAP",
     kNarrow, false, kDrum},
    {RG_VIEW_REFERENCE, -1, "Reference tones",
     "Reference tones: choose a note and its octave, then Play or Hold to play", "TONE", kWide, false, kReference},
};

// The kind counts only for struck metal, so callers may pass any kind with other views.
const ui_view* find(int view, int metal_kind) {
  for (const ui_view& v : kViews)
    if (v.view == view && (v.view != RG_VIEW_METALS || v.metal_kind == metal_kind)) return &v;
  return nullptr;
}

}  // namespace

const ui_view* ui_views(size_t& count) {
  count = std::size(kViews);
  return kViews;
}

const ui_view* ui_view_of(int view, int metal_kind) {
  const ui_view* v = find(view, metal_kind);
  if (!v && view == RG_VIEW_METALS) v = find(view, RG_METAL_PLATE);
  return v;
}

int ui_view_entry(int view, int metal_kind) {
  const ui_view* row = ui_view_of(view, metal_kind);
  int entry = -1;
  // Rows are matched by address, which works because the lookup returns a pointer into this same
  // table. Multi-tone does not advance the count, so it gives 0 like Single tone; Resonator tune
  // gives 1.
  for (const ui_view& v : kViews) {
    if (v.entry) ++entry;
    if (&v == row) return entry;
  }
  return 0;
}

const ui_view* ui_entry_row(int entry) {
  int e = -1;
  // The count advances only on rows with text, so entry 0 gives Single tone, never Multi-tone.
  for (const ui_view& v : kViews)
    if (v.entry && ++e == entry) return &v;
  return nullptr;
}

void ui_view_options(char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  size_t len = 0;
  for (const ui_view& v : kViews) {
    if (!v.entry) continue;
    int n = std::snprintf(out + len, size - len, "%s%s", len ? "\n" : "", v.entry);
    // On truncation snprintf has already ended the text with a null, so stopping here leaves a
    // valid but cut list and keeps `len` below `size`.
    if (n < 0 || size_t(n) >= size - len) return;
    len += size_t(n);
  }
}
