#include "engine/glyphs.h"
#include "engine/metal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <numbers>

#include "analysis/analyze.h"
#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "engine/readings.h"
#include "engine/views.h"

namespace {

constexpr double kAgreeCents = 50.0;       // strikes, and modes of strikes, this close agree
constexpr float kUnheardLevelDb = -40.0f;  // a consensus mode no strike measured

int kind_of(const rg_app* app) { return app->settings.metal_kind; }
// Any value but the plate counts as a pattern kind, even an unknown one, which find_pattern would
// then search as a pan and strike_note would give the note 0.
bool pattern_kind(int kind) { return kind != RG_METAL_PLATE; }
bool lowest_first(const rg_app* app) { return app->settings.metal_prefer == 1; }

// Nearest spectrum point of a frequency (may lie outside the spectrum).
int point_of(double f) {
  // Adding 0.5 before floor rounds to the nearest point, also for negative values below the
  // spectrum's start.
  const double k = std::floor(RG_SPECTRUM_PER_OCTAVE * std::log2(f / RG_SPECTRUM_LOW_HZ) + 0.5);
  // A frequency of zero or below gives minus infinity or NaN, which fails both comparisons, so the
  // cast to int only sees values it can hold. The fallback lies far outside the spectrum.
  return k > -1e6 && k < 1e6 ? int(k) : -1000000;
}

// The largest spectrum value within two points (about a quarter tone) of f.
float raw_level(const float* spectrum, double f) {
  // This value is returned when no point near f lies inside the spectrum, so such a mode drops
  // below a floor set anywhere above it.
  float v = -200.0f;
  if (!(f > 0.0)) return v;
  const int k = point_of(f);
  for (int i = k - 2; i <= k + 2; ++i)
    if (i >= 0 && i < RG_SPECTRUM_POINTS) v = std::max(v, spectrum[i]);
  return v;
}

// The raw level corrected for how much a mode of this ringing time decays
// inside a Hann window of window_s seconds (none: no correction).
float onset_level(float raw, float decay_ms, double window_s) {
  if (!(window_s > 0.0)) return raw;
  // The decay time is used as the time constant of the amplitude. The lower clamp keeps a decay of
  // 0 from dividing by zero and limits the correction; the upper one treats very long ringing as
  // practically steady.
  const double tau = std::clamp(double(decay_ms) / 1000.0, 0.005, 100.0);
  double s = 0.0;
  for (int k = 0; k < 256; ++k) {
    const double t = (k + 0.5) * window_s / 256.0;
    s += 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * t / window_s)) * std::exp(-t / tau);
  }
  // The 256 midpoint samples of the window alone sum to 128, so s / 128 is the share of the
  // amplitude that the decay leaves. A steady tone gives 1 and no correction; a time constant
  // equal to the window gives about 0.617, which raises the level by about 4.2 dB.
  return float(raw - 20.0 * std::log10(s / 128.0));
}

// The finders answer with indices into f, not with frequencies, so the caller has to keep f to
// read the result.
void find_pattern(int kind, const double* f, const float* level, int n, rg_pattern* p) {
  switch (kind) {
    case RG_METAL_TUBE:
      rg_tube_find(f, level, n, p);
      break;
    case RG_METAL_CHURCH:
      rg_bell_find(f, level, n, p);
      break;
    case RG_METAL_CROTALE:
      rg_crotale_find(f, level, n, p);
      break;
    default:
      rg_pan_find(f, level, n, p);
  }
}

// Works on the slots of one strike as well as on the averaged slots of the reading, so both notes
// follow the same rule. A missing reference slot gives 0, meaning no note.
double strike_note(const double slots[RG_PATTERN_SLOTS], int kind, int weight) {
  switch (kind) {
    case RG_METAL_TUBE:
    case RG_METAL_CHURCH:
      return rg_metal_weighted_note(slots, kind, weight);
    case RG_METAL_CROTALE:
    case RG_METAL_PAN:
      return slots[RG_PATTERN_REFERENCE] > 0.0 ? slots[RG_PATTERN_REFERENCE] : 0.0;
    default:
      return 0.0;
  }
}

// Running sums of log2 f.
struct log_group {
  // Working in log2 makes the mean a geometric one and lets differences convert to cents by a
  // factor of 1200. Both results need at least one member. Two members 10 cents apart give a
  // spread of 5 cents; the max with 0 catches a tiny negative variance from rounding.
  double sum = 0.0, sum2 = 0.0;
  int n = 0;
  void add(double l) { sum += l, sum2 += l * l, ++n; }
  double mean() const { return sum / n; }
  double spread_cents() const { return 1200.0 * std::sqrt(std::max(0.0, sum2 / n - mean() * mean())); }
};

// The largest group of values within tol cents of its lowest member (on
// equal sizes the narrower, then the lower): members[i] is set for each of
// its members. Values not above 0 take no part. Returns its size, 0 when no
// value takes part. Unlike the agreement rule it always names a group, so
// a value that is still to be read can be shown without averaging across
// values that disagree.
int largest_group(const double* values, int n, double tol, int* members) {
  int order[RG_METAL_STRIKES];
  int k = 0;
  for (int i = 0; i < n && i < RG_METAL_STRIKES; ++i) {
    members[i] = 0;
    if (!(values[i] > 0.0) || !std::isfinite(values[i])) continue;
    int at = k++;
    while (at > 0 && values[order[at - 1]] > values[i]) order[at] = order[at - 1], --at;
    order[at] = i;
  }
  int best_s = 0, best_e = -1;
  for (int s = 0; s < k; ++s) {
    int e = s;
    while (e + 1 < k && rg_cents(values[order[e + 1]], values[order[s]]) <= tol) ++e;
    const int size = e - s + 1, best = best_e - best_s + 1;
    const bool narrower = size == best && rg_cents(values[order[e]], values[order[s]]) <
                                              rg_cents(values[order[best_e]], values[order[best_s]]) - 1e-9;
    if (size > best || narrower) best_s = s, best_e = e;
  }
  for (int j = best_s; j <= best_e; ++j) members[order[j]] = 1;
  return best_e - best_s + 1;
}

// A strike counts towards the reading's values: not rejected by a complete
// reading, not outside the running group of an incomplete one.
bool counts(const rg_metal_strike& s) { return !s.rejected && !s.outside; }

// Strike lists from their modes (step 1 of rechoose).
void make_lists(rg_app* app) {
  rg_metal& m = app->metal;
  const float floor_db = *rg_app_floor_ptr(app);  // the red line of the kind in view
  const int most = app->settings.metal_modes;
  for (int i = 0; i < m.metal_strikes; ++i) {
    rg_metal_strike& s = m.strikes[i];
    s.list_count = 0;
    if (lowest_first(app)) {
      for (int k = 0; k < s.a_count && s.list_count < most && s.list_count < RG_METAL_SHOWN; ++k)
        if (s.a_raw_db[k] >= floor_db) s.list[s.list_count++] = s.a_freq[k];
    } else {
      for (int k = 0; k < s.b_count && k < most && k < RG_METAL_SHOWN; ++k) s.list[s.list_count++] = s.b_freq[k];
    }
  }
}

// Each strike's pattern and strike note (pattern kinds).
void make_patterns(rg_app* app) {
  rg_metal& m = app->metal;
  const int kind = kind_of(app);
  const float floor_db = *rg_app_floor_ptr(app);
  const int weight = *rg_app_bell_weight_ptr(app);
  for (int i = 0; i < m.metal_strikes; ++i) {
    rg_metal_strike& s = m.strikes[i];
    // Slots are cleared before the kind is tested, so a plate keeps none from an earlier pattern
    // kind. A slot of 0 means not found.
    std::fill(std::begin(s.slots), std::end(s.slots), 0.0);
    s.note = 0.0;
    if (!pattern_kind(kind)) continue;
    double f[RG_METAL_MODES_A];
    float level[RG_METAL_MODES_A];
    int n = 0;
    // Modes above the floor are packed to the front of f, so the pattern's indices refer to f and
    // not to a_freq. They are turned into frequencies below, which lets rg_app_metal_retube work
    // later without a new search.
    for (int k = 0; k < s.a_count; ++k)
      if (s.a_raw_db[k] >= floor_db) f[n] = s.a_freq[k], level[n++] = s.a_raw_db[k];
    rg_pattern p;
    find_pattern(kind, f, level, n, &p);
    if (p.found)
      for (int j = 0; j < RG_PATTERN_SLOTS; ++j)
        if (p.slots[j] >= 0) s.slots[j] = f[p.slots[j]];
    s.note = strike_note(s.slots, kind, weight);
  }
}

// The agreement of the strikes. A complete reading is judged by the
// agreement rule; an incomplete one keeps its largest agreeing group as its
// running value, the others left outside it but not rejected.
void judge(rg_app* app) {
  rg_metal& m = app->metal;
  const int n = m.metal_strikes;
  for (rg_metal_strike& s : m.strikes) s.rejected = s.outside = 0;
  m.metal_disagree = 0;
  m.metal_rejected = 0;
  m.metal_unfound = 0;
  if (n <= 0) return;
  double values[RG_METAL_STRIKES];
  int valued = 0;
  for (int i = 0; i < n; ++i) {
    const rg_metal_strike& s = m.strikes[i];
    values[i] = pattern_kind(kind_of(app)) ? s.note : (s.list_count > 0 ? s.list[0] : 0.0);
    valued += values[i] > 0.0;
  }
  int used[RG_METAL_STRIKES] = {};
  if (!m.metal_complete) {
    if (largest_group(values, n, kAgreeCents, used) > 0)
      for (int i = 0; i < n; ++i) m.strikes[i].outside = !used[i];
    return;
  }
  const int u = rg_agree_within(values, n, used, kAgreeCents);
  if (u == 0 && valued < std::min(n, 2)) {
    // Nothing to agree on: one strike or none had a value.
    m.metal_unfound = 1;
    return;
  }
  for (int i = 0; i < n; ++i) m.strikes[i].rejected = u > 0 && !used[i];
  m.metal_disagree = u == 0;
  m.metal_rejected = u > 0 ? n - u : 0;
}

// No reading: the strikes disagree, or too few had a value.
bool no_reading(const rg_metal& m) { return m.metal_disagree || m.metal_unfound; }

void choose_shown(rg_app* app) {
  rg_metal& m = app->metal;
  const int most = std::min(app->settings.metal_modes, RG_METAL_SHOWN);
  m.shown_count = 0;
  if (lowest_first(app)) {
    for (int k = 0; k < m.modes_a_count && m.shown_count < most; ++k)
      if (m.raw_db[k] >= *rg_app_floor_ptr(app)) m.shown[m.shown_count++] = m.modes_a[k];
  } else {
    for (int k = 0; k < m.modes_b_count && k < most; ++k) m.shown[m.shown_count++] = m.modes_b[k];
  }
}

// The modes the kept strikes share, and their heard pitch.
void make_consensus(rg_app* app) {
  rg_metal& m = app->metal;
  m.consensus_count = 0;
  std::memset(m.consensus, 0, sizeof m.consensus);
  if (!no_reading(m) && m.metal_strikes >= 1) {
    double v[RG_METAL_STRIKES * RG_METAL_SHOWN];
    int nv = 0;
    for (int i = 0; i < m.metal_strikes; ++i) {
      const rg_metal_strike& s = m.strikes[i];
      if (!counts(s)) continue;
      for (int k = 0; k < s.list_count; ++k)
        if (s.list[k] > 0.0) v[nv++] = std::log2(s.list[k]);
    }
    std::sort(v, v + nv);
    log_group groups[RG_METAL_STRIKES * RG_METAL_SHOWN];
    int ng = 0;
    double lowest = 0.0;  // of the current group: the running mean must not creep past the limit
    for (int i = 0; i < nv; ++i) {
      if (ng == 0 || (v[i] - groups[ng - 1].mean()) * 1200.0 > kAgreeCents || (v[i] - lowest) * 1200.0 > kAgreeCents) {
        ++ng;
        lowest = v[i];
      }
      groups[ng - 1].add(v[i]);
    }
    // The groups with the most members (the lower on equal counts), reported low to high.
    bool chosen[RG_METAL_STRIKES * RG_METAL_SHOWN] = {};
    const int most = std::min(app->settings.metal_modes, RG_METAL_SHOWN);
    for (int c = 0; c < most; ++c) {
      int best = -1;
      for (int g = 0; g < ng; ++g)
        if (!chosen[g] && (best < 0 || groups[g].n > groups[best].n)) best = g;
      if (best < 0) break;
      chosen[best] = true;
    }
    for (int g = 0; g < ng; ++g) {
      if (!chosen[g]) continue;
      rg_metal_mode& c = m.consensus[m.consensus_count++];
      c.freq_hz = std::exp2(groups[g].mean());
      c.spread = groups[g].spread_cents();
      c.members = groups[g].n;
    }
  }
  double f[RG_METAL_SHOWN], level[RG_METAL_SHOWN];
  for (int c = 0; c < m.consensus_count; ++c) {
    f[c] = m.consensus[c].freq_hz;
    double sum = 0.0;
    int k = 0;
    for (int i = 0; i < m.metal_strikes; ++i) {
      const rg_metal_strike& s = m.strikes[i];
      if (!counts(s)) continue;
      int near = -1;
      double near_d = 0.0;
      for (int a = 0; a < s.a_count; ++a) {
        const double d = std::fabs(rg_cents(s.a_freq[a], f[c]));
        if (d < kAgreeCents && (near < 0 || d < near_d)) near = a, near_d = d;
      }
      if (near >= 0) sum += s.a_onset_db[near], ++k;
    }
    level[c] = k > 0 ? sum / k : kUnheardLevelDb;
  }
  rg_heard_pitch(f, level, m.consensus_count, &m.metal_heard);
}

void clear_slots(rg_metal& m) {
  std::fill(std::begin(m.metal_slots), std::end(m.metal_slots), 0.0);
  std::fill(std::begin(m.metal_slot_counts), std::end(m.metal_slot_counts), 0);
}

// The reading's slots: the geometric mean of each slot over the counting
// strikes whose slot lies in its largest agreeing group (a slot filled by
// another partial on one strike is not averaged with the others).
void make_slots(rg_app* app) {
  rg_metal& m = app->metal;
  clear_slots(m);
  if (no_reading(m)) return;
  for (int j = 0; j < RG_PATTERN_SLOTS; ++j) {
    double f[RG_METAL_STRIKES] = {};
    for (int i = 0; i < m.metal_strikes; ++i)
      if (counts(m.strikes[i])) f[i] = m.strikes[i].slots[j];
    int member[RG_METAL_STRIKES];
    if (largest_group(f, m.metal_strikes, kAgreeCents, member) == 0) continue;
    double sum = 0.0;
    int k = 0;
    for (int i = 0; i < m.metal_strikes; ++i)
      if (member[i]) sum += std::log(f[i]), ++k;
    m.metal_slots[j] = std::exp(sum / k);
    m.metal_slot_counts[j] = k;
  }
}

}  // namespace

// A weighted geometric mean of several estimates of the note: half the reference slot with weight
// 1, and slots 5 and up, divided by 3, 4 and for a tube also 5, with weight w each. Missing slots
// drop out of both sum and divisor. For a reference of 880, slot 5 at 1332 and weight 50, the
// estimates 440 and 444 give about 441.3; weight 0 leaves 440.
double rg_metal_weighted_note(const double slots[RG_PATTERN_SLOTS], int kind, int weight) {
  if (!slots || !(slots[RG_PATTERN_REFERENCE] > 0.0)) return 0.0;
  const double w = std::clamp(weight, 0, 100) / 100.0;
  const int last = kind == RG_METAL_TUBE ? 7 : 6;
  double sum = 0.0;
  int m = 0;
  for (int k = 5; k <= last; ++k) {
    if (!(slots[k] > 0.0)) continue;
    sum += std::log(slots[k] / (k - 2));
    ++m;
  }
  return std::exp((std::log(slots[RG_PATTERN_REFERENCE] / 2.0) + w * sum) / (1.0 + w * m));
}

const char* rg_metal_unfound_text(int kind) {
  return RG_METAL_UNFOUND_TEXT[kind >= RG_METAL_PLATE && kind <= RG_METAL_PAN ? kind : RG_METAL_PLATE];
}

const char* rg_metal_struck_word(int kind) {
  switch (kind) {
    case RG_METAL_TUBE:
      return "tube";
    case RG_METAL_CHURCH:
      return "bell";
    case RG_METAL_CROTALE:
      return "crotale";
    case RG_METAL_PAN:
      return "pan";
    default:
      return "plate";
  }
}

// The pointer leads into the settings, so a caller can read or write the floor of the current
// kind. Fetch it again after metal_kind changes, as it would still point to the former kind's
// value.
float* rg_app_floor_ptr(rg_app* app) {
  if (!app) return nullptr;
  rg_settings& s = app->settings;
  switch (s.metal_kind) {
    case RG_METAL_TUBE:
      return &s.metal_tube_floor_db;
    case RG_METAL_CHURCH:
      return &s.metal_church_floor_db;
    case RG_METAL_CROTALE:
      return &s.metal_crot_floor_db;
    case RG_METAL_PAN:
      return &s.metal_pan_floor_db;
    default:
      return &s.metal_floor_db;
  }
}

// Kinds other than the church bell get the tube's weight; for those without a weighted note
// strike_note ignores it.
int32_t* rg_app_bell_weight_ptr(rg_app* app) {
  if (!app) return nullptr;
  rg_settings& s = app->settings;
  return s.metal_kind == RG_METAL_CHURCH ? &s.metal_church_weight : &s.metal_tube_weight;
}

// Returns 1 where a level floor sifts the modes: for the pattern kinds, and for a plate when the
// lowest modes are preferred.
int rg_app_metal_line(const rg_app* app) {
  if (!app) return 0;
  return app->settings.metal_kind != RG_METAL_PLATE || lowest_first(app) ? 1 : 0;
}

void rg_app_metal_strike(rg_app* app, const rg_analysis* modes_a, int na, const rg_analysis* modes_b, int nb,
                         const float* spectrum, int spectrum_valid, double window_s, int error) {
  if (!app) return;
  rg_metal& m = app->metal;
  na = modes_a ? std::clamp(na, 0, RG_METAL_MODES_A) : 0;
  nb = modes_b ? std::clamp(nb, 0, RG_METAL_MODES_B) : 0;
  const bool valid = spectrum_valid && spectrum;
  if (valid) {
    std::memcpy(m.spectrum, spectrum, sizeof m.spectrum);
    m.spectrum_valid = 1;
    m.spectrum_window_s = window_s;
  }
  m.modes_a_count = na;
  for (int k = 0; k < na; ++k) {
    m.modes_a[k] = modes_a[k];
    m.raw_db[k] = valid ? raw_level(spectrum, modes_a[k].freq_hz) : 0.0f;
    m.onset_db[k] = onset_level(m.raw_db[k], modes_a[k].decay_ms, m.spectrum_window_s);
  }
  m.modes_b_count = nb;
  for (int k = 0; k < nb; ++k) m.modes_b[k] = modes_b[k];
  app->tap_serial++;  // the strike is taken, counted or not

  const char* refused = nullptr;
  if (na == 0 && nb == 0)
    refused = error == RG_ERR_CLIPPED ? "Input overloaded on that tap " RG_EM_DASH " not counted. Lower the input level"
                                      : "No clear ringing tones (noise?) " RG_EM_DASH " strike not counted";
  else if (kind_of(app) == RG_METAL_PLATE && error == RG_ERR_NOT_CLEAR)
    refused = "Not a clear tone " RG_EM_DASH " tap not counted";  // a knock on the bench or the frame
  if (refused) {
    m.shown_count = 0;
    m.last_strike_counted = 0;
    app->reading_serial++;
    rg_app_message(app, refused);
    return;
  }
  const int per = std::max(1, int(app->settings.metal_per_reading));
  if (m.metal_complete || m.metal_strikes >= per) {
    m.metal_complete = 0;
    m.metal_strikes = 0;
  }
  rg_metal_strike& s = m.strikes[m.metal_strikes++];
  std::memset(&s, 0, sizeof s);
  s.a_count = na;
  for (int k = 0; k < na; ++k) {
    s.a_freq[k] = m.modes_a[k].freq_hz;
    s.a_raw_db[k] = m.raw_db[k];
    s.a_onset_db[k] = m.onset_db[k];
  }
  s.b_count = nb;
  for (int k = 0; k < nb; ++k) s.b_freq[k] = modes_b[k].freq_hz;
  if (m.metal_strikes >= per) m.metal_complete = 1;
  m.last_strike_counted = 1;

  rg_app_metal_rechoose(app);

  if ((na > 0 && modes_a[0].clipped) || (nb > 0 && modes_b[0].clipped))
    rg_app_message(app, "Input overloaded at the strike " RG_EM_DASH
                        " measured the clean ringing after it. Lower the input level");
  else if (m.shown_count == 0)
    rg_app_message(app, "No mode reaches the red line " RG_EM_DASH " drag it down");
  else
    rg_app_message(app, "");
  char text[RG_MESSAGE_BYTES];
  if (m.metal_disagree) {
    rg_agree_text(text, sizeof text, 0, m.metal_strikes, "strikes", kAgreeCents);
    rg_app_message(app, text);
  } else if (m.metal_unfound) {
    rg_app_message(app, rg_metal_unfound_text(kind_of(app)));
  } else if (m.metal_rejected > 0) {
    rg_agree_text(text, sizeof text, m.metal_strikes - m.metal_rejected, m.metal_strikes, "strikes", kAgreeCents);
    rg_app_message(app, text);
  }
}

// Can be run again at any time, since it reads only stored modes and settings. For pattern kinds
// reading_serial rises twice, here and in rg_app_metal_retube, so it shows that something changed,
// not how often.
void rg_app_metal_rechoose(rg_app* app) {
  if (!app) return;
  rg_metal& m = app->metal;
  m.metal_strikes = std::clamp(m.metal_strikes, 0, RG_METAL_STRIKES);
  make_lists(app);
  make_patterns(app);
  judge(app);
  choose_shown(app);
  make_consensus(app);
  if (pattern_kind(kind_of(app))) {
    make_slots(app);
    rg_app_metal_retube(app);
  } else {
    // A plate has no note, so what a pattern kind left behind is removed.
    clear_slots(m);
    m.metal_note = 0.0;
    m.metal_note_spread = 0.0;
  }
  app->reading_serial++;
}

// Runs the full pass, so strikes are voted on again with their new notes, which
// rg_app_metal_retube doesn't do.
void rg_app_metal_rebell(rg_app* app) { rg_app_metal_rechoose(app); }

rg_analysis_params rg_app_metal_job_params(const rg_app* app) {
  rg_analysis_params p = app->params;
  p.target_hz = 0.0;
  p.min_hz = 40.0f;
  p.max_hz = 16000.0f;
  p.max_span_ms = 3000.0f;
  p.candidates = 16;
  p.max_decay_ms = RG_BELL_MAX_DECAY_MS;  // a big bell's hum rings on for a minute
  p.check_close = 1;                      // cast and struck metal splits its partials into beating pairs
  p.split_partials = 1;
  return p;
}

namespace {

// The metal job over what the detector has captured of the strike so far.
void measure_capture(const rg_app* app, rg_job* job) {
  const rg_detector& d = app->detector;
  *job = rg_job{};
  job->kind = RG_JOB_METAL;
  job->serial = app->job_serial;
  job->samples = d.capture;
  job->count = d.capture_len;
  job->rate = app->fs * app->clock_ratio;
  job->onset_index = d.preroll;
  job->params = rg_app_metal_job_params(app);
  rg_work_run(job);
}

}  // namespace

void rg_app_metal_take(rg_app* app) {
  if (!app) return;
  if (app->early.shown) {  // the full analysis takes the early value's place
    app->early.shown = 0;
    app->early_serial++;
  }
  rg_app_keep_tap(app);
  app->last_tap_kind = RG_TAP_METAL;
  rg_job job;
  measure_capture(app, &job);
  rg_app_work_done(app, &job);
}

void rg_app_metal_early(rg_app* app) {
  if (!app) return;
  rg_early& e = app->early;
  e = rg_early{};
  e.made = 1;
  e.view = app->settings.view;
  e.onset = app->samples_seen - app->detector.since_onset;
  e.at = app->samples_seen;
  std::unique_ptr<rg_job> job(new (std::nothrow) rg_job);
  std::unique_ptr<rg_app> alone(new (std::nothrow) rg_app);
  if (job && alone) {
    measure_capture(app, job.get());
    *alone = *app;
    alone->message_hook = nullptr;
    alone->settings.metal_per_reading = 1;
    alone->metal.metal_strikes = 0;
    alone->metal.metal_complete = 0;
    rg_app_work_done(alone.get(), job.get());
    const double hz = rg_app_result_hz(alone.get());
    e.note_hz = hz > 0.0 && std::isfinite(hz) ? hz : 0.0;
  }
  e.counts = e.note_hz > 0.0;
  e.shown = e.counts;
  app->early_serial++;
}

void rg_app_metal_retube(rg_app* app) {
  if (!app) return;
  rg_metal& m = app->metal;
  const int kind = kind_of(app), weight = *rg_app_bell_weight_ptr(app);
  m.metal_note = strike_note(m.metal_slots, kind, weight);
  m.metal_note_spread = 0.0;
  double sum = 0.0, sum2 = 0.0;
  int k = 0;
  for (int i = 0; i < m.metal_strikes && i < RG_METAL_STRIKES; ++i) {
    rg_metal_strike& s = m.strikes[i];
    s.note = strike_note(s.slots, kind, weight);
    if (!counts(s) || !(s.note > 0.0)) continue;
    const double l = std::log(s.note);
    sum += l, sum2 += l * l, ++k;
  }
  if (k >= 2 && !no_reading(m)) {
    const double mean = sum / k;
    m.metal_note_spread = 1200.0 / std::numbers::ln2 * std::sqrt(std::max(0.0, sum2 / k - mean * mean));
  }
  app->reading_serial++;
}

void rg_app_metal_clear(rg_app* app) {
  if (!app) return;
  rg_metal& m = app->metal;
  app->job_serial++;
  m.metal_strikes = 0;
  m.metal_complete = 0;
  m.metal_disagree = 0;
  m.metal_rejected = 0;
  m.metal_unfound = 0;
  m.consensus_count = 0;
  m.metal_heard.found = 0;
  clear_slots(m);
  m.metal_note = 0.0;
  app->reading_serial++;
}

const rg_analysis* rg_metal_split_at(const rg_metal& m, double hz) {
  if (!(hz > 0)) return nullptr;
  for (int k = 0; k < m.modes_a_count && k < RG_METAL_MODES_A; ++k) {
    const rg_analysis& a = m.modes_a[k];
    if (a.close_state == RG_CLOSE_FOUND && a.close_hz > 0 && std::fabs(rg_cents(a.freq_hz, hz)) < 50) return &a;
  }
  return nullptr;
}

double rg_metal_beat_s(const rg_analysis& a) { return 1.0 / std::fabs(a.close_hz - a.freq_hz); }
