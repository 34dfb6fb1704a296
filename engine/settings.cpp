/*
 * Fills a settings record with start values and brings a record with arbitrary contents into
 * range, field by field. Small helpers each carry one repair policy: pull to the nearest bound,
 * fall back to a fixed value, round to a step, or reduce to 0 or 1. Validation works in place and
 * in order, because a few limits are computed from fields repaired just before them. Text fields
 * go through a temporary buffer that drops control characters and cuts without splitting a UTF-8
 * character.
 */
#include "engine/settings.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Needs lo <= hi. A NaN fails both comparisons and would come back unchanged, so the
// floating-point wrappers test for it first.
template <typename T>
T clamp_to(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Floating fields: NaN is no value at all, so it takes the default; the
// clamp then keeps infinities inside the range.
float clamp_float(float v, float lo, float hi, float dflt) {
  if (std::isnan(v)) return dflt;
  return clamp_to(v, lo, hi);
}

double clamp_double(double v, double lo, double hi, double dflt) {
  if (std::isnan(v)) return dflt;
  return clamp_to(v, lo, hi);
}

int32_t flag(int32_t v) { return v != 0 ? 1 : 0; }

// Values given "above N (taken unsigned)" become the fallback, which also
// catches every negative value.
int32_t below_or(int32_t v, uint32_t max, int32_t fallback) { return static_cast<uint32_t>(v) > max ? fallback : v; }

// Round to the nearest multiple of `step` the way the file always has:
// integer division after adding half a step.
int32_t round_step(int32_t v, int32_t step, int32_t lo, int32_t hi) {
  // The sum is made in 64 bits so that adding half a step cannot overflow near the int32_t limit.
  // With step 100, 1049 gives 1000 and 1050 gives 1100. Division truncates toward zero, which does
  // not matter for negative values here, as the callers' lower bounds are positive.
  int64_t r = (static_cast<int64_t>(v) + step / 2) / step * step;
  if (r < lo) r = lo;
  if (r > hi) r = hi;
  return static_cast<int32_t>(r);
}

float floor_db(float v) {
  if (!(v >= -50.0f)) return -50.0f;  // also NaN
  return v > 0.0f ? 0.0f : v;
}

// Zero takes the place of a value outside 0 to 2000. The negated comparison is what catches NaN,
// which v < 0.0 would let through.
double set_hz(double v) { return (!(v >= 0.0) || v > 2000.0) ? 0.0 : v; }

}  // namespace

void rg_settings_copy_text(char* dst, int size, const char* src) {
  if (!dst || size <= 0) return;
  int n = 0;
  if (src) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p; ++p) {
      // Bytes are read as unsigned, so those of a multi-byte character (0x80 and up) are not taken
      // for control characters below 0x20.
      if (*p < 0x20 || *p == 0x7f) continue;
      // One byte stays reserved for the terminator.
      if (n >= size - 1) break;
      dst[n++] = static_cast<char>(*p);
    }
    // A cut inside a multi-byte character would leave half a character:
    // drop the unfinished sequence.
    if (n == size - 1) {
      // A full field may also hold a text that fits exactly, so the last character is measured
      // before it is dropped. With size 4 and the bytes 61 62 C3 A9, n is 3 and the last lead byte
      // C3 needs 2 bytes but has 1, so n falls back to 2.
      int i = n;
      while (i > 0 && (static_cast<unsigned char>(dst[i - 1]) & 0xC0) == 0x80) --i;
      if (i > 0 && static_cast<unsigned char>(dst[i - 1]) >= 0xC0) {
        unsigned char lead = static_cast<unsigned char>(dst[i - 1]);
        int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (n - (i - 1) < need) n = i - 1;
      }
    }
  }
  dst[n] = '\0';
}

void rg_settings_clean_text(char* field, int size) {
  if (!field || size <= 0) return;
  if (size > RG_STRETCH_FILE_BYTES) size = RG_STRETCH_FILE_BYTES;
  char tmp[RG_STRETCH_FILE_BYTES] = {};
  // Ends the scan inside the field when no terminator arrived; the last byte of such a text is
  // given up.
  field[size - 1] = '\0';
  rg_settings_copy_text(tmp, size, field);
  // The buffer starts zeroed, so copying the full size also wipes remains of a longer old text.
  std::memcpy(field, tmp, size);
}

// The pointer leads into the record itself and is chosen by the view at the time of the call, so
// fetch it again after the view changes.
int32_t* rg_settings_per_reading_ptr(rg_settings* s) {
  if (!s) return nullptr;
  switch (s->view) {
    case RG_VIEW_RESONATOR:
      return &s->reso_per_reading;
    case RG_VIEW_METALS:
      return &s->metal_per_reading;
    case RG_VIEW_DRUM:
      return &s->drum_per_reading;
    default:
      return &s->taps_per_reading;
  }
}

void rg_settings_defaults(rg_settings* s) {
  if (!s) return;
  // Leaves the text fields empty, which is why they are not set below.
  std::memset(s, 0, sizeof *s);
  s->threshold_db = -45.0f;
  s->gain_db = 0.0f;
  s->taps_per_reading = 1;
  s->reso_per_reading = 1;
  s->metal_per_reading = 1;
  s->lock = 0;
  s->auto_pick = 0;
  s->view = RG_VIEW_SINGLE;
  s->live_response = 1;
  s->live_average_ms = 1000;
  s->live_display_ms = 100;
  s->reso_method = 0;
  s->lock_midi = 84;
  s->a4_hz = 440.0;
  s->a4_secondary_hz = 440.0;
  s->autosave = 0;
  s->stretch_on = 0;
  s->stretch_edited = 0;
  s->long_sound_s = 4;
  s->bar_long_sustain = 0;
  s->timpani_attack_skip_ms = 0;
  s->ignore_contact = 1;
  s->multi_select = 0;
  s->expect_mode2_semis = 24;
  s->expect_mode3_semis = 40;
  s->reso_long_sound_s = 4;
  s->timp_drum = 0;
  s->timp_weight = 30;
  s->timp_follow = 1;
  s->metal_modes = 5;
  s->metal_prefer = 1;
  s->metal_listen_ms = 1500;
  s->drum_per_reading = 1;
  s->drum_reso_semis = 0;
  s->drum_reso_set = 0;
  s->drum_green_c = 10;
  s->drum_lugs = 8;
  s->drum_head = 0;
  s->drum_target = 0;
  s->drum_set_hz_batter = 0.0;
  s->drum_set_hz_resonant = 0.0;
  s->drum_reso_preset = 0;
  s->metal_bell_listen_ms = 1500;
  s->metal_kind = RG_METAL_PLATE;
  s->metal_tube_weight = 0;
  s->metal_tube_floor_db = -40.0f;
  s->metal_church_floor_db = -40.0f;
  s->metal_crot_floor_db = -40.0f;
  s->metal_pan_floor_db = -40.0f;
  s->metal_church_weight = 0;
  // These defaults already meet the linked limits in validation: 22 is under 400 / 5 = 80, and 5
  // is under 22.
  s->cut_length_mm = 400.0;
  s->cut_width_mm = 60.0;
  s->cut_thickness_mm = 22.0;
  s->cut_min_mm = 5.0;
  s->cut_material = 0;
  s->ref_note = 9;
  s->ref_oct = 4;
  s->ref_tone = 0;
  s->out_volume = 60;
  s->metal_floor_db = -30.0f;
}

void rg_settings_validate(rg_settings* s) {
  if (!s) return;
  s->threshold_db = clamp_float(s->threshold_db, -80.0f, -3.0f, -45.0f);
  // Whatever gain was stored is discarded.
  s->gain_db = 0.0f;

  for (int32_t* per : {&s->taps_per_reading, &s->reso_per_reading, &s->metal_per_reading, &s->drum_per_reading})
    *per = clamp_to<int32_t>(*per, 1, 5);

  s->drum_reso_semis = clamp_to<int32_t>(s->drum_reso_semis, -12, 24);
  s->drum_green_c = clamp_to<int32_t>(s->drum_green_c, 5, 40);
  s->drum_lugs = clamp_to<int32_t>(s->drum_lugs, 4, 16);
  s->drum_head = flag(s->drum_head);
  s->drum_target = below_or(s->drum_target, 2, 0);
  s->drum_reso_preset = below_or(s->drum_reso_preset, 2, 0);
  s->drum_set_hz_batter = set_hz(s->drum_set_hz_batter);
  s->drum_set_hz_resonant = set_hz(s->drum_set_hz_resonant);

  s->lock_midi = clamp_to<int32_t>(s->lock_midi, 12, 132);
  s->a4_hz = clamp_double(s->a4_hz, 400.0, 480.0, 440.0);
  s->a4_secondary_hz = clamp_double(s->a4_secondary_hz, 400.0, 480.0, 440.0);

  s->bar_long_sustain = flag(s->bar_long_sustain);
  s->ignore_contact = flag(s->ignore_contact);
  s->timpani_attack_skip_ms = clamp_to<int32_t>(s->timpani_attack_skip_ms, 0, 30);
  s->long_sound_s = clamp_to<int32_t>(s->long_sound_s, 1, 10);
  s->reso_long_sound_s = clamp_to<int32_t>(s->reso_long_sound_s, 1, 10);
  s->multi_select = below_or(s->multi_select, 2, 0);

  // The upper limit of 59 leaves room for the third mode, which must lie above the second and at
  // most at 60. A second of 30 with a third of 30 gives 40; a second of 45 with a third of 30
  // gives 60.
  if (s->expect_mode2_semis < 1 || s->expect_mode2_semis > 59) s->expect_mode2_semis = 24;
  if (s->expect_mode3_semis <= s->expect_mode2_semis || s->expect_mode3_semis > 60)
    s->expect_mode3_semis = s->expect_mode2_semis < 40 ? 40 : 60;

  // Live averaging divides this by 100 to get a number of hops, so 1000 averages up to 10 values.
  s->live_average_ms = round_step(s->live_average_ms, 100, 200, 5000);
  switch (s->live_display_ms) {
    case 100:
    case 250:
    case 500:
    case 1000:
      break;
    // An unlisted interval goes to 100, not to the nearest listed one: 900 becomes 100.
    default:
      s->live_display_ms = 100;
  }

  s->timp_drum = below_or(s->timp_drum, 5, 0);
  s->timp_weight = clamp_to<int32_t>(s->timp_weight, 0, 100);
  s->timp_follow = flag(s->timp_follow);

  s->ref_note = below_or(s->ref_note, 11, 9);
  s->ref_oct = clamp_to<int32_t>(s->ref_oct, 1, 9);
  s->ref_tone = below_or(s->ref_tone, 3, 0);
  s->out_volume = clamp_to<int32_t>(s->out_volume, 0, 100);

  // Out of range on either side means 5, so 1 becomes 5 and not 2.
  if (s->metal_modes < 2 || s->metal_modes > 5) s->metal_modes = 5;
  s->metal_prefer = flag(s->metal_prefer);
  s->metal_kind = below_or(s->metal_kind, 4, 0);
  s->metal_tube_weight = clamp_to<int32_t>(s->metal_tube_weight, 0, 100);
  s->metal_church_weight = clamp_to<int32_t>(s->metal_church_weight, 0, 100);

  s->metal_listen_ms = round_step(s->metal_listen_ms, 500, 500, 3000);
  s->metal_bell_listen_ms = round_step(s->metal_bell_listen_ms, 500, 500, 3000);

  s->metal_floor_db = floor_db(s->metal_floor_db);
  s->metal_tube_floor_db = floor_db(s->metal_tube_floor_db);
  s->metal_church_floor_db = floor_db(s->metal_church_floor_db);
  s->metal_crot_floor_db = floor_db(s->metal_crot_floor_db);
  s->metal_pan_floor_db = floor_db(s->metal_pan_floor_db);

  // A bar longer than it is thick, and a minimum below its thickness.
  s->cut_length_mm = clamp_double(s->cut_length_mm, 50.0, 3000.0, 400.0);
  s->cut_width_mm = clamp_double(s->cut_width_mm, 5.0, 300.0, 60.0);
  // The length must be settled first, since the upper limit is a fifth of it, capped at 200: at a
  // length of 100, a thickness of 30 becomes 20.
  s->cut_thickness_mm =
      clamp_double(s->cut_thickness_mm, 1.0, (s->cut_length_mm / 5 < 200.0 ? s->cut_length_mm / 5 : 200.0), 22.0);
  // Uses the thickness just settled; a NaN minimum becomes a quarter of it, 5.5 for 22.
  s->cut_min_mm = clamp_double(s->cut_min_mm, 0.5, s->cut_thickness_mm, 0.25 * s->cut_thickness_mm);
  s->cut_material = below_or(s->cut_material, 4, 0);

  // The remaining flags and words are 0 or 1 wherever they come from.
  s->lock = flag(s->lock);
  s->auto_pick = flag(s->auto_pick);
  s->live_response = flag(s->live_response);
  s->reso_method = flag(s->reso_method);
  s->autosave = flag(s->autosave);
  s->stretch_on = flag(s->stretch_on);
  s->stretch_edited = flag(s->stretch_edited);
  s->drum_reso_set = flag(s->drum_reso_set);
  if (s->view < 0 || s->view >= RG_VIEW_COUNT) s->view = RG_VIEW_SINGLE;

  rg_settings_clean_text(s->input_name, RG_NAME_BYTES);
  rg_settings_clean_text(s->output_name, RG_NAME_BYTES);
  rg_settings_clean_text(s->stretch_file, RG_STRETCH_FILE_BYTES);
}
