#include "files/saved_tap.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/record.h"
#include "engine/drum.h"
#include "engine/notes.h"
#include "files/wav.h"
#include "files/whole_file.h"

namespace {

constexpr int kPathBytes = 1024;

// The text file's lines, each "key=value" and a line feed.
class Lines {
 public:
  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    char line[256];
    const int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    try {
      if (n < 0) {
        ok_ = false;
      } else if (size_t(n) < sizeof line) {
        text_.append(line, size_t(n));
      } else {
        // A long line (a curve of many values) is formatted in place.
        const size_t at = text_.size();
        text_.resize(at + size_t(n) + 1);
        std::vsnprintf(&text_[at], size_t(n) + 1, fmt, again);
        text_.resize(at + size_t(n));
      }
      text_ += '\n';
    } catch (...) {
      ok_ = false;
    }
    va_end(again);
  }
  const std::string& text() const { return text_; }
  bool ok() const { return ok_; }

 private:
  std::string text_;
  bool ok_ = true;
};

unsigned wav_rate(const rg_app& app) { return static_cast<unsigned>(app.fs + 0.5); }

// A frequency's equal-tempered note at the main standard, without the
// stretch, as a file name takes it: "A4_+3.9c", "Cs5_-12.0c" (a sharp is "s").
void note_part(char* out, size_t size, double hz, double a4) {
  rg_note n{};
  rg_note_from_freq(&n, hz, a4);
  const char* name = rg_pitch_name(n.pitch_class);
  // A tap on its note is "+0.0c", whichever side of it rounding put it.
  const double cents = std::fabs(n.cents) < 0.05 ? 0.0 : n.cents;
  std::snprintf(out, size, "%c%s%d_%+.1fc", name[0], name[1] == '#' ? "s" : "", n.octave, cents);
}

// --- a tap of the Bar tune, Resonator tune and Drum head tune views ---------------

bool drum(const rg_app& app) { return app.settings.view == RG_VIEW_DRUM; }

void describe_tap(const rg_app& app, char* out, size_t size) {
  const rg_analysis& a = app.last_result;
  char note[48];
  if (a.valid && a.freq_hz > 0)
    note_part(note, sizeof note, a.freq_hz, app.settings.a4_hz);
  else
    std::snprintf(note, sizeof note, "no-reading");
  // A drum tap says what it was taken for: the centre, or a lug of a head.
  const rg_drum& d = app.drum;
  if (!drum(app))
    std::snprintf(out, size, "%s", note);
  else if (d.tap_lug < 0)
    std::snprintf(out, size, "drum_centre_%.40s", note);
  else
    std::snprintf(out, size, "drum_lug%d%c_%.40s", d.tap_lug + 1, d.tap_head == 1 ? 'R' : 'B', note);
}

bool always(const rg_app&) { return true; }
bool bar_tune(const rg_app& app) { return app.settings.view == RG_VIEW_SINGLE || app.settings.view == RG_VIEW_MULTI; }
bool multi(const rg_app& app) { return app.settings.view == RG_VIEW_MULTI; }

void mode_and_lock(const rg_app& app, Lines& out) {
  const rg_settings& s = app.settings;
  out.add("mode=%s", s.lock ? "locked" : s.auto_pick ? "auto-strongest" : "auto-ringing");
  out.add("stretch_on=%d", s.stretch_on);
  if (s.lock) out.add("lock_midi=%d", s.lock_midi);
}

void analysis(const rg_app& app, Lines& out) {
  const rg_analysis& a = app.last_result;
  out.add("valid=%d", a.valid);
  out.add("error=%d", a.error);
  out.add("freq_hz=%.4f", a.freq_hz);
  out.add("coarse_hz=%.3f", a.coarse_hz);
  out.add("decay_ms=%.1f", a.decay_ms);
  // A floor the pre-roll could not show is not known: the value stays empty.
  if (a.snr_known)
    out.add("snr_db=%.1f", a.snr_db);
  else
    out.add("snr_db=");
  out.add("fit_quality=%.4f", a.fit_quality);
  out.add("cycles_used=%.0f", a.cycles_used);
  out.add("window_ms=%.1f", a.window_ms);
  out.add("clipped=%d", a.clipped);
}

void ignore_contact(const rg_app& app, Lines& out) {
  out.add("ignore_contact=%s", app.params.skip_contact ? "auto" : "off");
}

void contact_skip(const rg_app& app, Lines& out) {
  if (app.last_result.contact_skip_ms > 0) out.add("contact_skip_ms=%.1f", app.last_result.contact_skip_ms);
}

void close_tones(const rg_app& app, Lines& out) {
  const rg_analysis& a = app.last_result;
  if (a.close_state == 2) {
    out.add("close_tones=uncertain");
  } else if (a.close_state == 1) {
    out.add("close_hz=%.4f", a.close_hz);
    out.add("close_decay_ms=%.1f", a.close_decay_ms);
    out.add("close_db=%.1f", a.close_db);
    out.add("single_fit=%.4f", a.single_fit);
  }
}

void multi_modes(const rg_app& app, Lines& out) {
  int k = app.last_mode_count;
  if (k < 0) k = 0;
  if (k > 3) k = 3;
  out.add("view=multi");
  out.add("modes=%d", k);
  for (int m = 0; m < k; ++m) {
    const rg_analysis& a = app.last_modes[m];
    const int n = m + 1;
    out.add("mode%d_hz=%.4f", n, a.freq_hz);
    out.add("mode%d_decay_ms=%.1f", n, a.decay_ms);
    out.add("mode%d_fit=%.4f", n, a.fit_quality);
    if (a.contact_skip_ms > 0) out.add("mode%d_contact_skip_ms=%.1f", n, a.contact_skip_ms);
    if (a.close_state == 2) {
      out.add("mode%d_close_tones=uncertain", n);
    } else if (a.close_state == 1) {
      out.add("mode%d_close_hz=%.4f", n, a.close_hz);
      out.add("mode%d_close_decay_ms=%.1f", n, a.close_decay_ms);
      out.add("mode%d_close_db=%.1f", n, a.close_db);
    }
  }
}

// The lugs' readings of a head, "%.3f" each, one space apart (0 for a lug
// without one).
std::string lug_readings(const rg_app& app, int head) {
  std::string v;
  for (int k = 0; k < app.settings.drum_lugs && k < RG_DRUM_MAX_LUGS; ++k) {
    char one[32];
    std::snprintf(one, sizeof one, "%s%.3f", k ? " " : "", app.drum.lug_hz[head][k]);
    v += one;
  }
  return v;
}

// What a drum tap was taken for and the drum as it stands after it.
void drum_lines(const rg_app& app, Lines& out) {
  const rg_drum& d = app.drum;
  const rg_settings& s = app.settings;
  out.add("view=drum");
  if (d.tap_lug < 0) {
    out.add("tapped=centre");
    out.add("drum_note_hz=%.4f", d.tap_target_hz);
  } else {
    out.add("tapped=lug %d", d.tap_lug + 1);
    out.add("head=%s", d.tap_head == 1 ? "resonant" : "batter");
    out.add("lug_target_hz=%.4f", d.tap_target_hz);
  }
  out.add("lugs=%d", s.drum_lugs);
  out.add("reso_preset=%d", s.drum_reso_preset);
  double ratio = 0;
  rg_app_drum_ratio(&app, &ratio);
  out.add("ratio=%.4f", ratio);
  out.add("drum_note_now_hz=%.4f", d.drum_note_hz);
  out.add("centre_hit_hz=%.4f", d.centre_hit_hz);
  out.add("taps_per_reading=%d", s.drum_per_reading);
  out.add("batter_lugs_hz=%s", lug_readings(app, 0).c_str());
  out.add("resonant_lugs_hz=%s", lug_readings(app, 1).c_str());
  out.add("lug_band_hz=%.2f %.2f", d.lug_band_hz[0], d.lug_band_hz[1]);
  out.add("lug_level_db=%.1f", app.last_result.lug_level_db);
  out.add("strongest_hz=%.3f", app.last_result.coarse_hz);
  out.add("message=%s", app.message);
}

// A tap's lines in the order the file gives them; each group is written
// when its view condition holds.
struct tap_group {
  bool (*applies)(const rg_app& app);
  void (*write)(const rg_app& app, Lines& out);
};
constexpr tap_group kTapGroups[] = {
    {always, mode_and_lock}, {always, analysis},    {drum, drum_lines},   {bar_tune, ignore_contact},
    {always, contact_skip},  {always, close_tones}, {multi, multi_modes},
};

void tap_lines(const rg_app& app, Lines& out) {
  for (const tap_group& g : kTapGroups)
    if (g.applies(app)) g.write(app, out);
}

// --- a struck-metal strike (the modes of the latest strike that the view lists) --------

int metal_modes_shown(const rg_app& app) {
  const int n = app.metal.shown_count;
  return n < 0 ? 0 : n > RG_METAL_SHOWN ? RG_METAL_SHOWN : n;
}

void describe_metal(const rg_app& app, char* out, size_t size) {
  const int n = metal_modes_shown(app);
  if (n == 0 || !(app.metal.shown[0].freq_hz > 0)) {
    std::snprintf(out, size, "metal-no-reading");
    return;
  }
  char note[48];
  note_part(note, sizeof note, app.metal.shown[0].freq_hz, app.settings.a4_hz);
  std::snprintf(out, size, "metal_%s_%dmodes", note, n);
}

void metal_lines(const rg_app& app, Lines& out) {
  const rg_settings& s = app.settings;
  out.add("kind=struck metal");
  out.add("modes_asked=%d", s.metal_modes);
  out.add("prefer=%s", s.metal_prefer ? "lowest" : "strongest");
  // Plates listen for their own time, the bells, crotales and pans for theirs.
  out.add("listen_ms=%d", s.metal_kind == RG_METAL_PLATE ? s.metal_listen_ms : s.metal_bell_listen_ms);
  const int n = metal_modes_shown(app);
  out.add("modes=%d", n);
  for (int k = 0; k < n; ++k) {
    const rg_analysis& a = app.metal.shown[k];
    out.add("mode%d_hz=%.4f", k + 1, a.freq_hz);
    out.add("mode%d_decay_ms=%.1f", k + 1, a.decay_ms);
    out.add("mode%d_fit=%.4f", k + 1, a.fit_quality);
  }
}

// --- a timpani strike (the measurement of the strike in the audio, and the blend the view shows of it) --------

// The blend the view shows is the saved strike's while that strike is the
// reading's; after a newer strike, a clear or a failed measurement it is
// not, and the strike's own measurement describes it alone.
bool blend_is_saved_strike(const rg_timp& t) {
  return t.timp_saved.valid && t.timp_have_reading && t.reading_strike == t.timp_saved_strike &&
         t.strike_reading_hz > 0;
}

// Named by the strike reading the view showed of it, else by its principal.
void describe_timpani(const rg_app& app, char* out, size_t size) {
  const rg_timp& t = app.timp;
  const rg_timp_result& r = t.timp_saved;
  if (!r.valid || !(r.principal_hz > 0)) {
    std::snprintf(out, size, "timpani-no-reading");
    return;
  }
  char note[48];
  note_part(note, sizeof note, blend_is_saved_strike(t) ? t.strike_reading_hz : r.principal_hz, app.settings.a4_hz);
  std::snprintf(out, size, "timpani_%s", note);
}

void timpani_lines(const rg_app& app, Lines& out) {
  const rg_settings& s = app.settings;
  const rg_timp& t = app.timp;
  const rg_timp_result& r = t.timp_saved;
  out.add("kind=timpani strike");
  out.add("strike_at_sample=%d", t.strike_at_sample);
  out.add("mode=%s", s.lock ? "locked" : "auto");
  if (s.lock) out.add("lock_midi=%d", s.lock_midi);
  out.add("drum=%d", s.timp_drum);
  out.add("weight=%d", s.timp_weight);
  out.add("stretch_on=%d", s.stretch_on);
  out.add("attack_skip_ms=%d", s.timpani_attack_skip_ms);
  out.add("attack_clamp=%d", rg_timp_attack_clamp ? 1 : 0);
  const bool blended = blend_is_saved_strike(t);
  if (blended) {
    out.add("middle_hz=%.4f", t.middle_hz);
    out.add("sustain_late_hz=%.4f", t.sustain_late_hz);
    out.add("sustain_state=%d", t.sustain_state);
    out.add("strike_reading_hz=%.4f", t.strike_reading_hz);
    out.add("shares_attack_middle_sustain=%.3f %.3f %.3f", t.timp_shares[0], t.timp_shares[1], t.timp_shares[2]);
  }
  out.add("valid=%d", r.valid);
  out.add("error=%d", r.error);
  out.add("principal_hz=%.4f", r.principal_hz);
  out.add("settled_hz=%.4f", r.settled_hz);
  out.add("attack_hz=%.4f", r.attack_hz);
  if (r.settled_hz > 0) {
    if (r.attack_hz > 0) out.add("attack_minus_middle_cents=%.2f", rg_cents(r.attack_hz, r.settled_hz));
    if (r.attack_raw_hz > 0) out.add("attack_raw_minus_middle_cents=%.2f", rg_cents(r.attack_raw_hz, r.settled_hz));
  }
  out.add("have_attack=%d", r.have_attack);
  out.add("attack_clipped=%d", r.attack_clipped);
  out.add("clipped=%d", r.clipped);
  out.add("partners=%d", r.partners);
  out.add("ratios=%.4f %.4f %.4f", r.ratios[0], r.ratios[1], r.ratios[2]);
  out.add("level_db=%.1f", r.level_db);
  out.add("thump_hz=%.2f", r.thump_hz);
  out.add("joint_modes=%d", r.joint_modes);
  out.add("before_taken_away=%d", r.before_taken_away);
  out.add("peak_amp=%.5f", r.peak_amp);
  out.add("noise_amp=%.6f", r.noise_amp);
  const int tones = r.before_taken_away > 0 ? std::min<int>(r.before.count, RG_TIMP_RING_PARTIALS) : 0;
  for (int k = 0; k < tones; ++k) out.add("before_tone%d_hz=%.2f", k + 1, r.before.freq_hz[k]);
  // The curve the view shows: the measured one, with the follower's points
  // after it while the strike is the reading's.
  const float* curve = blended ? t.timp_curve : r.curve_hz;
  std::string values, times;
  char v[24];
  for (int j = 0; j < RG_TIMP_CURVE_POINTS; ++j) {
    std::snprintf(v, sizeof v, j ? " %.3f" : "%.3f", curve[j]);
    values += v;
    std::snprintf(v, sizeof v, j ? " %.4f" : "%.4f", rg_timp_curve_time(j));
    times += v;
  }
  out.add("curve_hz=%s", values.c_str());
  out.add("curve_t_s=%s", times.c_str());
}

// --- the kinds of last tap ----------------------------------------------------------

// One row per `last_tap_kind`: its file name description and its lines after
// the ones every kind starts with.
struct tap_kind {
  int kind;
  void (*describe)(const rg_app& app, char* out, size_t size);
  void (*lines)(const rg_app& app, Lines& out);
  int (*onset)(const rg_app& app);  // where the sound begins in the recording
};
int detector_onset(const rg_app& app) { return app.detector.preroll; }
int strike_onset(const rg_app& app) { return app.timp.strike_at_sample; }
constexpr tap_kind kKinds[] = {
    {0, describe_tap, tap_lines, detector_onset},
    {3, describe_timpani, timpani_lines, strike_onset},
    {4, describe_metal, metal_lines, detector_onset},
};

const tap_kind* kind_of(int kind) {
  for (const tap_kind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The lines every saved tap starts with.
void common_lines(const rg_app& app, const tap_kind* kind, Lines& out) {
  out.add("sample_rate=%u", wav_rate(app));
  out.add("preroll_samples=%d", kind ? kind->onset(app) : app.detector.preroll);
  if (app.clock_state != RG_CLOCK_NONE) {
    out.add("input_clock_c=%.3f", app.clock_cents);
    out.add("input_clock_corrected=%d", app.clock_state == RG_CLOCK_CORRECTED ? 1 : 0);
  }
  out.add("threshold_db=%.1f", app.settings.threshold_db);
  out.add("gain_db=%.1f", app.settings.gain_db);
  out.add("a4_hz=%.1f", app.settings.a4_hz);
}

bool write_text(const char* path, const std::string& text) {
  rg_whole_file f(path);
  if (!f.open()) return false;
  if (std::fwrite(text.data(), 1, text.size(), f.get()) != text.size()) return false;
  return f.commit();
}

}  // namespace

void rg_saved_tap_stem(char* out, size_t size, const std::tm& t, int reading_serial) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%04d-%02d-%02d_%02d%02d%02d_t%03u", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec, static_cast<unsigned>(reading_serial) % 1000u);
}

int rg_app_save_last_tap(const rg_app* app, const char* folder, const char* stem, char* name_out, int room) {
  if (name_out && room > 0) name_out[0] = '\0';
  if (!app || !app->last_tap || app->last_tap_len <= 0 || !folder || !stem) return 0;
  const tap_kind* kind = kind_of(app->last_tap_kind);
  char description[RG_TAP_NAME_BYTES - 48];  // what is left after the stem and "_"
  if (kind)
    kind->describe(*app, description, sizeof description);
  else
    std::snprintf(description, sizeof description, "no-reading");
  char name[RG_TAP_NAME_BYTES];
  std::snprintf(name, sizeof name, "%.40s_%s", stem, description);

  // A path that does not fit is not cut: a cut name would be some other file.
  char wav[kPathBytes], txt[kPathBytes];
  int n = std::snprintf(wav, sizeof wav, "%s/%s.wav", folder, name);
  if (n < 0 || n >= kPathBytes) return 0;
  std::snprintf(txt, sizeof txt, "%s/%s.txt", folder, name);
  if (!rg_wav_write_float(wav, app->last_tap, app->last_tap_len, app->fs)) return 0;

  // The text file is the description of a WAV that exists; the WAV counts
  // as saved even when the text cannot be written.
  try {
    Lines lines;
    common_lines(*app, kind, lines);
    if (kind) kind->lines(*app, lines);
    if (lines.ok()) write_text(txt, lines.text());
  } catch (...) {
  }
  if (name_out && room > 0) std::snprintf(name_out, static_cast<size_t>(room), "%s", name);
  return 1;
}
