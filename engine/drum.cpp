/*
 * Guides the tuning of a drum lug by lug from the frequencies of its taps. rg_app_drum_reading
 * sends a frequency to centre_hit or lug_reading, as centre_mode says; unless the sound is
 * ignored, it is stored in app->drum and rg_app_drum_advance then picks the phase, the head and
 * the lug to tap next. Readings age by rounds: head_round moves on when a lug was turned, and
 * readings from before round_floor are stale. The query functions compute their answers afresh
 * from app->drum and app->settings, so code that changes either must do so before it calls
 * rg_app_drum_advance.
 */
#include "engine/drum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/glyphs.h"
#include "engine/notes.h"

namespace {

// These two values index the per-head arrays of rg_drum and are what settings.drum_head stores.
constexpr int kBatter = 0, kResonant = 1;
// rg_app_drum_on_preset uses these numbers as the index of its message table, so the order of both
// must match.
constexpr int kPresetSame = 0, kPresetFifth = 1, kPresetNone = 2;
constexpr double kFifth = 1.5;           // "5th up" is a just fifth, not 2^(7/12)
constexpr int kFifthSemis = 7;           // and reads as 7 semitones
constexpr double kBiasPerCent = -1.85;   // each cent the drum sounds sharp lowers the batter lugs' aim by 1.85 c
constexpr double kTurnedCents = 5.0;     // a re-tap that moved more than this was turned
constexpr double kKeyAboveNoteC = 3600;  // three octaves over the note: the tuning key, not the drum
constexpr double kKeyAboveHeadC = 1800;  // an octave and a half over the head: the tuning key
constexpr double kEpsCents = 1e-9;       // a value exactly on a limit counts as on it
// The resonant lugs may be stepped from an octave below to two octaves above the batter's average.
constexpr int kResoSemisLo = -12, kResoSemisHi = 24;
constexpr double kMedianBandSemis = 3.5;  // once lugs are read, their tone lies within ±350 c of their median
constexpr double kBatterBandSemis = 5.0;  // the resonant lugs near the batter's: ±500 c
// Before any lug is read, a lug tone lies this far above the centre hit.
// Drums give their lug tones from about 1.5 to 2.5 times it (a snare at
// 330 Hz tapped at 2.1 times was never taken when the batter's band ended
// at 1.95).
constexpr double kCentreBandLo = 1.15, kCentreBandHiBatter = 2.5, kCentreBandHiResonant = 2.9;
constexpr double kNoteOnSemi = 0.005;  // a note this close to a semitone counts as on it
constexpr double kLowpassHz = 2000.0;
// 2Q of the two sections of a 4th-order Butterworth (Q = 0.5412 and 1.3066).
constexpr double kSectionTwoQ[2] = {1.0823922, 2.61312592};

const rg_drum& drum(const rg_app* app) { return app->drum; }
// The clamp keeps loops over the lugs inside the per-lug arrays whatever number the setting holds.
int lugs(const rg_app* app) { return std::clamp(int(app->settings.drum_lugs), 1, RG_DRUM_MAX_LUGS); }
int green(const rg_app* app) { return app->settings.drum_green_c; }
bool single_headed(const rg_app* app) { return app->settings.drum_reso_preset == kPresetNone; }
bool valid_head(int head) { return head == kBatter || head == kResonant; }
bool within(double c, double limit) { return std::fabs(c) <= limit + kEpsCents; }

// A frequency of 0 marks a lug that was not read yet.
bool measured(const rg_app* app, int h, int k) { return drum(app).lug_hz[h][k] > 0; }
// With round_floor at 3, a reading from round 2 is stale and one from round 3 is not. An unread
// lug is not stale: it is counted as unread instead.
bool stale(const rg_app* app, int h, int k) {
  return measured(app, h, k) && drum(app).lug_round[h][k] < drum(app).round_floor[h];
}
// Since lugs() gives at least 1, a true answer rests on at least one lug that was tested.
bool every_lug(const rg_app* app, int h, bool (*test)(const rg_app*, int, int)) {
  for (int k = 0; k < lugs(app); ++k)
    if (!test(app, h, k)) return false;
  return true;
}
// Fresh asks more than not stale: the reading must be from the current round, not merely from
// round_floor or later.
bool fresh_and_even(const rg_app* app, int h, int k) {
  return rg_app_drum_fresh(app, h, k) && rg_app_drum_even(app, h, k);
}

// The measured lugs of a head, ascending; returns their number.
int sorted_readings(const rg_app* app, int h, double out[RG_DRUM_MAX_LUGS]) {
  int n = 0;
  for (int k = 0; k < lugs(app); ++k)
    if (measured(app, h, k)) out[n++] = drum(app).lug_hz[h][k];
  std::sort(out, out + n);
  return n;
}

// Needs two readings, else 0. With an even number it takes the geometric mean of the middle pair,
// which lies halfway in cents: 200 and 220 Hz give about 209.8 Hz.
double median(const rg_app* app, int h) {
  double v[RG_DRUM_MAX_LUGS];
  const int n = sorted_readings(app, h, v);
  if (n < 2) return 0;
  return n % 2 ? v[n / 2] : std::sqrt(v[n / 2 - 1] * v[n / 2]);
}

// The cast cuts off any fraction, so callers pass whole numbers made with floor or ceil.
double note_of_midi(const rg_app* app, double midi) { return rg_freq_from_midi(int(midi), app->settings.a4_hz); }

// The note's place on the MIDI scale at the main standard.
double midi_of(const rg_app* app, double f) { return 12.0 * std::log2(f / app->settings.a4_hz) + 69.0; }

// Whole cents as a message writes them: never "-0".
double whole(double c) { return std::round(c) + 0.0; }

// Raising the floor along with the round makes all earlier readings of the head stale. lug_reading
// raises head_round alone, which leaves the other lugs no longer fresh but still counted in the
// average.
void new_round(rg_app* app, int h) {
  rg_drum& d = app->drum;
  d.head_round[h] += 1;
  d.round_floor[h] = d.head_round[h];
}

// The format must take the text first and the number second; a format that uses only the text
// leaves the number ignored. rg_app_message cuts the result to its own limit.
void post(rg_app* app, const char* fmt, const char* text, double v) {
  char m[RG_MESSAGE_BYTES * 2];
  std::snprintf(m, sizeof m, fmt, text, v);
  rg_app_message(app, m);
}

void centre_hit(rg_app* app, double f) {
  rg_drum& d = app->drum;
  char text[48];
  rg_app_note_cents(app, 0, text, sizeof text, f);
  if (d.drum_note_hz > 0) {
    const double c = rg_cents(f, d.drum_note_hz);
    // 3600 cents is a factor of 8: with a note of 100 Hz, a sound above 800 Hz is dropped. This
    // comes before anything is stored, so the centre hit is still awaited.
    if (c > kKeyAboveNoteC) {
      post(app, "Ignored a sound at %s - far above the drum's note (the tuning key?)", text, 0);
      return;
    }
    d.centre_hit_hz = f;
    d.centre_mode = 0;
    // Off the note with every batter lug read: note_off holds the phase at 5, so centre hits are
    // asked for until one comes back within the limit.
    if (!within(c, green(app)) && every_lug(app, kBatter, measured)) {
      d.note_off = 1;
      d.note_off_c = c;
    } else {
      d.note_off_c = 0;
      if (d.note_off) {
        // Every lug was given the same turn: all readings are of before it.
        d.note_off = 0;
        new_round(app, kBatter);
        if (!single_headed(app)) new_round(app, kResonant);
      }
    }
    post(app, "The drum gives %s (%+.0f cents from its note)", text, whole(c));
  } else {
    d.centre_hit_hz = f;
    d.centre_mode = 0;
    rg_note nearest{};
    // At A4 = 440 Hz, a first hit of 112 Hz lies at about MIDI 45.3, so the note becomes 110 Hz
    // while centre_hit_hz keeps the 112.
    rg_note_from_freq(&nearest, f, app->settings.a4_hz);  // the nearest note of the main standard, unstretched
    d.drum_note_hz = rg_freq_from_midi(nearest.midi, app->settings.a4_hz);
    post(app, "The drum gives %s now: its note is set to the nearest note - change it at the top right", text, 0);
  }
  // Remembers the rounds this centre hit belongs to. It must follow the new_round calls above, or
  // the hit would at once look out of date to rg_app_drum_phase; a later turn on either head
  // changes the sum and so asks for a new hit.
  d.note_rounds = d.head_round[kBatter] + d.head_round[kResonant];
  rg_app_drum_advance(app);
}

void lug_reading(rg_app* app, double f) {
  rg_drum& d = app->drum;
  // A stored head that is neither 0 nor 1 would index outside the arrays, so it is read as the
  // batter.
  const int h = valid_head(app->settings.drum_head) ? app->settings.drum_head : kBatter;
  if (d.sel_lug < 0 || d.sel_lug >= lugs(app)) d.sel_lug = 0;
  const int L = d.sel_lug;
  const double a = rg_app_drum_avg(app, h);
  // 1800 cents is a factor of about 2.83: with a head average of 200 Hz, sounds above about 566 Hz
  // are dropped and the old reading stays. Without an average nothing is dropped here.
  if (a > 0 && rg_cents(f, a) > kKeyAboveHeadC) {
    char text[48], m[RG_MESSAGE_BYTES * 2];
    rg_app_note_cents(app, 0, text, sizeof text, f);
    std::snprintf(m, sizeof m, "Ignored a sound at %s - far above lug %d's head (the tuning key?)", text, L + 1);
    rg_app_message(app, m);
    return;
  }
  const double old = d.lug_hz[h][L];
  d.moved_lug = -1;
  // A re-tap is a second reading in a row of the same lug, or a reading of the lug that
  // rg_app_drum_advance asked to have checked again. Other repeat readings replace the value
  // without counting as a turn.
  const bool re_tap = (L == d.last_lug && h == d.last_head) || L == d.recheck_lug[h];
  if (old > 0 && re_tap) {
    const double c = rg_cents(f, old);
    // From 200 to 201 Hz is about 8.6 cents, so the lug was turned and a new round begins. The
    // other lugs then need confirming but stay in the average, since round_floor does not move.
    if (!within(c, kTurnedCents)) d.head_round[h] += 1;
    d.moved_lug = L;
    d.moved_c = c;
  }
  d.lug_hz[h][L] = f;
  // Stored after the round may have moved on, so the lug just read is always fresh.
  d.lug_round[h][L] = d.head_round[h];
  d.last_lug = L;
  d.last_head = h;
  bool any_stale = false;
  for (int k = 0; k < lugs(app); ++k) any_stale = any_stale || d.lug_round[h][k] < d.round_floor[h];
  // The hint to give every lug the same turn has served once no lug's round lies before the floor.
  if (!any_stale) d.head_off_c[h] = 0;
  rg_app_drum_advance(app);
}

// Each section is a second-order low-pass divided through by a0: c[0] to c[2] weigh the inputs,
// c[3] and c[4] the past outputs. A steady input keeps its level, because both sides sum to 2(1 -
// cos w)/a0. The states are cleared because they hold samples taken at the former rate.
void make_lowpass(rg_drum_filter& f, double fs) {
  const double w = 2.0 * std::numbers::pi * kLowpassHz / fs;
  const double cw = std::cos(w), sw = std::sin(w);
  for (int s = 0; s < 2; ++s) {
    const double alpha = sw / kSectionTwoQ[s];
    const double a0 = 1.0 + alpha;
    double* c = f.c[s];
    c[0] = (1.0 - cw) / 2.0 / a0;
    c[1] = (1.0 - cw) / a0;
    c[2] = c[0];
    c[3] = -2.0 * cw / a0;
    c[4] = (1.0 - alpha) / a0;
    for (double& v : f.s[s]) v = 0;
  }
  f.rate = fs;
}

}  // namespace

// Filters x in place and keeps its states in f between calls, so the blocks of one stream must
// come in order through the same f. The coefficients are made when the rate differs from the
// stored one, which includes a filter whose rate is still 0.
void rg_drum_lowpass(rg_drum_filter* f, float* x, int n, double fs) {
  if (!f || !x || n <= 0 || !(fs > 0)) return;
  if (f->rate != fs) make_lowpass(*f, fs);
  for (int i = 0; i < n; ++i) {
    double v = x[i];
    for (int s = 0; s < 2; ++s) {
      const double* c = f->c[s];
      double* st = f->s[s];
      // st[0] and st[1] are the last two inputs of the section, st[2] and st[3] its last two
      // outputs. They are shifted older value first, so that none is overwritten before it is
      // copied, and the result feeds the next section.
      const double y = c[0] * v + c[1] * st[0] + c[2] * st[1] - c[3] * st[2] - c[4] * st[3];
      st[1] = st[0];
      st[0] = v;
      st[3] = st[2];
      st[2] = y;
      v = y;
    }
    if (!std::isfinite(v)) {
      // A sample that is no number would hold the states for ever: the
      // filter starts again from silence.
      for (auto& st : f->s)
        for (double& z : st) z = 0;
      v = 0;
    }
    x[i] = float(v);
  }
}

void rg_app_drum_clear(rg_app* app) {
  if (!app) return;
  rg_drum& d = app->drum;
  const float band[2] = {d.lug_band_hz[0], d.lug_band_hz[1]};  // the band of the tap in hand stays
  d = rg_drum{};
  d.lug_band_hz[0] = band[0];
  d.lug_band_hz[1] = band[1];
  // A sum of rounds is never negative, so -1 matches none and phase 6 cannot be reached before a
  // centre hit.
  d.note_rounds = -1;
  // Lug 0 is a real lug, so "no lug" is -1 here and below; a 0 would make the first tap of lug 0
  // look like a re-tap.
  d.last_lug = -1;
  d.moved_lug = -1;
  d.recheck_lug[0] = d.recheck_lug[1] = -1;
  d.centre_mode = 1;
  app->settings.drum_head = kBatter;
  app->reading_serial++;
}

int rg_app_drum_measured(const rg_app* app, int head) {
  if (!app || !valid_head(head)) return 0;
  int n = 0;
  for (int k = 0; k < lugs(app); ++k) n += measured(app, head, k);
  return n;
}

// Averages logarithms, so the result is the middle in cents: 200 and 220 Hz give about 209.8 Hz,
// not 210. Returns 0 when no lug was read.
double rg_app_drum_avg(const rg_app* app, int head) {
  if (!app || !valid_head(head)) return 0;
  const rg_drum& d = drum(app);
  for (int pass = 0; pass < 2; ++pass) {  // the rounds that count, else every reading
    double sum = 0;
    int n = 0;
    for (int k = 0; k < lugs(app); ++k) {
      // In the first pass stale readings are left out, so right after the first lug of a new round
      // is read the average is that lug alone.
      if (!measured(app, head, k) || (pass == 0 && d.lug_round[head][k] < d.round_floor[head])) continue;
      sum += std::log(d.lug_hz[head][k]);
      ++n;
    }
    if (n) return std::exp(sum / n);
  }
  return 0;
}

// Gives the batter lugs an aim slightly off their average to pull the drum back to its note. It
// stays 0 until the note, a centre hit and all batter lugs are there.
double rg_app_drum_bias(const rg_app* app) {
  if (!app) return 0;
  const rg_drum& d = drum(app);
  if (!(d.centre_hit_hz > 0) || !(d.drum_note_hz > 0) || !every_lug(app, kBatter, measured)) return 0;
  const double half = green(app) / 2.0;
  // With the drum 4 cents sharp the product is -7.4; at a limit of 10 cents it is held to -5, so
  // the correction never uses more than half of the green range.
  return std::clamp(kBiasPerCent * rg_cents(d.centre_hit_hz, d.drum_note_hz), -half, half);
}

double rg_app_drum_dev(const rg_app* app, int head, int lug) {
  if (!app || !valid_head(head) || lug < 0 || lug >= RG_DRUM_MAX_LUGS) return 0;
  const double a = rg_app_drum_avg(app, head);
  const double f = drum(app).lug_hz[head][lug];
  if (!(a > 0) || !(f > 0)) return 0;
  const double dev = rg_cents(f, a);
  // Subtracting the bias moves the zero point: at a bias of -5, a batter lug 5 cents below the
  // average reads 0 and one on the average reads +5.
  return head == kBatter ? dev - rg_app_drum_bias(app) : dev;
}

// An unread lug has a deviation of 0 and so counts as even; callers must test separately that it
// was read.
int rg_app_drum_even(const rg_app* app, int head, int lug) {
  return app && within(rg_app_drum_dev(app, head, lug), green(app));
}

int rg_app_drum_round_left(const rg_app* app, int head) {
  if (!app || !valid_head(head)) return 0;
  int n = 0;
  for (int k = 0; k < lugs(app); ++k) n += stale(app, head, k);
  return n;
}

int rg_app_drum_fresh(const rg_app* app, int head, int lug) {
  if (!app || !valid_head(head) || lug < 0 || lug >= lugs(app)) return 0;
  return measured(app, head, lug) && drum(app).lug_round[head][lug] == drum(app).head_round[head];
}

int rg_app_drum_ratio(const rg_app* app, double* ratio) {
  // Cleared before the checks, so a caller that ignores the return value still finds 0.
  if (ratio) *ratio = 0;
  if (!app) return 0;
  const double a = rg_app_drum_avg(app, kBatter), c = drum(app).centre_hit_hz;
  if (!(a > 0) || !(c > 0)) return 0;
  if (ratio) *ratio = a / c;
  return 1;
}

// The batter's target is its own average: its lugs are evened out against one another. The
// resonant target follows from the batter's average and is 0 for a single-headed drum or before a
// batter lug is read.
double rg_app_drum_target(const rg_app* app, int head) {
  if (!app) return 0;
  const double a = rg_app_drum_avg(app, kBatter);
  if (head != kResonant) return a;
  if (single_headed(app) || !(a > 0)) return 0;
  const rg_settings& s = app->settings;
  // A stepped interval wins over the preset. From 200 Hz, 7 semitones give about 299.7 Hz, while
  // the fifth preset gives exactly 300.
  if (s.drum_reso_set) return a * std::exp2(s.drum_reso_semis / 12.0);
  return s.drum_reso_preset == kPresetFifth ? a * kFifth : a;
}

int rg_app_drum_reso_interval(const rg_app* app) {
  if (!app) return 0;
  const rg_settings& s = app->settings;
  if (s.drum_reso_set) return s.drum_reso_semis;
  return s.drum_reso_preset == kPresetFifth ? kFifthSemis : 0;
}

void rg_app_drum_step_reso(rg_app* app, int step) {
  if (!app || single_headed(app)) return;
  rg_settings& s = app->settings;
  // Steps start from the interval now in force, so one step up from the fifth preset gives 8
  // semitones.
  s.drum_reso_semis = std::clamp(rg_app_drum_reso_interval(app) + step, kResoSemisLo, kResoSemisHi);
  s.drum_reso_set = 1;
  app->drum.head_off_c[kResonant] = 0;
  rg_app_drum_advance(app);
}

// Even lugs are enough for the batter; the resonant head's average must also lie within the limit
// of its target, when it has one.
int rg_app_drum_round_ok(const rg_app* app, int head) {
  if (!app || !valid_head(head)) return 0;
  if (!every_lug(app, head, fresh_and_even)) return 0;
  if (head == kBatter || single_headed(app)) return 1;
  const double t = rg_app_drum_target(app, kResonant);
  return !(t > 0) || within(rg_cents(rg_app_drum_avg(app, kResonant), t), green(app));
}

// Picks by priority: an unread lug, a stale one, the lug being worked on, the one furthest off,
// then any that needs confirming in this round. Returns -1 when all are fresh and even.
int rg_app_drum_next_on(const rg_app* app, int head) {
  if (!app || !valid_head(head)) return -1;
  const rg_drum& d = drum(app);
  const int n = lugs(app);
  for (int k = 0; k < n; ++k)
    if (!measured(app, head, k)) return k;
  for (int k = 0; k < n; ++k)
    if (d.lug_round[head][k] < d.round_floor[head]) return k;
  // The user keeps working on the lug just retuned until it is even.
  const int s = d.sel_lug;
  if (head == app->settings.drum_head && s >= 0 && s < n && s == d.moved_lug && head == d.last_head &&
      rg_app_drum_fresh(app, head, s) && !rg_app_drum_even(app, head, s))
    return s;
  int worst = -1;
  double worst_c = 0;
  for (int k = 0; k < n; ++k) {
    const double c = std::fabs(rg_app_drum_dev(app, head, k));
    // The strict comparison keeps the lower-numbered lug when two are equally far off.
    if (!within(c, green(app)) && (worst < 0 || c > worst_c)) worst = k, worst_c = c;
  }
  if (worst >= 0) return worst;
  for (int k = 0; k < n; ++k)
    if (!rg_app_drum_fresh(app, head, k)) return k;
  return -1;
}

int rg_app_drum_next(const rg_app* app) { return app ? rg_app_drum_next_on(app, app->settings.drum_head) : -1; }

// The phases are 0 no note yet, 1 batter lugs unread, 2 batter not even, 3 resonant lugs unread, 4
// resonant not even or off target, 5 centre hit wanted, 6 done. The first test that fails decides,
// so the order of the tests is the order of the work.
int rg_app_drum_phase(const rg_app* app) {
  if (!app) return 0;
  const rg_drum& d = drum(app);
  if (!(d.drum_note_hz > 0)) return 0;
  if (!every_lug(app, kBatter, measured)) return 1;
  if (d.note_off) return 5;
  if (!every_lug(app, kBatter, fresh_and_even)) return 2;
  if (!single_headed(app)) {
    if (!every_lug(app, kResonant, measured)) return 3;
    if (!rg_app_drum_round_ok(app, kResonant)) return 4;
  }
  // A round begun since the last centre hit means lugs were turned after it, so the drum must be
  // hit again.
  if (d.head_round[kBatter] + d.head_round[kResonant] != d.note_rounds) return 5;
  return d.centre_hit_hz > 0 && within(rg_cents(d.centre_hit_hz, d.drum_note_hz), green(app)) ? 6 : 5;
}

void rg_app_drum_advance(rg_app* app) {
  if (!app) return;
  rg_drum& d = app->drum;
  // Runs before the phase is computed, since a new round changes the phase. It cannot repeat on
  // the next call: the new round leaves no resonant lug fresh until each has been read again.
  if (!single_headed(app) && every_lug(app, kResonant, fresh_and_even)) {
    const double t = rg_app_drum_target(app, kResonant);
    const double c = t > 0 ? rg_cents(rg_app_drum_avg(app, kResonant), t) : 0;
    if (t > 0 && !within(c, green(app))) {
      // Even but off its target: every lug the same turn, then round again.
      d.head_off_c[kResonant] = c;
      new_round(app, kResonant);
    }
  }
  const int p = rg_app_drum_phase(app);
  d.centre_mode = p == 0 || p == 5;
  rg_settings& s = app->settings;
  // Phase 6 leaves the head alone, so the user can look at either one when the drum is done.
  if (p == 3 || p == 4)
    s.drum_head = kResonant;
  else if (p != 6)
    s.drum_head = kBatter;
  if (!valid_head(s.drum_head)) s.drum_head = kBatter;
  const int h = s.drum_head;
  const int k = rg_app_drum_next_on(app, h);
  // With nothing left to do on this head, the selection stays where it was.
  if (k >= 0) d.sel_lug = k;
  const bool ask = k >= 0 && (p == 2 || p == 4) && rg_app_drum_round_left(app, h) == 0 &&
                   rg_app_drum_fresh(app, h, k) && !rg_app_drum_even(app, h, k);
  // Marks the lug so that lug_reading treats its next reading as a re-tap and measures its move,
  // even if another lug was read last.
  d.recheck_lug[h] = ask ? k : -1;
  app->reading_serial++;
}

void rg_app_drum_auto(rg_app* app, int head) {
  if (!app || !valid_head(head)) return;
  app->drum.head_off_c[head] = 0;
  app->reading_serial++;
}

// A direction moves to the next semitone and ignores cents; direction 0 shifts by cents.
void rg_app_drum_step_note(rg_app* app, int direction, int cents) {
  if (!app) return;
  rg_drum& d = app->drum;
  if (!(d.drum_note_hz > 0)) return;
  const double x = midi_of(app, d.drum_note_hz);
  // From 45.3 a step up gives 46 and a step down 45. The small tolerance lets a note that rounding
  // left at 44.9999 still go up to 46 instead of landing on 45, where it already is.
  if (direction > 0)
    d.drum_note_hz = note_of_midi(app, std::floor(x + kNoteOnSemi) + 1);
  else if (direction < 0)
    d.drum_note_hz = note_of_midi(app, std::ceil(x - kNoteOnSemi) - 1);
  else
    d.drum_note_hz *= std::exp2(cents / 1200.0);
  d.note_off_c = 0;
  rg_app_drum_advance(app);
}

void rg_app_drum_select(rg_app* app, int lug) {
  if (!app || lug < 0 || lug >= lugs(app)) return;
  app->drum.sel_lug = lug;
  // Does not call rg_app_drum_advance, which would replace the user's choice with its own.
  app->drum.centre_mode = 0;
  rg_app_reset_block(app);
  app->reading_serial++;
}

namespace {

// The lug band and what it is drawn from: 0 none, 1 the head's lugs read,
// 2 the batter's lugs, 3 the centre hit.
int lug_band(const rg_app* app, double* lo, double* hi) {
  *lo = *hi = 0;
  if (!app || app->settings.view != RG_VIEW_DRUM || drum(app).centre_mode) return 0;
  const int h = app->settings.drum_head == kResonant ? kResonant : kBatter;
  const double c = drum(app).centre_hit_hz;
  if (const double m = median(app, h); m > 0) {
    // The factor is about 1.224, so a median of 200 Hz gives a band from about 163 to 245 Hz.
    const double w = std::exp2(kMedianBandSemis / 12.0);
    *lo = m / w, *hi = m * w;
    return 1;
  }
  // A resonant head with fewer than two readings borrows the batter's median, with a wider band:
  // 200 Hz and the Same preset give about 150 to 267 Hz.
  if (h == kResonant && rg_app_drum_measured(app, kBatter) >= 2 && median(app, kBatter) > 0) {
    const double r = median(app, kBatter) * (app->settings.drum_reso_preset == kPresetFifth ? kFifth : 1.0);
    const double w = std::exp2(kBatterBandSemis / 12.0);
    *lo = r / w, *hi = r * w;
    return 2;
  }
  // A centre hit of 100 Hz gives 115 to 250 Hz for the batter and 115 to 290 Hz for the resonant
  // head.
  if (c > 0) {
    *lo = kCentreBandLo * c;
    *hi = (h == kBatter ? kCentreBandHiBatter : kCentreBandHiResonant) * c;
    return 3;
  }
  return 0;
}

}  // namespace

// Both limits are 0 when there is no band; either pointer may be null.
void rg_app_drum_lug_band(const rg_app* app, float* low, float* high) {
  double lo = 0, hi = 0;
  lug_band(app, &lo, &hi);
  if (low) *low = float(lo);
  if (high) *high = float(hi);
}

void rg_app_drum_band_basis(const rg_app* app, char* out, size_t size) {
  if (!out || size == 0) return;
  double lo = 0, hi = 0;
  // A null app gives 0 here, so the branches below that read its settings run only with a real
  // one.
  const int from = lug_band(app, &lo, &hi);
  const bool batter = app && app->settings.drum_head != kResonant;
  if (from == 1)
    std::snprintf(out, size, RG_PLUS_MINUS "%.0f c of the lugs read", kMedianBandSemis * 100);
  else if (from == 2)
    std::snprintf(out, size, RG_PLUS_MINUS "%.0f c of the batter's lugs%s", kBatterBandSemis * 100,
                  app->settings.drum_reso_preset == kPresetFifth ? " a fifth up" : "");
  else if (from == 3)
    std::snprintf(out, size, "%.3g" RG_EN_DASH "%.3g " RG_TIMES " the centre hit", kCentreBandLo,
                  batter ? kCentreBandHiBatter : kCentreBandHiResonant);
  else
    out[0] = '\0';
}

// Copies the head, lug and target in force at the tap, so later changes of the selection do not
// alter them. A tap_lug of -1 stands for a centre hit.
void rg_app_drum_tap(rg_app* app) {
  if (!app) return;
  rg_drum& d = app->drum;
  d.tap_head = app->settings.drum_head;
  if (d.centre_mode) {
    d.tap_lug = -1;
    d.tap_target_hz = d.drum_note_hz;
  } else {
    d.tap_lug = d.sel_lug;
    d.tap_target_hz = rg_app_drum_target(app, d.tap_head);
  }
}

void rg_app_drum_reading(rg_app* app, double f) {
  // The negated comparison also turns away NaN, for which f > 0 is false; isfinite catches
  // infinity.
  if (!app || !(f > 0) || !std::isfinite(f)) return;
  if (app->drum.centre_mode)
    centre_hit(app, f);
  else
    lug_reading(app, f);
}

// --- control actions ------------------------------------------------------------------

void rg_app_drum_on_clear(rg_app* app) {
  if (!app) return;
  rg_app_drum_clear(app);
  rg_app_message(app, "Cleared " RG_EM_DASH " the next drum");
  rg_app_reset_block(app);
}

void rg_app_drum_on_centre(rg_app* app) {
  if (!app || app->settings.drum_head != kBatter) return;
  rg_drum& d = app->drum;
  d.centre_mode = !d.centre_mode;
  // Drops a half-collected reading, so that taps on the middle and on a lug are not mixed in one.
  rg_app_reset_block(app);
  rg_app_message(app, d.centre_mode ? "Hit the middle of the batter head: the next reading is the drum's note"
                                    : "Back to the lugs");
}

void rg_app_drum_on_note(rg_app* app, int direction, int cents) {
  if (!app) return;
  if (!(app->drum.drum_note_hz > 0)) {
    rg_app_message(app, "Hit the middle of the drum first: its note starts from what it gives now");
    return;
  }
  rg_app_drum_step_note(app, direction, cents);
  rg_app_message(app, "The drum's note changed: the lug targets follow - back to the lugs");
}

int rg_app_drum_on_lugs(rg_app* app, int step) {
  if (!app) return 0;
  const int n = app->settings.drum_lugs + step;
  // Refused steps change nothing and return 0. Readings of a lug taken away stay stored and count
  // again if the number goes back up.
  if (n < 4 || n > RG_DRUM_MAX_LUGS || step == 0) return 0;
  app->settings.drum_lugs = n;
  // The selected lug may be the one just removed; the selection then returns to the first.
  if (app->drum.sel_lug >= n) app->drum.sel_lug = 0;
  rg_app_drum_advance(app);
  return 1;
}

int rg_app_drum_on_head(rg_app* app, int head) {
  if (!app || !valid_head(head) || head == app->settings.drum_head) return 0;
  if (head == kResonant && single_headed(app)) {
    rg_app_message(app, "Single-headed: there is no resonant head (choose Same or 5th up for one)");
    return 0;
  }
  rg_drum& d = app->drum;
  app->settings.drum_head = head;
  d.centre_mode = 0;
  d.sel_lug = 0;
  // Needs drum_head set first, as rg_app_drum_next looks at the current head. rg_app_drum_advance
  // is not called, since it picks the head by phase and could undo the switch.
  if (const int k = rg_app_drum_next(app); k >= 0) d.sel_lug = k;
  rg_app_reset_block(app);
  rg_app_message(app, head == kResonant ? "Resonant (bottom) head: its own lugs and target"
                                        : "Batter (top) head: its own lugs and target");
  return 1;
}

void rg_app_drum_on_green(rg_app* app, int cents) {
  if (!app) return;
  app->settings.drum_green_c = std::clamp(cents, 5, 40);
  // A new limit changes which lugs count as even, so the phase and the next lug are worked out
  // again.
  rg_app_drum_advance(app);
}

int rg_app_drum_on_preset(rg_app* app, int preset) {
  if (!app || preset < kPresetSame || preset > kPresetNone) return 0;
  app->settings.drum_reso_preset = preset;
  // Clearing the flag puts the preset back in force over an interval stepped earlier.
  app->settings.drum_reso_set = 0;
  rg_app_drum_auto(app, kResonant);
  rg_app_drum_advance(app);
  constexpr const char* said[] = {"Resonant lugs: the same as the batter's (most resonance)",
                                  "Resonant lugs: a fifth above the batter's (snares, bass drums)",
                                  "Single-headed drum: no resonant head"};
  rg_app_message(app, said[preset]);
  return 1;
}

int rg_app_drum_on_reso(rg_app* app, int step) {
  if (!app) return 0;
  if (single_headed(app)) {
    rg_app_message(app, "Single-headed (None): choose Same or 5th up for a resonant head first");
    return 0;
  }
  rg_app_drum_step_reso(app, step);
  char m[RG_MESSAGE_BYTES];
  // Asks for the interval again instead of adding the step, so at the upper limit a step up still
  // reports +24.
  std::snprintf(m, sizeof m, "Resonant lugs: %+d semitones from the batter's", rg_app_drum_reso_interval(app));
  rg_app_message(app, m);
  return 1;
}
