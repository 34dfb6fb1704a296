#include "tests/support/drum_walk.h"

#include <cmath>

#include "engine/app.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"

namespace rg_test {

namespace {

constexpr int kBlock = 480;         // what the main loop hands the engine
constexpr double kTurnShare = 0.8;  // a user turns a lug most of the way, not all of it

tap_shape shape(uint32_t seed) {
  tap_shape s;
  s.rate = drum_walk::kRate;
  s.preroll_s = 0.3;  // quiet before each tap, so the detector is armed again
  s.sound_s = 2.2;
  s.noise_db = -75;
  s.seed = seed;
  return s;
}

}  // namespace

double drum_model::centre_hz() const {
  double sum = 0;
  for (int k = 0; k < lugs; ++k) sum += std::log(lug_hz[0][k]);
  return kCentreRatio * std::exp(sum / lugs);
}

void drum_model::turn(int head, int lug, double cents) { lug_hz[head][lug] *= std::exp2(cents / 1200.0); }

void drum_model::turn_head(int head, double cents) {
  for (int k = 0; k < lugs; ++k) turn(head, k, cents);
}

drum_model make_drum(int n, double batter_hz, double resonant_hz, double spread_c) {
  drum_model d;
  d.lugs = n;
  // A fixed pattern, not noise: the same drum every run.
  static constexpr double pattern[] = {0.9, -0.4, 0.2, -1.0, 0.6, -0.1, 0.35, -0.7,
                                       0.5, -0.3, 0.8, -0.6, 0.1, -0.9, 0.45, -0.2};
  for (int k = 0; k < n; ++k) {
    d.lug_hz[0][k] = batter_hz * std::exp2(spread_c * pattern[k] / 1200.0);
    d.lug_hz[1][k] = resonant_hz * std::exp2(spread_c * pattern[(k + 5) % 16] / 1200.0);
  }
  return d;
}

drum_walk::drum_walk(rg_app* app, const drum_model& drum, uint32_t seed) : app_(app), drum_(drum), seed_(seed) {}

void drum_walk::feed(const std::vector<float>& sound) {
  recording_.insert(recording_.end(), sound.begin(), sound.end());
  // Whole blocks as the main loop gives them; a part block waits for the
  // next sound, as the samples of a recording would.
  const size_t end = recording_.size() - recording_.size() % kBlock;
  int serial = app_->reading_serial;
  for (size_t at = fed_; at < end; at += kBlock) {
    rg_app_audio(app_, recording_.data() + at, kBlock);
    if (app_->reading_serial == serial) continue;
    serial = app_->reading_serial;
    if (app_->last_tap_counted && app_->reading.complete && app_->reading.reading_hz > 0)
      readings_.push_back(app_->reading.reading_hz);
  }
  fed_ = end;
}

void drum_walk::centre_hit() {
  const double f = drum_.centre_hz();
  feed(make_tap({{f, 0.35, 0.5}, {f / drum_model::kCentreRatio, 0.05, 0.3}}, shape(seed_++)));
}

void drum_walk::lug_tap(int head, int lug) {
  const double f = drum_.lug_hz[head][lug];
  feed(make_tap({{f, 0.25, 0.35}, {drum_.centre_hz(), 0.06, 0.5}, {1.5 * f, 0.04, 0.2}}, shape(seed_++)));
}

void drum_walk::knock() { feed(make_tap({{drum_.centre_hz(), 0.5, 0.015}}, shape(seed_++))); }

void drum_walk::rod() {
  // A rod rings far above the lugs' band.
  feed(make_tap({{3.1 * drum_.lug_hz[0][0], 0.3, 0.3}}, shape(seed_++)));
}

void drum_walk::key_ping() {
  feed(make_tap({{app_->drum.drum_note_hz * std::exp2(3700 / 1200.0), 0.3, 0.3}}, shape(seed_++)));
}

// What the view asks before the next tap of a lug (engine/drum.h; the view's
// guidance says it in words).
void drum_walk::turn_as_guided(int head, int lug) {
  const rg_drum& d = app_->drum;
  const int phase = rg_app_drum_phase(app_);
  if (phase != 2 && phase != 4) return;
  // "The lugs are even, but … Give every lug the same small turn": once per round.
  if (rg_app_drum_round_left(app_, head) == drum_.lugs && d.head_off_c[head] != 0 &&
      head_turned_round_[head] != d.head_round[head]) {
    drum_.turn_head(head, -d.head_off_c[head]);
    head_turned_round_[head] = d.head_round[head];
    return;
  }
  // "Lug n is … c below the others: tighten it a little".
  if (d.recheck_lug[head] == lug) drum_.turn(head, lug, -kTurnShare * rg_app_drum_dev(app_, head, lug));
}

bool drum_walk::step(int max_steps) {
  if (steps_ >= max_steps || rg_app_drum_phase(app_) == 6) return false;
  ++steps_;
  const rg_drum& d = app_->drum;
  const rg_reading& r = app_->reading;
  const bool new_reading = r.complete || r.taps_collected == 0;
  if (d.centre_mode) {
    // "The drum is … c above …: give every lug the same small turn".
    if (new_reading && d.note_off && d.centre_hit_hz != turned_for_hit_hz_) {
      drum_.turn_head(0, -d.note_off_c);
      if (app_->settings.drum_reso_preset != 2) drum_.turn_head(1, -d.note_off_c);
      turned_for_hit_hz_ = d.centre_hit_hz;
    }
    centre_hit();
    return true;
  }
  const int head = app_->settings.drum_head, lug = d.sel_lug;
  if (new_reading) turn_as_guided(head, lug);
  lug_tap(head, lug);
  return true;
}

}  // namespace rg_test
