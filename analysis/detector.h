// Tap detector: finds taps and strikes in a stream of input samples.
//
// While armed, the first sample whose magnitude reaches the threshold starts a
// tap. The detector keeps a ring of the most recent input as pre-roll, captures
// the sound from the onset on, and ends the tap once the sound has stayed below
// the threshold for a hold time that follows the sound's own pitch (eight
// periods counted by zero crossings with hysteresis, kept between 30 ms and
// 250 ms) but never before 0.4 s, or at once when the capture reaches
// capture_limit. It then stays disarmed until 30 ms of input below half the
// threshold. A peak-hold level falling 40 dB per second feeds the level meter.
//
// A strike is a sample over the threshold and twice the largest magnitude of
// the 100 ms that end 10 ms before it. It starts a tap when the detector is
// armed, and also while the last tap's tail still rings, disarmed or
// captured. A ring's own decay never rises so, nor does a beating pair's
// recovery from a null (both stay under 1.4 times well above the noise and
// under 1.7 near it), so a pair's beats neither start taps nor re-trigger;
// a strike four times the ring always does. A strike during a capture ends
// that tap with the sample before it, and the next call starts the new tap
// with it, its pre-roll the end of the last capture. A rise of 1.7 to 2
// times may be a soft strike or the ring itself: it is not taken, and
// `missed` tells the caller so.
//
// A strike of the same instrument into its own ring may rise no higher
// than the ring's peaks: its partials are the ring's, at phases of their
// own. With ring_rule.on the detector also takes such a strike by what the
// ring cannot explain. Every quarter frame (frames of about 85 ms, Hann
// windowed) each bin of the spectrum is predicted from the two frames
// before it, at the magnitude of the last and with its phase turning on as
// it turned (a ring's partials, beating pairs among them, are so predicted
// to a small fraction of their power); the power the prediction misses is
// the residual. A strike is a residual at least RG_RING_RISE times the
// largest of the 170 ms before the last two frames and at least
// RG_RING_STRIKE of the last frame's power, over the threshold and over a
// ring that reaches half of it, with the frame keeping most of the ring's
// power (a ring damped or cut off leaves a residual too, but loses about
// what is missed); the onset is then placed by how the strike's power
// entered the last two frames' windows. A residual of RG_RING_MAYBE to
// RG_RING_STRIKE of the ring's power, more than twice the power lost, may
// be a soft strike: told through `missed` when the next frame does not
// take it. The frames start afresh at every onset: those over a strike's
// own rise predict nothing. The struck-metal views turn the rule on.
constexpr float RG_RING_RISE = 4.0f;
constexpr float RG_RING_STRIKE = 0.5f;
constexpr float RG_RING_MAYBE = 0.15f;
constexpr int RG_RING_REF_FRAMES = 10;

struct rg_ring_rule {
  int on;                         // set by the caller: the rule runs
  int n;                          // frame length, a power of two of about 85 ms
  int hop;                        // n / 4
  float* buf;                     // owned: history, window, twiddles, the two last spectra, a frame's scratch
  int hist_len;                   // samples of history kept (circular)
  int hist_pos;                   // next write position in the history
  int hist_fill;                  // valid samples in the history
  int hop_run;                    // samples since the last frame
  int frames;                     // frames made since the rule (re)started, up to RG_RING_REF_FRAMES + 2
  float ref[RG_RING_REF_FRAMES];  // residuals of the last frames, newest at ref_pos - 1
  int ref_pos;
  int back;      // set with restrike: samples of the new strike already seen, replayed when it starts
  int back_pre;  // and the pre-roll it has
  int maybe;     // the last frame rose as a soft strike may: told unless the next takes it
};

// A sample no input can give (NaN, infinite, or beyond RG_DETECTOR_WILD) is
// damage: the detector takes it as silence everywhere, in the level, the
// strike rule and the capture, so that one such sample can neither start a
// tap, nor end one, nor hold the meter or the strike rule's peaks high.
//
// A completed tap is capture[0 .. capture_len-1]: preroll samples of pre-roll
// (zeros in front when fewer had been seen), the onset at index preroll, then
// the sound. The sounding length is since_onset - quiet_run.
//
//   rg_detector d{};
//   if (!rg_detector_init(&d, 48000.0, 100.0f, 4000.0f)) { /* no memory */ }
//   for (int i = 0; i < n;) {
//     int done = 0;
//     i += rg_detector_process(&d, block + i, n - i, &done);
//     if (done) { /* analyse d.capture, d.capture_len from onset d.preroll */ }
//   }
//   rg_detector_free(&d);
#pragma once

// Blocks of 1 ms whose peaks the strike rule compares: the 10 ms before a
// sample and the 100 ms before those.
constexpr int RG_RISE_GAP_BLOCKS = 10;
constexpr int RG_RISE_SPAN_BLOCKS = 100;
constexpr int RG_RISE_BLOCKS = RG_RISE_GAP_BLOCKS + RG_RISE_SPAN_BLOCKS;

// The largest magnitude a sample of real input reaches: a converter's floats
// lie within ±1 and a clipping device's a little over, so anything beyond
// ±8 (18 dB over full scale) is a damaged sample, not sound.
constexpr float RG_DETECTOR_WILD = 8.0f;

// 1 for a sample that is damage: NaN, infinite, or beyond ±RG_DETECTOR_WILD.
inline bool rg_detector_damaged(float x) { return !(x >= -RG_DETECTOR_WILD && x <= RG_DETECTOR_WILD); }

struct rg_detector {
  double rate;        // sample rate, Hz
  float threshold;    // trigger threshold, linear amplitude
  int preroll;        // samples kept from before the onset
  int capacity;       // length of capture: preroll plus the post-onset room
  float* ring;        // owned: preroll samples of the most recent input
  int ring_pos;       // next write position in ring
  int ring_fill;      // valid samples in ring
  float* capture;     // owned: capacity samples, the current or last tap
  int capture_len;    // samples stored in capture
  int overflow;       // the capture filled up during this tap
  int capturing;      // a tap is being captured
  int since_onset;    // samples since the onset, the onset counting as 1
  int quiet_run;      // current run of captured samples below threshold
  int min_len;        // shortest tap: trunc(0.4 x rate)
  int crossings;      // zero crossings with hysteresis during the capture
  int polarity;       // +1 or -1: side of the last hysteresis crossing
  int armed;          // the detector may trigger
  int rearm_run;      // run of samples below half the threshold while disarmed
  int capture_limit;  // capture length at which a tap ends at once; 0 = none
  float level;        // peak-hold level of the input
  float release;      // per-sample release factor of level
  // The strike rule: peaks of the last RG_RISE_BLOCKS blocks of the input
  // (every state), and the largest of the span that ends the gap before now.
  int block_len;                     // samples per block: trunc(0.001 x rate), at least 1
  int block_run;                     // samples in the block being filled
  float block_now;                   // its peak so far
  float block_peak[RG_RISE_BLOCKS];  // ring of finished blocks' peaks
  int block_pos;                     // next write position in block_peak
  int blocks_seen;                   // finished blocks, up to RG_RISE_BLOCKS
  float span_peak;                   // largest peak of the span before the gap
  int restrike;                      // the last tap ended at a strike: the next call starts a tap with its first sample
  int missed;                        // a rise that may have been a strike was not taken; the caller clears it
  int missed_latch;                  // missed was set in this capture or disarmed spell
  rg_ring_rule ring_rule;            // strikes into a ring (see above)
};

// Sets up the detector; 1 on success, 0 (both buffers null) when memory or
// the arguments do not allow it.
int rg_detector_init(rg_detector* d, double rate, float pre_ms, float post_ms);

// Frees ring and capture and nulls both pointers; safe when they are null.
void rg_detector_free(rg_detector* d);

// threshold = 10^(db / 20).
void rg_detector_set_threshold_db(rg_detector* d, float db);

// 20 log10(level) when level > 1e-9, else -180.
float rg_detector_level_db(const rg_detector* d);

// Turns the ring rule on or off (off: the peak rule alone). Turning it on
// starts its frames afresh.
void rg_detector_ring_onsets(rg_detector* d, int on);

// Processes samples until a tap completes or the block ends. Returns the
// number of samples consumed; *tap_done is 1 when a tap completed with the
// last consumed sample, else 0. A tap ended by a new strike completes before
// the strike, which is left for the next call: when the strike is the first
// sample handed in, the call consumes nothing and reports the tap.
int rg_detector_process(rg_detector* d, const float samples[], int count, int* tap_done);
