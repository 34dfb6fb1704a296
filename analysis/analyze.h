// Single-tone tap analysis: one captured tap becomes one measured tone.
//
// A coarse stage windows the first 250 ms after the start with a half-cosine
// fade, zero-pads it to at least four times its length and takes a radix-2
// FFT; the strongest peaks at least 60 cents apart (or one near a locked
// target) are refined by a parabola through the log powers. A fine stage
// (tone_fit.h) measures each candidate; candidates are ranked by strength,
// fit and, for taps, by how many cycles and how long they ring. Optional
// rules prefer the fundamental of a held note or of a drum's harmonic series,
// and a lug-band search can measure a drum lug's tone inside a given band
// with Goertzel scans of the sound decimated by 4.
//
//   rg_analysis_params p;
//   rg_analysis_defaults(&p);
//   p.onset = detector.preroll;
//   rg_analysis r;
//   if (rg_analyze(detector.capture, detector.capture_len, &p, &r, fs * clock_ratio) == 0) {
//     /* r.freq_hz, r.decay_ms, r.fit_quality ... */
//   }
#pragma once

#include <cmath>

#include "analysis/records.h"

// The clipping rule. A sample this close to full scale is clipped, and so is
// the sixth and every later sample of a run of loud samples that do not move:
// a converter or an earlier stage that clipped holds its value.
constexpr float RG_CLIP_LEVEL = 0.999f;
constexpr float RG_FLAT_LEVEL = 0.3f;     // a loud sample
constexpr float RG_FLAT_STEP = 0.00002f;  // moved less than this from the one before
constexpr int RG_FLAT_RUN = 6;            // this many of them in a row

// 1 when x is loud and moved less than RG_FLAT_STEP from prev.
inline int rg_flat_pair(float x, float prev) {
  return static_cast<int>(std::fabs(x) > RG_FLAT_LEVEL) & static_cast<int>(std::fabs(x - prev) < RG_FLAT_STEP);
}

// The rule one sample at a time: *run counts the flat pairs in a row ending
// with x, plus one; returns 1 when x counts as clipped.
inline int rg_clip_step(float x, float prev, int* run) {
  *run = rg_flat_pair(x, prev) ? *run + 1 : 1;
  return std::fabs(x) >= RG_CLIP_LEVEL || *run >= RG_FLAT_RUN;
}

// Index of the last clipped sample, or -1; -1 when count <= 0.
int rg_find_clipping(const float samples[], int count);

// A fit that explains less than half the energy is noise, not a ringing tone.
constexpr float RG_CLEAR_FIT = 0.5f;
// A tone ringing longer than 20 s is a steady sound, not a tap.
constexpr float RG_TAP_MAX_DECAY_MS = 20000.0f;
// A struck bell rings far longer: a big bell's hum keeps ringing for a minute
// and more, and within a listening time of a few seconds it hardly decays. A
// tone that does not decay at all is still not a mode.
constexpr float RG_BELL_MAX_DECAY_MS = 600000.0f;

// 1 when a valid measured tone is a knock's noise and not a ring: it died
// within 60 ms and fitted worse than 0.97 (a real ring that short fits as a
// tone does). rg_analyze refuses such a tone as RG_ERR_NOT_CLEAR.
int rg_is_knock(const rg_analysis* r);

// Where a tap's measuring begins, shared by rg_analyze and rg_analyze_modes.
struct rg_tap_start {
  int onset;      // max(0, params onset); the pre-roll before it is the noise sample
  int start;      // the onset (plus lead_in_ms), or 2 ms after the last clipped sample
  int clipped;    // 1 when the tap clipped
  int noise_len;  // samples the quick noise test compares; 0 when under 20 ms can be had
};

// Fills *out (cleared first). Returns 0, or RG_ERR_NOTHING (no samples after
// the onset, no rate), RG_ERR_CLIPPED (15 ms or less left after the clipping)
// or RG_ERR_NO_TONE (a sample that is not a finite number).
int rg_find_start(const float samples[], int count, const rg_analysis_params* params, double rate, rg_tap_start* out);

// The quick noise test of a candidate: 1 when its power in the noise sample
// before the onset is more than half its power in the sound from the start
// (both Hann-windowed); 0 when it passes or there is no room for the test.
int rg_in_noise(const float samples[], const rg_tap_start* tap, double freq, double rate);

// Coarse stage: up to max candidate frequencies in [lo, hi] from the 250 ms
// after start, strongest first; returns their number.
int rg_find_candidates(const float samples[], int count, int start, double freqs[], int max, double rate, double lo,
                       double hi);

// Measures the tap. A null params means the defaults. Returns 0 when the
// result is valid, else its error code.
int rg_analyze(const float samples[], int count, const rg_analysis_params* params, rg_analysis* result, double rate);
