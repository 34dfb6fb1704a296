// A scripted drum for the tests of Drum head tune: a drum whose lugs sound
// at frequencies the test sets and turns, and a user who taps it as the
// view guides, through rg_app_audio, from the first centre hit to done.
//
// The drum: each lug of each head rings at its own frequency when tapped
// (with the drum's fundamental weaker under it); a hit in the middle of the
// batter head rings at kCentreRatio times the batter lugs' geometric mean.
// Turning a lug by c cents moves its frequency by c cents.
//
// The user, one tap per step, reads what the view shows: in centre mode a
// centre hit; otherwise the blue lug of the head in force, first turning it
// towards the others when the view asks to retune it, turning every lug of
// the head when the view says the head is off its level, and every lug of
// both heads when the drum's note is off. Everything fed to the engine is
// kept, so the same recording can be measured again:
//
//   rg_test::drum_walk walk(app);            // app in the Drum head view
//   while (walk.step()) {}                   // false once the drum is done
//   rg_wav_write_float(path, walk.recording().data(), ...);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/drum.h"

struct rg_app;

namespace rg_test {

struct drum_model {
  static constexpr double kCentreRatio = 0.62;  // the centre's tone under the lugs' (the (1,1) mode lies ~1.6× up)
  int lugs = 8;
  double lug_hz[RG_DRUM_HEADS][RG_DRUM_MAX_LUGS] = {};
  double centre_hz() const;
  void turn(int head, int lug, double cents);
  void turn_head(int head, double cents);
};

// A drum of n lugs: batter lugs about batter_hz and resonant lugs about
// resonant_hz, each off by a fixed pattern of up to ±spread_c cents.
drum_model make_drum(int n, double batter_hz, double resonant_hz, double spread_c);

class drum_walk {
 public:
  // app: initialised, in the Drum head view, its drum cleared and advanced.
  drum_walk(rg_app* app, const drum_model& drum, uint32_t seed = 1);

  // One tap as the view asks for it; false (and nothing done) once the drum
  // is done or after max_steps taps.
  bool step(int max_steps = 200);
  // Taps the view would not take: a knock of the tuning key (dies in
  // ~15 ms), a tap on a rod (a tone far from any lug's) and a ping of the
  // key well above the drum's note.
  void knock();
  void rod();
  void key_ping();

  const drum_model& drum() const { return drum_; }
  const std::vector<float>& recording() const { return recording_; }
  // Each completed reading's frequency, as the engine formed it, in order.
  const std::vector<double>& readings() const { return readings_; }
  int steps() const { return steps_; }
  static constexpr double kRate = 48000.0;

 private:
  void feed(const std::vector<float>& sound);
  void centre_hit();
  void lug_tap(int head, int lug);
  void turn_as_guided(int head, int lug);

  rg_app* app_;
  drum_model drum_;
  uint32_t seed_;
  int steps_ = 0;
  double turned_for_hit_hz_ = 0;  // the centre hit every lug was last turned after
  size_t fed_ = 0;                // samples of the recording given to the engine
  int head_turned_round_[RG_DRUM_HEADS] = {-1, -1};
  std::vector<float> recording_;
  std::vector<double> readings_;
};

}  // namespace rg_test
