#include "engine/tone.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/app.h"
#include "engine/notes.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kCeilingOfRate = 0.45;      // partials at or above this share of the rate would come near aliasing
constexpr double kUpperPartialHz = 14000.0;  // upper partials above this only add hiss on small speakers
constexpr double kSilentGain = 0.000001;     // a gain at or below this is silence: the state is cleared
constexpr double kSilentPeak = 0.00001;      // a block this quiet reports no level
constexpr float kNoLevelDb = -100.0f;
constexpr double kSmoothS = 0.006;      // the gain's smoother: short enough to feel at once, long enough not to click
constexpr double kRiseS = 0.002;        // a strike's rise: a mallet's attack without its click
constexpr double kRestrikeS = 1.5;      // a latched struck tone is struck again this often
constexpr double kFullGain = 0.9;       // the gain at volume 100, a little below full scale
constexpr double kVolumeSpanDb = 40.0;  // volume 1 … 100 spans this much
constexpr int kNormPoints = 4096;       // points of one period searched for the waveform's peak
constexpr int kChunk = 1024;            // samples the oscillators run before they restart from the exact phase
constexpr int kCarried = 3;             // partials whose level a strike carries on

struct timbre_partial {
  int multiple;
  double amp;
  double tau_s;  // 0: no decay
};
constexpr timbre_partial kSine[] = {{1, 1.0, 0.0}};
constexpr timbre_partial kSoft[] = {{1, 1.0, 0.0}, {2, 0.45, 0.0}, {3, 0.22, 0.0}, {4, 0.1, 0.0}, {5, 0.05, 0.0}};
constexpr timbre_partial kStruck[] = {{1, 1.0, 1.4}, {4, 0.45, 0.6}, {10, 0.22, 0.3}};

// The partials a timbre generates for one note at one rate: those it leaves
// out leave no gap.
struct partial_list {
  int n = 0;
  int multiple[RG_TONE_PARTIALS];
  double amp[RG_TONE_PARTIALS];
  double tau[RG_TONE_PARTIALS];
  double inc[RG_TONE_PARTIALS];  // phase step per sample

  void add(int m, double a, double tau_s, double f, double rate) {
    const double hz = m * f;
    if (n >= RG_TONE_PARTIALS || !(hz < kCeilingOfRate * rate) || (m != 1 && !(hz < kUpperPartialHz))) return;
    multiple[n] = m;
    amp[n] = a;
    tau[n] = tau_s;
    inc[n] = kTwoPi * m * f / rate;
    ++n;
  }
};

partial_list partials_of(int kind, double f, double rate) {
  partial_list p;
  auto add_all = [&](const auto& table) {
    for (const timbre_partial& t : table) p.add(t.multiple, t.amp, t.tau_s, f, rate);
  };
  switch (kind) {
    case RG_TONE_SOFT:
      add_all(kSoft);
      break;
    case RG_TONE_BRIGHT:
      for (int k = 1; k <= RG_TONE_PARTIALS; ++k) p.add(k, 1.0 / k, 0.0, f, rate);
      break;
    case RG_TONE_STRUCK:
      add_all(kStruck);
      break;
    default:
      add_all(kSine);
      break;
  }
  return p;
}

// One sine per partial by recurrence: each step rotates (cos, sin) by the
// partial's phase step, so a sample costs a few multiplications instead of a
// sine. Started from the exact phase, it stays within 1e-12 of the sine over
// a chunk.
struct oscillators {
  int n = 0;
  double c[RG_TONE_PARTIALS], s[RG_TONE_PARTIALS];
  double dc[RG_TONE_PARTIALS], ds[RG_TONE_PARTIALS];

  void steps(const double* inc, int count) {
    n = count;
    for (int k = 0; k < n; ++k) {
      dc[k] = std::cos(inc[k]);
      ds[k] = std::sin(inc[k]);
    }
  }
  void start(const double* phase) {
    for (int k = 0; k < n; ++k) {
      c[k] = std::cos(phase[k]);
      s[k] = std::sin(phase[k]);
    }
  }
  void advance() {
    for (int k = 0; k < n; ++k) {
      const double cn = c[k] * dc[k] - s[k] * ds[k];
      s[k] = s[k] * dc[k] + c[k] * ds[k];
      c[k] = cn;
    }
  }
  // Σ weight_k × sin_k, in four running sums so the additions overlap.
  double sum(const double* weight) const {
    double a[4] = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4)
      for (int j = 0; j < 4; ++j) a[j] += weight[k + j] * s[k + j];
    for (; k < n; ++k) a[0] += weight[k] * s[k];
    return (a[0] + a[1]) + (a[2] + a[3]);
  }
};

// The gain that brings the timbre's waveform to a peak of 1: its partials
// at zero phase and full level, searched at kNormPoints points of a period.
double normaliser(const partial_list& p) {
  if (p.n == 0) return 1.0;
  double inc[RG_TONE_PARTIALS], zero[RG_TONE_PARTIALS] = {};
  for (int k = 0; k < p.n; ++k) inc[k] = kTwoPi * p.multiple[k] / kNormPoints;
  oscillators o;
  o.steps(inc, p.n);
  o.start(zero);
  double peak = 0;
  for (int j = 0; j < kNormPoints; ++j) {
    peak = std::max(peak, std::fabs(o.sum(p.amp)));
    o.advance();
  }
  return peak > 1e-9 ? 1.0 / peak : 1.0;
}

// The fields the two threads share are read and written whole through
// atomic references on both sides: each side sees the other's last complete
// value.
template <class T>
T shared_load(const T& field, std::memory_order order = std::memory_order_relaxed) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}
template <class T>
void shared_store(T& field, T value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<T>(field).store(value, order);
}

// What the generator reads of the main thread's state, once per block.
struct tone_inputs {
  int strikes, on, hold, kind, volume;
  double hz;
};

tone_inputs read_inputs(const rg_app& app) {
  tone_inputs in;
  // The counter is published after the flags and the note it goes with.
  in.strikes = shared_load(app.tone.strikes, std::memory_order_acquire);
  in.on = shared_load(app.tone.on);
  in.hold = shared_load(app.tone.hold);
  in.kind = shared_load(app.tone.kind);
  in.volume = shared_load(app.tone.volume);
  in.hz = shared_load(app.tone.hz);
  return in;
}

double target_gain(const tone_inputs& in) {
  if (!(in.on || in.hold) || in.volume < 1) return 0.0;
  return kFullGain * std::pow(10.0, -kVolumeSpanDb * (1.0 - in.volume / 100.0) / 20.0);
}

// A struck partial t seconds after its strike: it decays with its own time
// constant from the level it rose to, over kRiseS, from the level c it had.
double struck_gain(double t, double tau, double c) {
  const double r = t < kRiseS ? t / kRiseS : 1.0;
  return std::exp(-t / tau) * (c + (1.0 - c) * r);
}

// A strike of a struck tone: the first partials carry on from the level
// they reached since the last one.
void carry_levels(double* carry, const partial_list& p, double t) {
  for (int k = 0; k < kCarried && k < p.n; ++k) carry[k] = std::exp(-t / p.tau[k]);
}

void silence(float* out, int frames) {
  if (out && frames > 0) std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames));
}

}  // namespace

float rg_app_tone_fill(rg_app* app, float* out, int frames, double sample_rate) {
  silence(out, frames);
  if (!app || !out || frames <= 0) return kNoLevelDb;
  if (!(sample_rate > 0) || !std::isfinite(sample_rate)) {
    shared_store(app->tone.out_level_db, kNoLevelDb);
    return kNoLevelDb;
  }
  const tone_inputs in = read_inputs(*app);
  const double target = target_gain(in);
  const partial_list p = partials_of(in.kind, in.hz, sample_rate);
  if (in.kind != app->tone.norm_kind || std::fabs(in.hz - app->tone.norm_hz) > 0.000001 ||
      sample_rate != app->tone.norm_rate) {
    app->tone.norm = normaliser(p);
    app->tone.norm_hz = in.hz;
    app->tone.norm_kind = in.kind;
    app->tone.norm_rate = sample_rate;
  }
  const double norm = app->tone.norm;
  const bool struck = in.kind == RG_TONE_STRUCK;

  double env = app->tone.env, t = app->tone.time;
  double* carry = app->tone.carry;
  if (in.strikes != app->tone.strikes_seen) {
    app->tone.strikes_seen = in.strikes;
    if (struck && env > kSilentGain && p.n > 0) carry_levels(carry, p, t);
    t = 0.0;
  }

  const double a = std::exp(-1.0 / (kSmoothS * sample_rate));
  const double dt = 1.0 / sample_rate;
  const bool restrikes = struck && in.on && !in.hold;
  double weight[RG_TONE_PARTIALS];
  std::copy(p.amp, p.amp + p.n, weight);
  oscillators osc;
  osc.steps(p.inc, p.n);
  float peak = 0.0f;
  for (int i0 = 0; i0 < frames; i0 += kChunk) {
    const int len = std::min(kChunk, frames - i0);
    osc.start(app->tone.phase);
    for (int i = 0; i < len; ++i) {
      env += (target - env) * (1.0 - a);
      if (restrikes && t >= kRestrikeS) {
        carry_levels(carry, p, t);
        t = 0.0;
      }
      double s = 0.0;
      if (env > kSilentGain && p.n > 0) {
        if (struck)
          for (int k = 0; k < p.n; ++k) weight[k] = p.amp[k] * struck_gain(t, p.tau[k], k < kCarried ? carry[k] : 0.0);
        s = osc.sum(weight);
      }
      if (struck) t += dt;
      osc.advance();
      const float y = static_cast<float>(s * norm * env);
      out[i0 + i] = y;
      peak = std::max(peak, std::fabs(y));
    }
    for (int k = 0; k < p.n; ++k) app->tone.phase[k] = std::fmod(app->tone.phase[k] + len * p.inc[k], kTwoPi);
  }

  if (env > kSilentGain) {
    shared_store(app->tone.env, env);
    app->tone.time = t;
  } else {
    // Silent again: the next start begins at phase zero with no carried level.
    std::fill(std::begin(app->tone.phase), std::end(app->tone.phase), 0.0);
    std::fill(std::begin(app->tone.carry), std::end(app->tone.carry), 0.0);
    app->tone.time = 0.0;
    shared_store(app->tone.env, 0.0);
  }
  const float level = peak > kSilentPeak ? static_cast<float>(20.0 * std::log10(peak)) : kNoLevelDb;
  shared_store(app->tone.out_level_db, level);
  return level;
}

void rg_app_tone_publish(rg_app* app) {
  if (!app) return;
  const rg_settings& s = app->settings;
  const int kind = s.ref_tone >= RG_TONE_SINE && s.ref_tone <= RG_TONE_STRUCK ? s.ref_tone : RG_TONE_SINE;
  shared_store(app->tone.kind, kind);
  shared_store(app->tone.volume, std::clamp<int>(s.out_volume, 0, 100));
  shared_store(app->tone.hz, rg_app_ref_hz(app));
}

float rg_app_tone_level_db(const rg_app* app) { return app ? shared_load(app->tone.out_level_db) : kNoLevelDb; }

void rg_app_tone_closed(rg_app* app) {
  if (app) shared_store(app->tone.out_level_db, kNoLevelDb);
}

void rg_app_tone_strike(rg_app* app) {
  if (!app) return;
  rg_app_tone_publish(app);  // the strike sounds the note and timbre asked for
  std::atomic_ref<int>(app->tone.strikes).fetch_add(1, std::memory_order_release);
}

int rg_app_tone_sounding(const rg_app* app) {
  if (!app) return 0;
  return shared_load(app->tone.on) || shared_load(app->tone.hold) || shared_load(app->tone.env) > kSilentGain;
}

void rg_app_tone_play(rg_app* app, int on) {
  if (!app) return;
  rg_app_tone_publish(app);
  shared_store(app->tone.on, on ? 1 : 0);
  if (!on) return;
  rg_app_tone_strike(app);
  if (app->settings.out_volume <= 0) rg_app_message(app, "The volume is at 0 - raise it at the left");
}

void rg_app_tone_hold(rg_app* app, int held) {
  if (!app) return;
  rg_app_tone_publish(app);
  shared_store(app->tone.hold, held ? 1 : 0);
  if (held) rg_app_tone_strike(app);
}

void rg_app_tone_silence(rg_app* app) {
  if (!app) return;
  if (shared_load(app->tone.on)) shared_store(app->tone.on, 0);
  if (shared_load(app->tone.hold)) shared_store(app->tone.hold, 0);
}
