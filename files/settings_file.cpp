#include "files/settings_file.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/record.h"
#include "engine/settings.h"
#include "files/whole_file.h"

namespace {

// Far beyond any settings file (58 short lines and three texts), and small
// enough to read whole.
constexpr size_t kMaxFileBytes = size_t{1} << 20;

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

// How a setting is stored in its field and spelled in the file.
enum class Kind {
  Int,     // int32_t, written with the format
  Flag,    // int32_t, any non-zero number read as 1
  Float,   // float, written with the format
  Double,  // double, written with the format
  Text,    // char[size], written as it is
  Choice,  // int32_t, written as one of the words
};

// The words of a setting kept as a word: words[v] spells the value v; a
// value outside them is written as words[fallback], and a word the file
// does not know reads as fallback.
struct Choice {
  const char* const* words;
  int count;
  int fallback;
};

constexpr const char* kPickWords[] = {"ringing", "strongest"};
constexpr const char* kResponseWords[] = {"fast", "steady"};
constexpr const char* kMethodWords[] = {"sweep", "tap"};
constexpr const char* kPreferWords[] = {"strongest", "lowest"};
constexpr const char* kViewWords[RG_VIEW_COUNT] = {"single",  "multi",  "resonator", "sustained",
                                                   "timpani", "metals", "drum",      "reference"};
template <size_t N>
constexpr Choice choice_of(const char* const (&words)[N], int fallback) {
  return Choice{words, static_cast<int>(N), fallback};
}
constexpr Choice kPick = choice_of(kPickWords, 0);
constexpr Choice kResponse = choice_of(kResponseWords, 1);
constexpr Choice kMethod = choice_of(kMethodWords, 0);
constexpr Choice kPrefer = choice_of(kPreferWords, 0);
constexpr Choice kView = choice_of(kViewWords, RG_VIEW_SINGLE);
constexpr const char* kMaterialWords[] = {"rosewood", "padauk", "maple", "aluminium", "brass"};
constexpr Choice kMaterial = choice_of(kMaterialWords, 0);

struct Setting {
  const char* key;
  size_t offset;  // of the field in rg_settings
  Kind kind;
  const char* format;    // numbers: the printf format
  int size;              // texts: the field's bytes
  const Choice* choice;  // choices: the words
};

// An entry whose kind matches its field's type, or no program at all: a
// float read as an int would corrupt the record.
template <typename T>
consteval Setting entry(const char* key, size_t offset, Kind kind, const char* format, const Choice* choice) {
  const bool int32 = std::is_same_v<T, int32_t>;
  const bool ok = (kind == Kind::Int || kind == Kind::Flag || kind == Kind::Choice) ? int32
                  : kind == Kind::Float                                             ? std::is_same_v<T, float>
                  : kind == Kind::Double                                            ? std::is_same_v<T, double>
                                         : std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>;
  if (!ok) throw "the kind does not match the field's type";
  if ((kind == Kind::Choice) != (choice != nullptr)) throw "a choice needs its words, and only a choice";
  return Setting{key, offset, kind, format, static_cast<int>(sizeof(T)), choice};
}

// The key is the field's own name.
#define RG_SETTING(field, kind, format, choice) \
  entry<decltype(rg_settings::field)>(#field, offsetof(rg_settings, field), kind, format, choice)
#define RG_INT(field) RG_SETTING(field, Kind::Int, "%d", nullptr)
#define RG_FLAG(field) RG_SETTING(field, Kind::Flag, "%d", nullptr)
#define RG_FLOAT(field, format) RG_SETTING(field, Kind::Float, format, nullptr)
#define RG_DOUBLE(field, format) RG_SETTING(field, Kind::Double, format, nullptr)
#define RG_TEXT(field) RG_SETTING(field, Kind::Text, nullptr, nullptr)
#define RG_CHOICE(field, words) RG_SETTING(field, Kind::Choice, nullptr, &words)

// Every key of the file, in the order the file is written.
constexpr Setting kSettings[] = {
    RG_FLOAT(threshold_db, "%.1f"),
    RG_FLOAT(gain_db, "%.1f"),
    RG_INT(taps_per_reading),
    RG_INT(reso_per_reading),
    RG_INT(drum_green_c),
    RG_INT(drum_reso_semis),
    RG_FLAG(drum_reso_set),
    RG_INT(drum_per_reading),
    RG_INT(drum_lugs),
    RG_INT(drum_head),
    RG_INT(drum_target),
    RG_DOUBLE(drum_set_hz_batter, "%.2f"),
    RG_DOUBLE(drum_set_hz_resonant, "%.2f"),
    RG_INT(drum_reso_preset),
    RG_INT(metal_per_reading),
    RG_FLAG(lock),
    RG_INT(lock_midi),
    RG_DOUBLE(a4_hz, "%.1f"),
    RG_DOUBLE(a4_secondary_hz, "%.1f"),
    RG_FLAG(autosave),
    RG_CHOICE(auto_pick, kPick),
    RG_CHOICE(view, kView),
    RG_INT(ref_note),
    RG_INT(ref_oct),
    RG_INT(ref_tone),
    RG_INT(out_volume),
    RG_TEXT(output_name),
    RG_CHOICE(live_response, kResponse),
    RG_INT(live_average_ms),
    RG_INT(live_display_ms),
    RG_CHOICE(reso_method, kMethod),
    RG_FLAG(stretch_on),
    RG_TEXT(stretch_file),
    RG_FLAG(stretch_edited),
    RG_INT(long_sound_s),
    RG_FLAG(bar_long_sustain),
    RG_FLAG(ignore_contact),
    RG_INT(timpani_attack_skip_ms),
    RG_INT(multi_select),
    RG_INT(expect_mode2_semis),
    RG_INT(expect_mode3_semis),
    RG_INT(reso_long_sound_s),
    RG_INT(timp_drum),
    RG_INT(timp_weight),
    RG_FLAG(timp_follow),
    RG_INT(metal_modes),
    RG_CHOICE(metal_prefer, kPrefer),
    RG_INT(metal_listen_ms),
    RG_INT(metal_bell_listen_ms),
    RG_INT(metal_kind),
    RG_INT(metal_tube_weight),
    RG_INT(metal_church_weight),
    RG_FLOAT(metal_floor_db, "%.1f"),
    RG_FLOAT(metal_tube_floor_db, "%.1f"),
    RG_FLOAT(metal_church_floor_db, "%.1f"),
    RG_FLOAT(metal_crot_floor_db, "%.1f"),
    RG_FLOAT(metal_pan_floor_db, "%.1f"),
    RG_TEXT(input_name),
    RG_DOUBLE(cut_length_mm, "%.1f"),
    RG_DOUBLE(cut_width_mm, "%.1f"),
    RG_DOUBLE(cut_thickness_mm, "%.2f"),
    RG_DOUBLE(cut_min_mm, "%.2f"),
    RG_CHOICE(cut_material, kMaterial),
};
#undef RG_SETTING
#undef RG_INT
#undef RG_FLAG
#undef RG_FLOAT
#undef RG_DOUBLE
#undef RG_TEXT
#undef RG_CHOICE

constexpr size_t kCount = std::size(kSettings);
static_assert(kCount == 63, "the settings file has 63 keys");

constexpr bool keys_unique() {
  for (size_t i = 0; i < kCount; ++i)
    for (size_t j = i + 1; j < kCount; ++j)
      if (std::string_view(kSettings[i].key) == kSettings[j].key) return false;
  return true;
}
static_assert(keys_unique(), "a key is in the table twice");

consteval size_t index_of(std::string_view key) {
  for (size_t i = 0; i < kCount; ++i)
    if (key == kSettings[i].key) return i;
  throw "no such key";
}
constexpr size_t kResoPer = index_of("reso_per_reading");
constexpr size_t kMetalPer = index_of("metal_per_reading");

// What the loader saw besides the values: which keys occurred, and the keys
// of older files, which have no field of their own.
struct Loaded {
  std::array<bool, kCount> seen{};
  bool metal_tubes = false, bell_type = false;
  int32_t tubes = 0, bell = 0;
};

template <typename T>
T* field_of(rg_settings* s, const Setting& k) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(s) + k.offset);
}
template <typename T>
const T* field_of(const rg_settings* s, const Setting& k) {
  return reinterpret_cast<const T*>(reinterpret_cast<const char*>(s) + k.offset);
}

void read_value(rg_settings* s, const Setting& k, const std::string& value) {
  const char* v = value.c_str();
  switch (k.kind) {
    case Kind::Int:
      *field_of<int32_t>(s, k) = read_int(v);
      break;
    case Kind::Flag:
      *field_of<int32_t>(s, k) = read_int(v) != 0;
      break;
    case Kind::Float:
      *field_of<float>(s, k) = static_cast<float>(read_double(v));
      break;
    case Kind::Double:
      *field_of<double>(s, k) = read_double(v);
      break;
    case Kind::Text:
      rg_settings_copy_text(field_of<char>(s, k), k.size, v);
      break;
    case Kind::Choice: {
      int32_t x = k.choice->fallback;
      for (int i = 0; i < k.choice->count; ++i)
        if (value == k.choice->words[i]) x = i;
      *field_of<int32_t>(s, k) = x;
      break;
    }
  }
}

// Keys of older files: the kind of metal was two keys, and one floor served
// tubes, church bells and crotales.
void read_older(rg_settings* s, Loaded* seen, const std::string& key, const char* v) {
  if (key == "metal_tubes") {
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

// One line without its newline. A zero byte ends the line's text: what
// follows it up to the newline is ignored.
void take_line(rg_settings* s, Loaded* seen, const std::string& raw) {
  const std::string line = raw.substr(0, raw.find('\0'));
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string key = line.substr(0, eq);
  std::string value = line.substr(eq + 1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
  for (size_t i = 0; i < kCount; ++i) {
    if (key != kSettings[i].key) continue;
    read_value(s, kSettings[i], value);
    seen->seen[i] = true;
    return;
  }
  read_older(s, seen, key, value.c_str());
}

// Writes a text field as it will be read back: no control character may
// reach the file, or a device name could add lines of its own.
void put_text(std::FILE* f, const char* key, const char* text, int size) {
  char clean[RG_STRETCH_FILE_BYTES];
  if (size > RG_STRETCH_FILE_BYTES) size = RG_STRETCH_FILE_BYTES;
  std::memcpy(clean, text, size);
  rg_settings_clean_text(clean, size);
  std::fprintf(f, "%s=%s\n", key, clean);
}

void write_value(std::FILE* f, const rg_settings* s, const Setting& k) {
  switch (k.kind) {
    case Kind::Int:
    case Kind::Flag:
      std::fprintf(f, "%s=", k.key);
      std::fprintf(f, k.format, *field_of<int32_t>(s, k));
      break;
    case Kind::Float:
      std::fprintf(f, "%s=", k.key);
      std::fprintf(f, k.format, static_cast<double>(*field_of<float>(s, k)));
      break;
    case Kind::Double:
      std::fprintf(f, "%s=", k.key);
      std::fprintf(f, k.format, *field_of<double>(s, k));
      break;
    case Kind::Text:
      put_text(f, k.key, field_of<char>(s, k), k.size);
      return;
    case Kind::Choice: {
      int32_t v = *field_of<int32_t>(s, k);
      std::fprintf(f, "%s=%s", k.key, k.choice->words[v >= 0 && v < k.choice->count ? v : k.choice->fallback]);
      break;
    }
  }
  std::fputc('\n', f);
}

}  // namespace

int rg_settings_save_record(const rg_settings* s, const char* path) {
  if (!s || !path) {
    errno = EINVAL;
    return 0;
  }
  // Written whole beside the file and moved over it: a full disk leaves the
  // last settings as they were, never a cut-off file.
  rg_whole_file f(path);
  if (!f.open()) return 0;
  for (const Setting& k : kSettings) write_value(f.get(), s, k);
  return f.commit() ? 1 : 0;
}

int rg_settings_load_record(rg_settings* s, const char* path) {
  if (!s || !path) {
    errno = EINVAL;
    return 0;
  }
  // Only a regular file of a size a settings file can have is read: a FIFO
  // or a device in its place would never end.
  std::string bytes;
  if (!rg_file_read_whole(path, kMaxFileBytes, &bytes)) return 0;
  // Read into a copy, so that nothing of a file that cannot be read counts.
  rg_settings fresh = *s;
  Loaded seen;
  try {
    // Whole lines up to their newline, whatever bytes they hold: a line read
    // in pieces would cut a long stretch_file path, and a stray zero byte
    // must not join a line to the next.
    size_t at = 0;
    while (at < bytes.size()) {
      size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      take_line(&fresh, &seen, bytes.substr(at, end - at));
      at = end + 1;
    }
  } catch (...) {
    errno = ENOMEM;
    return 0;
  }

  // Files from before the per-view settings: every view counts taps alike.
  if (!seen.seen[kResoPer]) fresh.reso_per_reading = fresh.taps_per_reading;
  if (!seen.seen[kMetalPer]) fresh.metal_per_reading = fresh.taps_per_reading;
  if (seen.metal_tubes)
    fresh.metal_kind = seen.tubes == 0                      ? RG_METAL_PLATE
                       : (seen.bell_type && seen.bell != 0) ? RG_METAL_CHURCH
                                                            : RG_METAL_TUBE;
  rg_settings_validate(&fresh);
  *s = fresh;
  return 1;
}

int rg_settings_save(const rg_app* app, const char* path) {
  return app ? rg_settings_save_record(&app->settings, path) : 0;
}

int rg_settings_load(rg_app* app, const char* path) { return app ? rg_settings_load_record(&app->settings, path) : 0; }
