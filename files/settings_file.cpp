#include "files/settings_file.h"

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/app.h"
#include "engine/settings.h"

namespace {

const char* const kViewNames[RG_VIEW_COUNT] = {"single",  "multi",  "resonator", "sustained",
                                               "timpani", "metals", "drum",      "reference"};

// Length of the longest decimal number at the start of s: optional sign,
// digits with an optional fraction, an optional exponent. Words such as
// "nan" or "inf" are no number here.
size_t number_span(const char* s, bool fraction) {
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (fraction && s[i] == '.') {
    size_t j = i + 1, frac = 0;
    while (s[j] >= '0' && s[j] <= '9') ++j, ++frac;
    if (digits + frac > 0) {
      i = j;
      digits += frac;
    }
  }
  if (digits == 0) return 0;
  if (fraction && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (s[j] == '+' || s[j] == '-') ++j;
    size_t exp = 0;
    while (s[j] >= '0' && s[j] <= '9') ++j, ++exp;
    if (exp > 0) i = j;
  }
  return i;
}

const char* skip_blanks(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  return s;
}

double read_double(const char* v) {
  v = skip_blanks(v);
  size_t n = number_span(v, true);
  if (n == 0) return 0.0;
  std::string num(v, n);
  return std::strtod(num.c_str(), nullptr);  // overflow gives ±HUGE_VAL; validation clamps
}

int32_t read_int(const char* v) {
  v = skip_blanks(v);
  size_t n = number_span(v, false);
  if (n == 0) return 0;
  std::string num(v, n);
  long long x = std::strtoll(num.c_str(), nullptr, 10);
  if (x > INT32_MAX) return INT32_MAX;
  if (x < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(x);
}

struct Loaded {
  bool reso_per = false, metal_per = false;
  bool metal_tubes = false, bell_type = false;
  int32_t tubes = 0, bell = 0;
};

struct IntKey {
  const char* key;
  size_t offset;
  bool as_flag;
};
struct FloatKey {
  const char* key;
  size_t offset;
};

#define RG_I(k) \
  { #k, offsetof(rg_settings, k), false }
#define RG_F(k) \
  { #k, offsetof(rg_settings, k), true }
const IntKey kInts[] = {
    RG_I(taps_per_reading),
    RG_I(reso_per_reading),
    RG_I(drum_green_c),
    RG_I(drum_reso_semis),
    RG_F(drum_reso_set),
    RG_I(drum_per_reading),
    RG_I(drum_lugs),
    RG_I(drum_head),
    RG_I(drum_target),
    RG_I(drum_reso_preset),
    RG_I(metal_per_reading),
    RG_F(lock),
    RG_I(lock_midi),
    RG_F(autosave),
    RG_I(ref_note),
    RG_I(ref_oct),
    RG_I(ref_tone),
    RG_I(out_volume),
    RG_I(live_average_ms),
    RG_I(live_display_ms),
    RG_F(stretch_on),
    RG_F(stretch_edited),
    RG_I(long_sound_s),
    RG_F(bar_long_sustain),
    RG_F(ignore_contact),
    RG_I(timpani_attack_skip_ms),
    RG_I(multi_select),
    RG_I(expect_mode2_semis),
    RG_I(expect_mode3_semis),
    RG_I(reso_long_sound_s),
    RG_I(timp_drum),
    RG_I(timp_weight),
    RG_F(timp_follow),
    RG_I(metal_modes),
    RG_I(metal_listen_ms),
    RG_I(metal_bell_listen_ms),
    RG_I(metal_kind),
    RG_I(metal_tube_weight),
    RG_I(metal_church_weight),
};
#undef RG_I
#undef RG_F
#define RG_K(k) \
  { #k, offsetof(rg_settings, k) }
const FloatKey kFloats[] = {
    RG_K(threshold_db),          RG_K(gain_db),
    RG_K(metal_floor_db),        RG_K(metal_tube_floor_db),
    RG_K(metal_church_floor_db), RG_K(metal_crot_floor_db),
    RG_K(metal_pan_floor_db),
};
const FloatKey kDoubles[] = {
    RG_K(a4_hz),
    RG_K(a4_secondary_hz),
    RG_K(drum_set_hz_batter),
    RG_K(drum_set_hz_resonant),
};
#undef RG_K

void take_line(rg_settings* s, Loaded* seen, const std::string& line) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string key = line.substr(0, eq);
  std::string value = line.substr(eq + 1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
  const char* v = value.c_str();
  char* base = reinterpret_cast<char*>(s);

  for (const IntKey& k : kInts) {
    if (key != k.key) continue;
    int32_t x = read_int(v);
    if (k.as_flag) x = x != 0;
    std::memcpy(base + k.offset, &x, sizeof x);
    if (key == "reso_per_reading") seen->reso_per = true;
    if (key == "metal_per_reading") seen->metal_per = true;
    return;
  }
  for (const FloatKey& k : kFloats) {
    if (key != k.key) continue;
    float x = static_cast<float>(read_double(v));
    std::memcpy(base + k.offset, &x, sizeof x);
    return;
  }
  for (const FloatKey& k : kDoubles) {
    if (key != k.key) continue;
    double x = read_double(v);
    std::memcpy(base + k.offset, &x, sizeof x);
    return;
  }
  if (key == "auto_pick") {
    s->auto_pick = value == "strongest";
  } else if (key == "live_response") {
    s->live_response = value == "fast" ? 0 : 1;
  } else if (key == "reso_method") {
    s->reso_method = value == "tap";
  } else if (key == "metal_prefer") {
    s->metal_prefer = value == "lowest";
  } else if (key == "view") {
    s->view = RG_VIEW_SINGLE;
    for (int i = 1; i < RG_VIEW_COUNT; ++i)
      if (value == kViewNames[i]) s->view = i;
  } else if (key == "input_name") {
    rg_settings_copy_text(s->input_name, RG_NAME_BYTES, v);
  } else if (key == "output_name") {
    rg_settings_copy_text(s->output_name, RG_NAME_BYTES, v);
  } else if (key == "stretch_file") {
    rg_settings_copy_text(s->stretch_file, RG_STRETCH_FILE_BYTES, v);
  } else if (key == "metal_tubes") {
    seen->metal_tubes = true;
    seen->tubes = read_int(v);
  } else if (key == "metal_bell_type") {
    seen->bell_type = true;
    seen->bell = read_int(v);
  } else if (key == "metal_bell_floor_db") {
    float x = static_cast<float>(read_double(v));
    s->metal_tube_floor_db = s->metal_church_floor_db = s->metal_crot_floor_db = x;
  }
}

// Writes a text field as it will be read back: no control character may
// reach the file, or a device name could add lines of its own.
void put_text(std::FILE* f, const char* key, const char* text, int size) {
  char clean[RG_STRETCH_FILE_BYTES];
  if (size > RG_STRETCH_FILE_BYTES) size = RG_STRETCH_FILE_BYTES;
  // The field may lack a terminator if filled by hand; bound the read.
  char bounded[RG_STRETCH_FILE_BYTES];
  std::memcpy(bounded, text, size);
  bounded[size - 1] = '\0';
  rg_settings_copy_text(clean, size, bounded);
  std::fprintf(f, "%s=%s\n", key, clean);
}

}  // namespace

int rg_settings_save_record(const rg_settings* s, const char* path) {
  if (!s || !path) return 0;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  std::fprintf(f, "threshold_db=%.1f\n", s->threshold_db);
  std::fprintf(f, "gain_db=%.1f\n", s->gain_db);
  std::fprintf(f, "taps_per_reading=%d\n", s->taps_per_reading);
  std::fprintf(f, "reso_per_reading=%d\n", s->reso_per_reading);
  std::fprintf(f, "drum_green_c=%d\n", s->drum_green_c);
  std::fprintf(f, "drum_reso_semis=%d\n", s->drum_reso_semis);
  std::fprintf(f, "drum_reso_set=%d\n", s->drum_reso_set);
  std::fprintf(f, "drum_per_reading=%d\n", s->drum_per_reading);
  std::fprintf(f, "drum_lugs=%d\n", s->drum_lugs);
  std::fprintf(f, "drum_head=%d\n", s->drum_head);
  std::fprintf(f, "drum_target=%d\n", s->drum_target);
  std::fprintf(f, "drum_set_hz_batter=%.2f\n", s->drum_set_hz_batter);
  std::fprintf(f, "drum_set_hz_resonant=%.2f\n", s->drum_set_hz_resonant);
  std::fprintf(f, "drum_reso_preset=%d\n", s->drum_reso_preset);
  std::fprintf(f, "metal_per_reading=%d\n", s->metal_per_reading);
  std::fprintf(f, "lock=%d\n", s->lock);
  std::fprintf(f, "lock_midi=%d\n", s->lock_midi);
  std::fprintf(f, "a4_hz=%.1f\n", s->a4_hz);
  std::fprintf(f, "a4_secondary_hz=%.1f\n", s->a4_secondary_hz);
  std::fprintf(f, "autosave=%d\n", s->autosave);
  std::fprintf(f, "auto_pick=%s\n", s->auto_pick == 1 ? "strongest" : "ringing");
  int view = (s->view >= 1 && s->view < RG_VIEW_COUNT) ? s->view : 0;
  std::fprintf(f, "view=%s\n", kViewNames[view]);
  std::fprintf(f, "ref_note=%d\n", s->ref_note);
  std::fprintf(f, "ref_oct=%d\n", s->ref_oct);
  std::fprintf(f, "ref_tone=%d\n", s->ref_tone);
  std::fprintf(f, "out_volume=%d\n", s->out_volume);
  put_text(f, "output_name", s->output_name, RG_NAME_BYTES);
  std::fprintf(f, "live_response=%s\n", s->live_response == 0 ? "fast" : "steady");
  std::fprintf(f, "live_average_ms=%d\n", s->live_average_ms);
  std::fprintf(f, "live_display_ms=%d\n", s->live_display_ms);
  std::fprintf(f, "reso_method=%s\n", s->reso_method == 1 ? "tap" : "sweep");
  std::fprintf(f, "stretch_on=%d\n", s->stretch_on);
  put_text(f, "stretch_file", s->stretch_file, RG_STRETCH_FILE_BYTES);
  std::fprintf(f, "stretch_edited=%d\n", s->stretch_edited);
  std::fprintf(f, "long_sound_s=%d\n", s->long_sound_s);
  std::fprintf(f, "bar_long_sustain=%d\n", s->bar_long_sustain);
  std::fprintf(f, "ignore_contact=%d\n", s->ignore_contact);
  std::fprintf(f, "timpani_attack_skip_ms=%d\n", s->timpani_attack_skip_ms);
  std::fprintf(f, "multi_select=%d\n", s->multi_select);
  std::fprintf(f, "expect_mode2_semis=%d\n", s->expect_mode2_semis);
  std::fprintf(f, "expect_mode3_semis=%d\n", s->expect_mode3_semis);
  std::fprintf(f, "reso_long_sound_s=%d\n", s->reso_long_sound_s);
  std::fprintf(f, "timp_drum=%d\n", s->timp_drum);
  std::fprintf(f, "timp_weight=%d\n", s->timp_weight);
  std::fprintf(f, "timp_follow=%d\n", s->timp_follow);
  std::fprintf(f, "metal_modes=%d\n", s->metal_modes);
  std::fprintf(f, "metal_prefer=%s\n", s->metal_prefer == 1 ? "lowest" : "strongest");
  std::fprintf(f, "metal_listen_ms=%d\n", s->metal_listen_ms);
  std::fprintf(f, "metal_bell_listen_ms=%d\n", s->metal_bell_listen_ms);
  std::fprintf(f, "metal_kind=%d\n", s->metal_kind);
  std::fprintf(f, "metal_tube_weight=%d\n", s->metal_tube_weight);
  std::fprintf(f, "metal_church_weight=%d\n", s->metal_church_weight);
  std::fprintf(f, "metal_floor_db=%.1f\n", s->metal_floor_db);
  std::fprintf(f, "metal_tube_floor_db=%.1f\n", s->metal_tube_floor_db);
  std::fprintf(f, "metal_church_floor_db=%.1f\n", s->metal_church_floor_db);
  std::fprintf(f, "metal_crot_floor_db=%.1f\n", s->metal_crot_floor_db);
  std::fprintf(f, "metal_pan_floor_db=%.1f\n", s->metal_pan_floor_db);
  put_text(f, "input_name", s->input_name, RG_NAME_BYTES);
  bool ok = !std::ferror(f);
  if (std::fclose(f) != 0) ok = false;
  return ok ? 1 : 0;
}

int rg_settings_load_record(rg_settings* s, const char* path) {
  if (!s || !path) return 0;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  Loaded seen;
  // Whole lines, however long: a line read in pieces would cut a long
  // stretch_file path and lose it on the next start.
  try {
    std::string line;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) {
      line.append(buf);
      if (!line.empty() && line.back() != '\n' && !std::feof(f)) continue;
      // A line holding a zero byte ends there for the reader as it would in C.
      take_line(s, &seen, std::string(line.c_str()));
      line.clear();
    }
    if (!line.empty()) take_line(s, &seen, std::string(line.c_str()));
  } catch (...) {
    // Out of memory on an absurd line: keep what was read so far.
  }
  std::fclose(f);

  if (!seen.reso_per) s->reso_per_reading = s->taps_per_reading;
  if (!seen.metal_per) s->metal_per_reading = s->taps_per_reading;
  if (seen.metal_tubes)
    s->metal_kind = seen.tubes == 0                      ? RG_METAL_PLATE
                    : (seen.bell_type && seen.bell != 0) ? RG_METAL_CHURCH
                                                         : RG_METAL_TUBE;
  rg_settings_validate(s);
  return 1;
}

int rg_settings_save(const rg_app* app, const char* path) {
  return app ? rg_settings_save_record(&app->settings, path) : 0;
}

int rg_settings_load(rg_app* app, const char* path) { return app ? rg_settings_load_record(&app->settings, path) : 0; }
