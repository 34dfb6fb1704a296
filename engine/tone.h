// The reference tone generator: one note made sample by sample inside the
// output device's callback, so that a maker can tune by ear.
//
// The note is the reference note of the settings (`ref_note`, `ref_oct`, at
// `a4_hz`, stretched while the stretch is on) in one of four timbres
// (`ref_tone`: 0 sine, 1 soft, 2 bright, 3 struck), at `out_volume`. Each
// timbre is a list of partials at whole multiples of the note; partials at
// or above 0.45 × the output rate, and all but the first at or above
// 14000 Hz, are left out. The gain follows Play and Hold through a 6 ms
// smoother, a struck tone rises over 2 ms from the level it had, and phases
// run on across changes of note and timbre, so nothing clicks.
//
//   output callback:  rg_app_tone_fill(app, out, frames, device_rate);
//   Play:             rg_app_tone_play(app, !app->tone.on);
//   Hold to play:     rg_app_tone_hold(app, 1) on press, (app, 0) on release
//   new timbre:       rg_app_tone_strike(app);
//   every frame:      rg_app_tone_publish(app);  (a volume being dragged)
//   meter:            rg_app_tone_level_db(app);
//   close the output once rg_app_tone_sounding(app) is 0, then
//                     rg_app_tone_closed(app);
//
// The callback never reads the settings, which the main thread writes as it
// likes: rg_app_tone_publish hands it the note's frequency, the timbre and
// the volume, and it reads them and the flags once per block and takes
// strikes through a counter. Every field the two threads share is read and
// written through an atomic reference on both sides, so they share no lock:
// the main thread writes what is published, the flags and the counter, the
// callback the synthesis state. The callback allocates nothing and takes no
// lock.
#pragma once

struct rg_app;

enum rg_tone_kind : int {
  RG_TONE_SINE = 0,
  RG_TONE_SOFT = 1,
  RG_TONE_BRIGHT = 2,
  RG_TONE_STRUCK = 3,
};

// Writes `frames` mono samples for an output running at `sample_rate` (the
// device's actual rate) and returns the block's peak level in dB, which it
// also stores in out_level_db (−100 for a silent block). Called only from
// the output device's callback.
float rg_app_tone_fill(rg_app* app, float* out, int frames, double sample_rate);

// Hands the generator the note, timbre and volume the settings give now.
// rg_app_apply_settings and the Play, Hold and strike operations publish;
// the screen does once a frame in the Reference tones view, for a volume
// being dragged.
void rg_app_tone_publish(rg_app* app);

// The output meter: the peak of the last block written, dB (−100 silent).
float rg_app_tone_level_db(const rg_app* app);

// The output device is closed: the meter falls to −100 dB.
void rg_app_tone_closed(rg_app* app);

// Asks for a strike: a struck tone starts again from the level it has; other
// timbres only start their strike time again.
void rg_app_tone_strike(rg_app* app);

// 1 while Play or Hold to play is on, or the tone is still fading out; 0
// once the generator is silent and its state cleared.
int rg_app_tone_sounding(const rg_app* app);

// Play latched on or off; turning it on strikes, and at volume 0 posts
// "The volume is at 0 - raise it at the left".
void rg_app_tone_play(rg_app* app, int on);
// Hold to play pressed (strikes) or let go.
void rg_app_tone_hold(rg_app* app, int held);
// Play and Hold both off: the tone fades out.
void rg_app_tone_silence(rg_app* app);
