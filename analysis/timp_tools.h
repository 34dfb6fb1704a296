// Timpani signal tools: the building blocks of the timpani chain.
//
// Timpani are low and ring long, and their pitch glides for a moment after
// each strike, so the chain works on a copy of the input decimated to about
// 4000 Hz and follows single frequencies with long windows:
//   - the decimator: a Blackman-windowed sinc low-pass of 16·D + 1 taps with
//     a delay line written twice (no wrap in the inner loop), one output per
//     D inputs, then a 10 Hz Butterworth high-pass against DC and rumble;
//   - the drum-size table and the search range it gives;
//   - a Hann-windowed magnitude spectrum with fourfold zero padding;
//   - the small linear solver of analysis/linear_solve.h, with the pivot
//     the timpani fits call singular;
//   - the ring tracker: one frequency demodulated with Blackman windows of
//     a number of cycles, the instantaneous frequency from the phase step
//     between successive windows;
//   - the take-away of a modelled earlier ring (decaying, drifting partials);
//   - the 60-point logarithmic time grid of the pitch curve;
//   - the follower that reads the ringing note's frequency while it sounds.
// Nothing here keeps state beyond the records handed in.
#pragma once

#include <cstdint>

// Decimator state. Both arrays are owned: coef holds taps floats, line 2·taps.
struct rg_timp_dec {
  int32_t factor;  // D: one output per D inputs
  int32_t taps;    // N = 16·D + 1
  float* coef;
  float* line;  // the last N inputs are always line[pos … pos + N)
  int32_t pos;
  int32_t phase;    // inputs since the last output
  double out_rate;  // input rate / D
  double b0, b1, b2, a1, a2;
  double s1, s2;  // high-pass state (transposed direct form II)
};

// What the strike measurement looks for.
struct rg_timp_params {
  float lo_hz;            // lowest frequency a principal tone may have
  float hi_hz;            // highest frequency a principal tone may have
  int32_t need_partners;  // a principal must show at least one overtone partner
  float weight;           // attack weighting in percent
  // Samples this long after the onset are left out of the early joint fit
  // (notes at or above rg_timp_attack_skip_from_hz only); the engine sets it
  // from the settings each time they are applied.
  double attack_skip_s;
};

// One point of a ring track.
struct rg_timp_point {
  float t_s;  // seconds from the time origin given to the tracker
  float hz;   // instantaneous frequency
  float amp;  // negative when a window reaches back to a clipped sample
};

constexpr int RG_TIMP_RING_PARTIALS = 10;

// A ringing sound as up to 10 exponentially decaying partials. Partial k at
// sample index m of the signal it was fitted on is
//   e^(decay_k·t) × (cos_coef_k·cos ψ − sin_coef_k·sin ψ),
//   t = (m − t0) / rate,  ψ = 2π·freq_hz_k·m / rate + drift_k·t.
struct rg_timp_ring_model {
  int32_t count;
  double freq_hz[RG_TIMP_RING_PARTIALS];
  double cos_coef[RG_TIMP_RING_PARTIALS];
  double sin_coef[RG_TIMP_RING_PARTIALS];
  double decay[RG_TIMP_RING_PARTIALS];  // per second, −60 … 0
  double drift[RG_TIMP_RING_PARTIALS];  // radians per second, −4π … 4π
  double t0;                            // sample index of the model's time origin
};

constexpr int RG_TIMP_CURVE_POINTS = 60;  // the pitch curve: 15 ms to 6 s
constexpr int RG_TIMP_DRUMS = 6;          // drum sizes, 0 being "any drum"

// Decimator. init returns 0 when memory runs out (the decimator then holds
// no arrays and produces nothing); free may be called twice. push returns 1
// when it wrote an output sample to *out.
int rg_timp_dec_init(rg_timp_dec* dec, double rate);
void rg_timp_dec_free(rg_timp_dec* dec);
int rg_timp_dec_delay(const rg_timp_dec* dec);  // (N − 1) / 2 input samples
int rg_timp_dec_push(rg_timp_dec* dec, float* out, float x);

// The search range of a drum size at the standard a4: from 3 semitones
// below its lowest note to 3 above its highest. An index outside 0 … 5
// reads as 0 (any drum: 55 Hz to 311.127 Hz at A4 = 440).
void rg_timp_drum_range(int index, float* lo_hz, float* hi_hz, double a4_hz);
// The drum size's own notes as MIDI numbers (C2 to C4, 36 … 60, for any
// drum); an index outside 0 … 5 reads as 0.
void rg_timp_drum_midi(int index, int* lo_midi, int* hi_midi);

// lo 55 Hz, hi 311.127 Hz, partners needed, weight 30 %, no attack skip.
void rg_timp_defaults(rg_timp_params* params);

// The curve's time grid: 0.015 × 400^(j / 59) s; and the point nearest a
// time, −1 below 0.95 × 15 ms or past the last point.
double rg_timp_curve_time(int j);
int rg_timp_curve_index(double t_s);

// Magnitudes |X_k|, k = 0 … 2N, of x[start … start + N) Hann-windowed and
// padded to 4N (bin width rate / 4N), unscaled. N is a power of two; re and
// im are scratch of 4N floats, mag holds 2N + 1. Returns 0 (mag zeroed)
// when the transform's memory cannot be had or N is no power of two.
int rg_timp_spectrum(const float* x, int start, int n, float* re, float* im, float* mag);

// Blackman window of n points with denominator n − 1 into w; returns its sum.
double rg_timp_blackman(double* w, int n);

// Solves a·v = b for the n × n row-major matrix a (destroyed); 1 with v in
// b, 0 when the system is singular (a pivot below 1e-12 in magnitude).
int rg_timp_solve(double* a, double* b, int n);

// Tracks freq_hz through x[0 … count) with Blackman windows of `cycles`
// cycles (at least 20 ms), centres first … last every step samples; each
// point lies between two centres, its time from `origin`. Points whose
// earlier window starts at or before clip_index carry a negative amplitude
// (−1: nothing clipped). Returns the number of points written (at most
// capacity).
int rg_timp_track(const float* x, int count, int first, int last, int step, int origin, double rate, double freq_hz,
                  double cycles, int clip_index, rg_timp_point* out, int capacity);

// Subtracts the model from x[first … end) in place; x[j] is sample j +
// offset of the signal the model was fitted on.
void rg_timp_take_away(const rg_timp_ring_model* model, float* x, int end, int first, int offset, double rate);

// The frequency near freq_hz that the last ~30 cycles (at least min_span_s)
// of x ring at, or 0 when too few samples, the ring's mean level is below
// min_level, or the reading strays more than 30 % from freq_hz. *level (when
// given) receives the mean level.
double rg_timp_follow(const float* x, int count, float* level, double rate, double freq_hz, double min_span_s,
                      double min_level);
