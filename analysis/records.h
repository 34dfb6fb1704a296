// Analysis records: the parameters and the result every tone analysis shares.
//
// rg_analyze, rg_analyze_modes and the fine stage rg_fit_tone all read one
// rg_analysis_params record and fill rg_analysis records. The parameters say
// where the onset sits in the buffer, which frequencies to search, how wide a
// band the fine stage keeps around a candidate and which ranking and checks to
// apply; the result carries the measured frequency, ringing time and fit, the
// signal-to-noise ratio, the close-tone partner and, when the tone could not be
// measured, one of the error codes below. A result with valid 0 always carries
// an error from 1 to 8.
#pragma once

// Error codes of rg_analysis::error (and the return value of rg_analyze when
// the result is not valid).
enum rg_analysis_error {
  RG_ERR_NONE = 0,
  RG_ERR_NOTHING = 1,      // no samples after the onset, no spectral peak, or no envelope
  RG_ERR_BRIEF = 2,        // fewer than 8 envelope points above the envelope threshold
  RG_ERR_MEMORY = 3,       // a scratch buffer could not be had
  RG_ERR_NO_TONE = 4,      // every candidate failed or was rejected
  RG_ERR_CLIPPED = 5,      // less than 15 ms left after the last clipped sample
  RG_ERR_NO_LUG = 6,       // the lug-band search found no clear lug tone
  RG_ERR_NOT_CLEAR = 7,    // the strongest sound died within a few cycles and fitted as noise does: a knock
  RG_ERR_BELOW_RANGE = 8,  // no tone in the range, a clear one below it (freq_hz holds it)
};

// How rg_analyze_modes chooses among the clean modes (rg_analysis_params::
// mode_rule, an int like every field the engine and the files copy).
enum rg_mode_rule {
  RG_MODES_STRONGEST = 0,  // the highest scores
  RG_MODES_APART = 1,      // the highest scores, never two close tones
  RG_MODES_EXPECTED = 2,   // the lowest, then those at the expected places, then as RG_MODES_APART
  RG_MODES_LOWEST = 3,     // in order of frequency from the lowest
};

// Whether a close second tone was found (rg_analysis::close_state).
enum rg_close_state {
  RG_CLOSE_NONE = 0,       // a single tone
  RG_CLOSE_FOUND = 1,      // a beating pair: the close_ fields hold the weaker tone
  RG_CLOSE_UNCERTAIN = 2,  // a poor single fit that no pair explained
};

// No analysis searches above this share of the rate: the converter's
// anti-alias filter rolls off there.
constexpr double RG_MAX_HZ_OF_RATE = 0.45;

struct rg_analysis_params {
  double target_hz;        // locked target frequency; 0 = none
  float min_hz;            // lowest frequency searched
  float max_hz;            // highest frequency searched (never above 0.45 x rate)
  float band_cents;        // half-width of a candidate's band, cents
  float max_span_ms;       // longest stretch after the start the fine stage fits
  float noise_margin_db;   // how far above the noise floor the fitted envelope stays
  int onset;               // index of the onset sample; before it: the noise sample
  int prefer_ringing;      // rank candidates also by how long they ring
  int strength_only;       // rank by strength and fit alone
  int mode_rule;           // rg_mode_rule: how rg_analyze_modes chooses
  int held_note;           // steady-note analysis
  int expect2_semis;       // expected 2nd mode, semitones above the lowest
  int expect3_semis;       // expected 3rd mode
  int prefer_fundamental;  // prefer a lower candidate having the chosen one as a harmonic
  int candidates;          // spectral candidates for rg_analyze_modes; <= 0 means 8
  float band_lo_hz;        // lug band, lower edge; 0 = no lug-band search
  float band_hi_hz;        // lug band, upper edge
  int check_close;         // look for a close second tone
  float lead_in_ms;        // fixed skip after the onset
  int skip_contact;        // measure again from a few ms later, past the contact sound
  float max_decay_ms;      // longest ringing time of a mode; 0 = a tap's (RG_TAP_MAX_DECAY_MS)
  int split_partials;      // with check_close: a pair closer than the bar's limit counts when the
                           // window holds enough of its beat (cast and struck metal splits its partials)
};

struct rg_analysis {
  int valid;              // 1 when a tone was measured
  int error;              // 0 or an rg_analysis_error code
  double freq_hz;         // measured frequency
  double coarse_hz;       // candidate the fine stage started from
  float decay_ms;         // time for the amplitude to fall by e; 1e9 when it does not decay
  float snr_db;           // envelope peak against the pre-roll noise; 0 when not known (snr_known 0)
  float fit_quality;      // 1 - residual / signal energy over the fit window, >= 0
  float cycles_used;      // cycles inside the fit window
  float window_ms;        // length of the fit window
  float lag_ms;           // held note: how long before the samples' end the fit window ends (its filter's delay)
  int clipped;            // the tap clipped; analysed from after the last clipped sample
  float lug_level_db;     // lug band: band peak against the strongest power up to 1200 Hz
  float lug_median_db;    // lug band: band peak against the band's median power
  int close_state;        // rg_close_state: 0 no close tone, 1 found, 2 uncertain
  double close_hz;        // weaker tone of a beating pair
  float close_decay_ms;   // its ringing time
  float close_db;         // its level against the stronger tone at the onset
  float single_fit;       // single-tone fit quality, kept when the two-tone fit replaced it
  float contact_skip_ms;  // > 0 when the contact-sound re-measurement was used
  int snr_known;          // 1 when the pre-roll gave a noise floor and snr_db holds the ratio
};

// Clears the record and sets the defaults (50-5000 Hz, 100 cents, 1000 ms,
// 12 dB, prefer_ringing, expected modes 24 and 40 semitones, check_close).
void rg_analysis_defaults(rg_analysis_params* params);

// The given params, or the defaults when params is null.
rg_analysis_params rg_analysis_params_or_defaults(const rg_analysis_params* params);
