/*
 * Converts between frequencies, MIDI numbers, note names and interval wording, and re-sets the
 * tuning standard from a reading. A frequency is first placed on the equal-tempered grid; the
 * app-aware functions then compare neighbouring notes against targets moved by the stretch table.
 * One helper fills the note record, so number, octave, pitch class and cents stay consistent. Text
 * functions write through the caller's buffer and size, apart from the note parts, which rely on
 * fixed minimum sizes. Most functions only read the app; re-setting the standard also posts a
 * message and applies the settings.
 */
#include "engine/notes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/glyphs.h"

namespace {

const char kLetters[] = "CCDDEFFGGAAB";
const char* const kShortNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const kIntervals[12] = {"",         "semitone", "tone",    "min 3rd", "Maj 3rd", "4th",
                                    "tri-tone", "5th",      "min 6th", "Maj 6th", "min 7th", "Maj 7th"};

bool is_sharp(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

void place(rg_note* n, int midi, double cents) {
  n->midi = midi;
  // The second modulo keeps the class in 0 … 11 for negative numbers, which makes the octave
  // division exact: MIDI 61 gives class 1 and (61 - 1) / 12 - 1 = 4, MIDI -1 gives class 11 and
  // octave -2.
  n->pitch_class = ((midi % 12) + 12) % 12;
  n->octave = (midi - n->pitch_class) / 12 - 1;
  n->cents = cents;
}

// Cents of f from a stretched target; huge values (f near 0) are bounded so
// that comparisons stay meaningful.
double cents_from(double f, double target) {
  double c = rg_cents(f, target);
  // Written as a negated comparison so that NaN, which fails every comparison, is also replaced by
  // the bound.
  if (!(std::fabs(c) < 1e9)) c = 1e9;
  return c;
}

// An octave past every note, where a run of digits stops counting.
constexpr long kOctaveSaturate = 100000;

// The letter and accidental of a note name at p: the pitch class before the
// octave (B# gives 12, Cb −1) and where they end; nullptr without a letter.
// The glyph accidentals are taken only when `glyphs` is set.
const char* scan_letter(const char* p, bool glyphs, int* pc) {
  static const int kClass[7] = {9, 11, 0, 2, 4, 5, 7};  // A … G
  char c = *p;
  // Only the letter is folded to upper case. A lower-case b after it is still read as a flat, so
  // "bb3" is B flat.
  if (c >= 'a' && c <= 'g') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'G') return nullptr;
  *pc = kClass[c - 'A'];
  ++p;
  if (*p == '#') {
    ++*pc;
    ++p;
  } else if (*p == 'b') {
    --*pc;
    ++p;
  } else if (glyphs && std::strncmp(p, RG_SHARP, 3) == 0) {
    ++*pc;
    p += 3;
  } else if (glyphs && std::strncmp(p, RG_FLAT, 3) == 0) {
    --*pc;
    p += 3;
  }
  return p;
}

int interval_words(char* out, size_t size, int s, double r) {
  char buf[96];
  int n = rg_interval_name(buf, sizeof buf, s);
  // Remainders that would round to minus zero take the plus branch and are clamped: -0.03 prints
  // as "+0.0 cents".
  if (r >= -0.05)
    n += std::snprintf(buf + n, sizeof buf - n, " +%.1f cents", r > 0 ? r : 0.0);
  else
    n += std::snprintf(buf + n, sizeof buf - n, " " RG_MINUS "%.1f cents", -r);
  if (out && size) std::snprintf(out, size, "%s", buf);
  return n;
}

}  // namespace

double rg_freq_from_midi(int midi, double a4) { return a4 * std::exp2((midi - 69) / 12.0); }

void rg_note_from_freq(rg_note* note, double f, double a4) {
  if (!note) return;
  double x = 12.0 * std::log2(f / a4);
  if (!std::isfinite(x)) {  // no frequency: a harmless note, never NaN
    place(note, 69, 0.0);
    return;
  }
  // Bounded before the cast below, since converting a double outside the range of int is
  // undefined.
  if (x > 1e6) x = 1e6;
  if (x < -1e6) x = -1e6;
  // Rounding by floor puts cents in -50 up to but not including 50. For 523.4 Hz at 440, x is
  // about 3.005, so n is 3, the note 72 and the cents about +0.5.
  double n = std::floor(0.5 + x);
  place(note, 69 + static_cast<int>(n), 100.0 * (x - n));
}

const char* rg_note_scan(const char* text, int* midi) {
  int pc = 0;
  const char* p = text ? scan_letter(text, false, &pc) : nullptr;
  // strtol would also accept spaces or a sign, so a digit is demanded first; this is what refuses
  // "A-1".
  if (!p || *p < '0' || *p > '9') return nullptr;
  char* end = nullptr;
  long octave = std::strtol(p, &end, 10);
  // Saturating keeps the multiplication by 12 within int, even when strtol itself has stopped at
  // its largest value.
  if (octave > kOctaveSaturate) octave = kOctaveSaturate;
  if (midi) *midi = pc + 12 * (static_cast<int>(octave) + 1);
  return end;
}

int rg_note_parse(const char* text, int* midi) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // The number must use up the whole text; otherwise the text is tried as a name. A finite number
  // that is fractional or beyond a million is refused outright.
  if (end != text && *end == '\0' && std::isfinite(v)) {
    if (v != std::floor(v) || std::fabs(v) > 1e6) return 0;
    if (midi) *midi = static_cast<int>(v);
    return 1;
  }
  int pc = 0;
  const char* p = scan_letter(text, true, &pc);
  if (!p) return 0;
  long octave = std::strtol(p, &end, 10);
  if (end == p || *end != '\0' || octave < -1 || octave > 12) return 0;
  // The class may lie outside 0 … 11, which carries the note over the octave boundary: B#3 is 12 +
  // 12 * 4 = 60, the same as C4.
  if (midi) *midi = pc + 12 * (static_cast<int>(octave) + 1);
  return 1;
}

const char* rg_pitch_name(int pc) { return (pc >= 0 && pc < 12) ? kShortNames[pc] : "?"; }

int rg_note_parts(const rg_note* note, char* letter, char* accidental, char* octave) {
  // A null note reads as C0, and a class outside 0 … 11 is wrapped so that the letter lookup stays
  // in its table.
  int pc = note ? ((note->pitch_class % 12) + 12) % 12 : 0;
  if (letter) {
    letter[0] = kLetters[pc];
    letter[1] = '\0';
  }
  if (accidental) std::strcpy(accidental, is_sharp(pc) ? RG_SHARP : "");
  char oct[12];
  int n = std::snprintf(oct, sizeof oct, "%d", note ? note->octave : 0);
  if (octave) std::memcpy(octave, oct, n + 1);
  return n;
}

void rg_note_name(const rg_note* note, char* out, size_t size) {
  if (!out || !size) return;
  char letter[2], acc[4], oct[12];
  rg_note_parts(note, letter, acc, oct);
  std::snprintf(out, size, "%s%s%s", letter, acc, oct);
}

int rg_app_stretch_of(const rg_app* app, int midi) {
  if (!app || !app->settings.stretch_on) return 0;
  // Callers probe the neighbours of a note and notes an interval away, which can fall outside the
  // table, so the range is checked before indexing.
  if (midi < RG_STRETCH_LO || midi > RG_STRETCH_HI) return 0;
  return app->stretch[midi];
}

double rg_app_target_hz(const rg_app* app, int midi) {
  if (!app) return 0.0;
  double f = rg_freq_from_midi(midi, app->settings.a4_hz);
  return f * std::exp2(rg_app_stretch_of(app, midi) / 1200.0);
}

void rg_app_note_cents(const rg_app* app, int one_decimal, char* out, size_t size, double f) {
  if (!out || !size) return;
  if (!app || !(f > 0) || !std::isfinite(f)) {
    std::snprintf(out, size, RG_EN_DASH);
    return;
  }
  rg_note n;
  rg_note_from_freq(&n, f, app->settings.a4_hz);
  // Rounded before the sign is chosen, so -0.3 at whole cents becomes "0 c" with no sign. The note
  // is already fixed by then, so +49.6 shows as "+50 c" and does not move to the next note.
  double c = one_decimal ? std::floor(n.cents * 10 + 0.5) / 10 : std::floor(n.cents + 0.5);
  char name[16];
  rg_note_name(&n, name, sizeof name);
  if (c != 0)
    std::snprintf(out, size, "%s %s%.*f c", name, c > 0 ? "+" : RG_MINUS, one_decimal ? 1 : 0, std::fabs(c));
  else
    std::snprintf(out, size, "%s %s c", name, one_decimal ? "0.0" : "0");
}

void rg_app_note_for_a4(const rg_app* app, rg_note* note, double f, double a4) {
  if (!note) return;
  rg_note_from_freq(note, f, a4);
  if (!app || !app->settings.stretch_on || !(f > 0)) return;
  int m = note->midi;
  // The stretch can change which note is nearest, so the notes on both sides are compared too.
  // With both m and m + 1 stretched by -10 cents, a tone 45 cents above unstretched m is +55 from
  // m but -45 from m + 1, which wins. A tie keeps the lower note.
  int best = m - 1;
  double best_c = cents_from(f, rg_freq_from_midi(best, a4) * std::exp2(rg_app_stretch_of(app, best) / 1200.0));
  for (int k = m; k <= m + 1; ++k) {
    double c = cents_from(f, rg_freq_from_midi(k, a4) * std::exp2(rg_app_stretch_of(app, k) / 1200.0));
    if (std::fabs(c) < std::fabs(best_c)) {
      best = k;
      best_c = c;
    }
  }
  place(note, best, best_c);
}

void rg_app_note_for(const rg_app* app, rg_note* note, double f) {
  rg_app_note_for_a4(app, note, f, app ? app->settings.a4_hz : 440.0);
}

int rg_interval_name(char* out, size_t size, int semis) {
  char buf[64];
  int s = semis < 0 ? 0 : semis;
  int n = 0;
  if (s >= 12) n += std::snprintf(buf + n, sizeof buf - n, "%d Octave%s", s / 12, s < 24 ? "" : "s");
  // Whole octaves add nothing here, and only zero semitones become "Unison": 19 gives "1 Octave +
  // 5th", 24 gives "2 Octaves".
  if (s % 12 != 0)
    n += std::snprintf(buf + n, sizeof buf - n, "%s%s", s >= 12 ? " + " : "", kIntervals[s % 12]);
  else if (s == 0)
    n += std::snprintf(buf + n, sizeof buf - n, "Unison");
  if (out && size) std::snprintf(out, size, "%s", buf);
  return n;
}

int rg_interval_text(char* out, size_t size, double f_high, double f_low) {
  double c = rg_cents(f_high, f_low);
  if (!std::isfinite(c)) c = 0;
  double sd = std::floor(c / 100 + 0.5);
  // An upper frequency below the lower one counts as zero semitones, and the whole difference
  // stays in the remainder: -130 cents reads "Unison −130.0 cents".
  if (sd < 1) sd = 0;
  if (sd > 1e6) sd = 1e6;
  int s = static_cast<int>(sd);
  return interval_words(out, size, s, c - 100.0 * s);
}

int rg_app_interval_text(const rg_app* app, char* out, size_t size, double f_high, double f_low) {
  if (!app) return rg_interval_text(out, size, f_high, f_low);
  double c = rg_cents(f_high, f_low);
  if (!std::isfinite(c)) c = 0;
  double dd = std::floor(c / 100 + 0.5);
  if (dd > 1e6) dd = 1e6;
  if (dd < -1e6) dd = -1e6;
  int d = static_cast<int>(dd);
  rg_note m;
  rg_app_note_for_a4(app, &m, f_low, app->settings.a4_hz);
  int s = 0;
  double r = c;
  bool have = false;
  // The stretch can shift the best match by a semitone, so the sizes around the plain rounding are
  // tried. When all three are negative, the result stays unison with the full difference as
  // remainder.
  for (int k = d - 1; k <= d + 1; ++k) {
    if (k < 0) continue;
    // The stretched width of k semitones is 100 k plus the upper note's stretch less the lower's.
    // With -2 below and +3 above, an octave is 1205 cents wide, so a measured 1205 leaves 0.
    double rk = c - (100.0 * k + rg_app_stretch_of(app, m.midi + k) - rg_app_stretch_of(app, m.midi));
    if (!have || std::fabs(rk) < std::fabs(r)) {
      s = k;
      r = rk;
      have = true;
    }
  }
  return interval_words(out, size, s, r);
}

int rg_app_ref_midi(const rg_app* app) { return app ? app->settings.ref_note + 12 * app->settings.ref_oct + 12 : 69; }

double rg_ref_hz_of(int ref_note, int ref_oct, double a4, int stretch_on, int stretch_cents) {
  const int n = ref_note + 12 * ref_oct;  // 57 is A4
  const double f = a4 * std::exp2((n - 57) / 12.0);
  // n is the MIDI number less 12, so n < 121 means MIDI 132 at most, which is RG_STRETCH_HI.
  return stretch_on && n < 121 ? f * std::exp2(stretch_cents / 1200.0) : f;
}

double rg_app_ref_et_hz(const rg_app* app) {
  if (!app) return 440.0;
  return rg_ref_hz_of(app->settings.ref_note, app->settings.ref_oct, app->settings.a4_hz, 0, 0);
}

double rg_app_ref_hz(const rg_app* app) {
  if (!app) return 440.0;
  const rg_settings& s = app->settings;
  return rg_ref_hz_of(s.ref_note, s.ref_oct, s.a4_hz, s.stretch_on, rg_app_stretch_of(app, rg_app_ref_midi(app)));
}

int rg_app_a4_from_reading(rg_app* app, double f) {
  if (!app || !(f > 0) || !std::isfinite(f)) return 0;
  rg_note n;
  rg_app_note_for(app, &n, f);
  double old_a4 = app->settings.a4_hz;
  // Scales the standard by the reading's deviation from its stretched target and rounds to a tenth
  // of a hertz: an unstretched A4 read at 442 Hz with the standard at 440 gives 442.0. Any note
  // works, because only its cents enter.
  double a4 = std::floor(std::exp2(n.cents / 1200.0) * old_a4 * 10 + 0.5) / 10;
  char name[16], dev[24], text[RG_MESSAGE_BYTES * 2];
  rg_note_name(&n, name, sizeof name);
  if (std::fabs(n.cents) < 0.05)
    std::snprintf(dev, sizeof dev, "0.0");
  else
    std::snprintf(dev, sizeof dev, "%s%.1f", n.cents > 0 ? "+" : RG_MINUS, std::fabs(n.cents));
  if (a4 < 400 || a4 > 480) {
    std::snprintf(text, sizeof text,
                  "%s %s cents would need A4 = %.1f Hz " RG_EM_DASH " outside 400" RG_EN_DASH "480 Hz, not changed",
                  name, dev, a4);
    rg_app_message(app, text);
    return 0;
  }
  // A second press (or a reading already within a twentieth of a cent):
  // the standard would stay as it is, so say so rather than "now … (was …)".
  if (a4 == old_a4) {
    std::snprintf(text, sizeof text, "%s already reads 0 cents at A4 = %.1f Hz " RG_EM_DASH " nothing changed", name,
                  a4);
    rg_app_message(app, text);
    return 0;
  }
  std::snprintf(text, sizeof text, "Main tuning standard now A4 = %.1f Hz (was %.1f), so that %s reads 0 cents", a4,
                old_a4, name);
  rg_app_message(app, text);
  // Stored only after both refusals above have returned, and before the settings are applied, so
  // that the new standard is the one applied.
  app->settings.a4_hz = a4;
  rg_app_apply_settings(app);
  return 1;
}
