#include "engine/glyphs.h"
#include "tools/ringora-analyze/cli.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/drum.h"
#include "engine/metal.h"
#include "engine/notes.h"
#include "engine/pipeline.h"
#include "engine/timpani.h"
#include "engine/resonator.h"
#include "engine/views.h"
#include "files/settings_file.h"
#include "files/whole_file.h"
#include "files/stretch_file.h"
#include "files/wav.h"
#include "tools/ringora-analyze/sound_in.h"
#include "tools/ringora-analyze/chart.h"
#include "tools/ringora-analyze/csv.h"
#include "tools/ringora-analyze/output.h"
#include "tools/ringora-analyze/set.h"
#include "tools/ringora-analyze/cut_guide.h"

#ifndef RG_VERSION
// Used when the build does not define the version; --version then prints 0.
#define RG_VERSION "0"
#endif

namespace {

const char kUsage[] =
    "usage: ringora-analyze [options] FILE.wav [FILE.wav ...]\n"
    "  --view NAME       single (default), multi, resonator, sustained, timpani, drum,\n"
    "                    plates, tubular, church, crotales, pan\n"
    "  --a4 HZ           main tuning standard, 400 to 480\n"
    "  --taps N          taps (or strikes) per reading, 1 to 5\n"
    "  --lock NOTE       lock to a note from C0 to C10: a MIDI number (12 to 132) or a name\n"
    "                    such as C6, F#4, Bb3\n"
    "  --threshold DB    tap threshold in dBFS, -80 to -3\n"
    "  --settings FILE   start from this settings file instead of the defaults\n"
    "  --stretch FILE    use this stretch table (CSV, as the program reads it) with the stretch on\n"
    "  --json            one JSON object per line instead of the text form\n"
    "  --csv FILE        also write each file's reading to FILE as CSV, one row per file\n"
    "  --chart FILE      also draw the files' readings as a tuning chart (SVG) in FILE\n"
    "  --cut-guide       with --view multi: where to cut the bar so that its modes reach their\n"
    "                    targets, from each reading (a model event, then a cut event per step)\n"
    "  --bar LENGTH,WIDTH,THICKNESS  the bar's size in mm, for --cut-guide\n"
    "  --material NAME   rosewood, padauk, maple, aluminium, brass, or E_GPA,DENSITY[,G_GPA]\n"
    "  --profile FILE    the bar's thickness now, x_mm,thickness_mm lines from one end (a blank\n"
    "                    without it)\n"
    "  --note NOTE       mode 1's target note (the reading's nearest note without it)\n"
    "  --target-ratios R2,R3  modes 2 and 3 over mode 1: 4,10 without it (3,6 for a xylophone)\n"
    "  --min-thickness MM  the thinnest the plan may cut to: a quarter of the thickness without it\n"
    "  --profile-out FILE  the profile after the plan as CSV; with --cut-guide, --chart draws the\n"
    "                    bar and its tuning curves\n"
    "  --channel N       read channel N (1 for the first) of each file instead of the mean of all\n"
    "  --files-from FILE also read the files named in FILE, one per line (- for standard input)\n"
    "  --jobs N          read N files at once (1 to 256); the output is the same, in the files' order\n"
    "  -h, --help        this usage; --version the version\n";

// One name --view accepts. The struck-metal names share a single view and differ only in kind; for
// the other views kind is 0 and has no meaning.
struct ViewName {
  const char* name;
  int view;
  int kind;       // the struck-metal entries' metal_kind
  bool readable;  // false: not available in this version
};
const ViewName kViews[] = {
    {"single", RG_VIEW_SINGLE, 0, true},
    {"multi", RG_VIEW_MULTI, 0, true},
    {"resonator", RG_VIEW_RESONATOR, 0, true},
    {"sustained", RG_VIEW_SUSTAINED, 0, true},
    {"timpani", RG_VIEW_TIMPANI, 0, true},
    {"drum", RG_VIEW_DRUM, 0, true},
    {"plates", RG_VIEW_METALS, RG_METAL_PLATE, true},
    {"tubular", RG_VIEW_METALS, RG_METAL_TUBE, true},
    {"church", RG_VIEW_METALS, RG_METAL_CHURCH, true},
    {"crotales", RG_VIEW_METALS, RG_METAL_CROTALE, true},
    {"pan", RG_VIEW_METALS, RG_METAL_PAN, true},
};

// The entry of the view a settings record is set to; nullptr for a view the
// command has no name for (Reference tones plays, it does not listen).
const ViewName* view_of(const rg_settings& s) {
  for (const ViewName& v : kViews)
    if (v.view == s.view && (!rg_view_row_of(v.view).kinds || v.kind == s.metal_kind)) return &v;
  return nullptr;
}

struct Options {
  const ViewName* view = nullptr;  // given on the command line
  bool json = false;
  const char* a4 = nullptr;
  const char* taps = nullptr;
  const char* lock = nullptr;
  const char* threshold = nullptr;
  const char* settings = nullptr;
  const char* stretch = nullptr;
  const char* csv = nullptr;
  const char* chart = nullptr;
  const char* files_from = nullptr;
  const char* jobs = nullptr;
  int channel = 0;  // 0: the mean of the channels
  const char* channel_text = nullptr;
  std::vector<const char*> files;
  rg_cut_guide_args cut;
  rg_cut_guide* guide = nullptr;  // the cut guide's state, when it is on
};

struct Usage {
  std::FILE* err;
  __attribute__((format(printf, 2, 3))) int fail(const char* fmt, ...) {
    std::fprintf(err, "ringora-analyze: ");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(err, fmt, ap);
    va_end(ap);
    std::fprintf(err, "\n%s", kUsage);
    return 2;
  }
};

// The command's standard output. Each event is one line given to the system
// in one write (the stream is unbuffered) and so reaches a file whole, also
// when parallel runs append to the same file. The first write that fails is
// said once on standard error, and the run stops: nothing it would still
// print could be read. A reader that went away (a closed pipe) ends it
// without a word, as it ends every filter.
struct Output {
  std::FILE* out;
  std::FILE* err;
  const volatile std::sig_atomic_t* stop;  // set when the run is to end now
  bool failed = false;
  const std::atomic<bool>* cancel = nullptr;  // a file read beside others: the run ends (output lost, a signal)

  bool ended() const { return failed || (stop && *stop) || (cancel && cancel->load(std::memory_order_relaxed)); }

  bool put(const std::string& text) {
    if (failed) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) fail(errno);
    return !failed;
  }
  bool line(const std::string& text) { return put(text + '\n'); }
  // The end of the run: what is still held goes out, and any error the
  // stream met is said.
  bool finish() {
    errno = 0;
    if (!failed && (std::fflush(out) != 0 || std::ferror(out))) fail(errno);
    return !failed;
  }
  void fail(int e) {
    failed = true;
    if (e != EPIPE)
      std::fprintf(err, "ringora-analyze: cannot write to standard output: %s\n", std::strerror(e ? e : EIO));
  }
};

// What a run's readings are measured against, carried by the JSON summary,
// the CSV and the chart.
struct Basis {
  double a4_hz = 440.0;
  bool stretch_on = false;
  std::string stretch_table;  // as given, in valid UTF-8; empty: none read
  const char* view = "";
};

// Accepts the text only when all of it is one finite number; otherwise out keeps its old value.
bool parse_number(const char* s, double* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  // The end test refuses "440Hz", which strtod would read as 440. The finite test refuses "inf"
  // and "nan", and also "1e999", which overflows to infinity.
  if (end == s || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// The text with each byte that is not part of a well-formed UTF-8 character
// replaced by U+FFFD, so that a file name from any disk prints as text every
// reader accepts.
std::string valid_utf8(const char* s) {
  std::string o;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    // The lead byte gives the length. 0x80 to 0xBF are continuation bytes and cannot begin a
    // character, 0xC0 and 0xC1 could only begin over-long forms, and 0xF5 upwards lies past
    // U+10FFFF; these all get length 0 and are replaced.
    const unsigned c = *p;
    const int len = c < 0x80                   ? 1
                    : (c >= 0xC2 && c <= 0xDF) ? 2
                    : (c >= 0xE0 && c <= 0xEF) ? 3
                    : (c >= 0xF0 && c <= 0xF4) ? 4
                                               : 0;
    bool ok = len > 0;
    for (int i = 1; ok && i < len; ++i) ok = (p[i] & 0xC0) == 0x80;  // also stops at the terminator
    // No over-long forms, no surrogates, nothing past U+10FFFF.
    if (ok && len > 2) {
      const unsigned d = p[1];
      // The second byte alone decides these cases: E0 80 80 would be an over-long form, ED A0 80
      // the first surrogate, F4 90 80 80 the first value past U+10FFFF.
      ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d > 0x9F) && !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d > 0x8F);
    }
    // Only one byte is given up, and the next is judged afresh, so a good character after a broken
    // one survives: E2 41 becomes U+FFFD and "A". A character cut short at the end, E2 82, becomes
    // two replacements.
    if (!ok) {
      o += RG_REPLACEMENT;
      ++p;
      continue;
    }
    o.append(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
    p += len;
  }
  return o;
}

void json_string(std::string& o, const char* text) {
  o += '"';
  const std::string s = valid_utf8(text);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str()); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      o += '\\';
      o += static_cast<char>(*p);
    } else if (*p < 0x20) {
      // The escape is six characters and the terminator, as *p is below 0x20 here.
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", *p);
      o += b;
    } else {
      o += static_cast<char>(*p);
    }
  }
  o += '"';
}

// JSON has no notation for infinity or NaN, so such a value is written as null. The format must
// take exactly one double.
void json_number(std::string& o, double v, const char* fmt) {
  if (!std::isfinite(v)) {
    o += "null";
    return;
  }
  char b[64];
  rg_set_format(b, sizeof b, fmt, v);
  o += b;
}

// Any value other than 1 counts as the batter head.
const char* head_name(int head) { return head == 1 ? "resonant" : "batter"; }

// A frequency as the main readout names it: stretched nearest note.
struct Named {
  rg_note note;
  char name[16];  // "C♯5"
  char text[48];  // "C♯5 +0.3 c"
};

// Callers also run this for a frequency of zero when there was no tone; they then leave the result
// out of what they print.
Named name_of(const rg_app* app, double hz) {
  Named n{};
  rg_app_note_for(app, &n.note, hz);
  rg_note_name(&n.note, n.name, sizeof n.name);
  // Rounds to a tenth before the sign is chosen, so that a tiny negative value does not print as
  // minus zero: -0.04 gives floor(0.1) / 10 = 0 and prints +0.0, while -0.26 gives floor(-2.1) /
  // 10 = -0.3. The sign is printed as text, hence the fabs.
  double c = std::floor(n.note.cents * 10 + 0.5) / 10;
  std::snprintf(n.text, sizeof n.text, "%s %s%.1f c", n.name, c >= 0 ? "+" : RG_MINUS, std::fabs(c));
  return n;
}

// One event line in the form the run prints. Each event is written once:
// its JSON fields and its text parts in the order each form has them, the
// calls of the other form passing by. The head is the same for every event:
// the file, the event's name and its time.
class Event {
 public:
  Event(bool json, const char* file, const char* name, double t) : json_(json) {
    if (json_) {
      o_ = "{\"file\":";
      json_string(o_, file);
      o_ += ",\"event\":\"";
      o_ += name;
      o_ += "\",\"t\":";
      json_number(o_, t, "%.4f");
      return;
    }
    o_ = file;
    text("  %.3f s  %-9s", t, name);
  }
  // The summary's text form has no time and no name.
  Event(bool json, const char* file) : json_(json) {
    if (!json_) o_ = file;
  }

  bool json() const { return json_; }

  // JSON fields; a number that is not there (have false, or not finite) is null.
  Event& number(const char* key, double v, const char* fmt, bool have = true) {
    if (!key_(key)) return *this;
    have ? json_number(o_, v, fmt) : void(o_ += "null");
    return *this;
  }
  Event& integer(const char* key, long v) {
    if (key_(key)) o_ += std::to_string(v);
    return *this;
  }
  Event& flag(const char* key, bool v) {
    if (key_(key)) o_ += v ? "true" : "false";
    return *this;
  }
  Event& string(const char* key, const char* v) {
    if (!key_(key)) return *this;
    v ? json_string(o_, v) : void(o_ += "null");
    return *this;
  }
  // JSON written as is (a list of objects, several nulls).
  Event& raw(const std::string& v) {
    if (json_) o_ += v;
    return *this;
  }
  // "note", "midi" and "cents" of a named frequency, null when there is none.
  Event& note(bool have, const Named& n) {
    if (!have) return raw(",\"note\":null,\"midi\":null,\"cents\":null");
    return string("note", n.name).integer("midi", n.note.midi).number("cents", n.note.cents, "%.4f");
  }

  // A part of the text form.
  __attribute__((format(printf, 2, 3))) Event& text(const char* fmt, ...) {
    if (json_) return *this;
    char part[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(part, sizeof part, fmt, ap);
    va_end(ap);
    o_ += part;
    return *this;
  }
  // Text taken as it is (a message, which may hold any byte).
  Event& words(const std::string& v) {
    if (!json_) o_ += v;
    return *this;
  }

  void emit(Output* out) {
    if (json_) o_ += '}';
    out->line(o_);
  }

 private:
  bool key_(const char* key) {
    if (!json_) return false;
    o_ += ",\"";
    o_ += key;
    o_ += "\":";
    return true;
  }
  bool json_;
  std::string o_;
};

// A mode several taps or strikes share, as a JSON object.
void shared_mode(const rg_app* app, std::string& o, double hz, double spread, const char* count_key, int count) {
  Named mn = name_of(app, hz);
  o += "{\"freq_hz\":";
  json_number(o, hz, "%.6f");
  o += ",\"spread_c\":";
  json_number(o, spread, "%.4f");
  o += ",\"";
  o += count_key;
  o += "\":" + std::to_string(count) + ",\"note\":";
  json_string(o, mn.name);
  o += ",\"cents\":";
  json_number(o, mn.note.cents, "%.4f");
  o += '}';
}

// A shared mode's split, added to its JSON object: the weaker component,
// its level against the stronger and its ringing time, and the beat period;
// all null when the latest strike rang the mode as one tone.
void split_fields(std::string& o, const rg_analysis* split) {
  o.pop_back();  // the object's closing brace
  if (!split) {
    o += ",\"split_hz\":null,\"split_db\":null,\"split_decay_ms\":null,\"beat_s\":null}";
    return;
  }
  o += ",\"split_hz\":";
  json_number(o, split->close_hz, "%.6f");
  o += ",\"split_db\":";
  json_number(o, split->close_db, "%.1f");
  o += ",\"split_decay_ms\":";
  json_number(o, split->close_decay_ms, "%.1f");
  o += ",\"beat_s\":";
  json_number(o, rg_metal_beat_s(*split), "%.4f");
  o += '}';
}

// The member numbers of a heard-pitch candidate (1 for the first shared mode).
std::string member_numbers(const rg_pitch_candidate& c, const char* sep) {
  std::string o;
  for (int i = 0; i < c.count && i < 8; ++i) {
    if (i) o += sep;
    o += std::to_string(c.members[i] + 1);
  }
  return o;
}

// What a struck-metal value is, by kind, and the kind's index (an unknown
// kind reads as plates).
constexpr const char* kMetalRole[] = {"heard", "strike note", "strike note", "note", "note"};
int metal_kind_index(int kind) { return kind >= 0 && kind <= RG_METAL_PAN ? kind : 0; }

struct Run;

// What the command follows in a view: the results it prints after each
// block, what a reading adds for the view, and what the set says of a file
// that gave no reading.
struct ViewEvents {
  int view;
  void (*results)(Run& run);
  void (*reading_extra)(Run& run, Event& e, bool have) = nullptr;  // a reading; have: it has a value
  const char* taken = "tap";                                       // what the view takes: "no tap found"
  const char* why_none = nullptr;  // the set's word for no reading, when not of the taken
};

const ViewEvents& events_of(int view);

struct Run {
  const Options& opt;
  Output* out;
  const Basis* basis;
  const char* file;
  const rg_app* app;
  double rate;
  int taps = 0, readings = 0;
  rg_set_row* row = nullptr;  // the set's record of this file, when one is kept
  // What was printed last: the view's serial, the held note shown, and the
  // timpani reading (its strike, value and sustain).
  int view_serial = 0;
  double shown_hz = 0.0;
  int64_t strike_shown = -1;
  double strike_hz_shown = 0.0;
  int sustain_shown = -1;
  double block_end = 0.0;  // the time at the end of the block just given

  Event event(const char* name, double t) const { return Event(opt.json, file, name, t); }
  void emit(Event& e) { e.emit(out); }

  // Counts the tap whether or not the engine counted it toward a reading; the line says which.
  void tap() {
    ++taps;
    tap_event("tap", app->last_result, app->last_modes, app->last_mode_count, app->last_tap_counted != 0,
              app->last_tap_onset, -1.0);
  }

  // The value a tap showed while it still rang (or at its end, if sooner):
  // the fields of a tap and `at`, when it was shown.
  void early() {
    const rg_early& e = app->early;
    if (rg_view_row_of(app->settings.view).kinds)
      metal_early();
    else
      tap_event("early", e.result, e.modes, e.mode_count, e.counts != 0, e.onset, e.at / rate);
  }

  // A struck-metal strike's early value: the kind's note from its first
  // half second (null when that cannot tell) and `at`, when it was shown.
  void metal_early() {
    const rg_early& e = app->early;
    const int k = metal_kind_index(app->settings.metal_kind);
    const bool have = e.note_hz > 0;
    Named n = name_of(app, e.note_hz);
    Event ev = event("early", e.onset / rate);
    if (have)
      ev.text("  %.3f Hz  %s  %s", e.note_hz, n.text, kMetalRole[k]);
    else
      ev.text("  no %s", rg_set_metal_what(k));
    ev.number("freq_hz", e.note_hz, "%.6f", have).note(have, n);
    ev.number("at", e.at / rate, "%.4f").text("  at %.3f s", e.at / rate);
    emit(ev);
  }

  // A tap's analysis as the event names it; `at` below 0: none.
  void tap_event(const char* name, const rg_analysis& r, const rg_analysis* modes, int mode_count, bool counted,
                 int64_t onset, double at) {
    const double t = onset / rate;
    const bool multi = rg_view_row_of(app->settings.view).multi != 0;
    const bool tone = r.valid && r.freq_hz > 0;
    Named n = name_of(app, r.freq_hz);
    Event e = event(name, t);
    e.flag("valid", r.valid != 0).integer("error", r.error);
    e.number("freq_hz", r.freq_hz, "%.6f", tone).number("decay_ms", r.decay_ms, "%.1f", tone);
    e.number("fit", r.fit_quality, "%.5f").number("snr_db", r.snr_db, "%.1f", r.snr_known != 0);
    e.flag("counted", counted).note(tone, n);
    if (tone)
      e.text("  %.3f Hz  %s  decay %.0f ms  fit %.3f", r.freq_hz, n.text, r.decay_ms, r.fit_quality);
    else
      e.text("  no tone (error %d)", r.error);
    if (multi) {
      std::string o = ",\"modes\":[";
      for (int m = 0; m < mode_count; ++m) {
        const rg_analysis& md = modes[m];
        if (m) o += ',';
        o += "{\"freq_hz\":";
        json_number(o, md.freq_hz, "%.6f");
        o += ",\"decay_ms\":";
        json_number(o, md.decay_ms, "%.1f");
        o += ",\"fit\":";
        json_number(o, md.fit_quality, "%.5f");
        o += '}';
      }
      e.raw(o + ']');
    }
    if (multi && mode_count > 0) {
      e.text("  modes");
      for (int m = 0; m < mode_count; ++m) e.text(" %.3f", modes[m].freq_hz);
      e.text(" Hz");
    }
    if (!counted) e.text("  not counted");
    if (at >= 0) e.number("at", at, "%.4f").text("  at %.3f s", at);
    emit(e);
  }

  void reading() {
    ++readings;
    if (row) rg_set_take_reading(app, row);
    const rg_reading& r = app->reading;
    const double t = app->last_tap_onset / rate;
    const double hz = rg_app_result_hz(app);
    const bool have = hz > 0;
    const int used = r.no_reading ? 0 : r.taps_collected - r.rejected_count;
    const bool multi = r.multi != 0;
    Named n = name_of(app, hz);
    Event e = event("reading", t);
    if (have) {
      e.number("freq_hz", hz, "%.6f").note(true, n).number("spread_c", r.spread, "%.4f");
      e.text("  %.3f Hz  %s  spread %.2f c  %d of %d taps", hz, n.text, r.spread, used, r.taps_collected);
    } else {
      e.raw(",\"freq_hz\":null,\"note\":null,\"midi\":null,\"cents\":null,\"spread_c\":null");
      e.text("  none: the taps disagree  0 of %d taps", r.taps_collected);
    }
    e.integer("taps", r.taps_collected).integer("used", used).integer("rejected", r.rejected_count);
    if (multi) {
      std::string o = ",\"modes\":[";
      for (int m = 0; m < r.mode_count; ++m) {
        const rg_reading_mode& md = r.modes[m];
        if (m) o += ',';
        if (md.taps <= 0 || !(md.hz > 0)) {
          o += "{\"freq_hz\":null,\"spread_c\":null,\"taps\":0,\"note\":null,\"cents\":null}";
          continue;
        }
        shared_mode(app, o, md.hz, md.spread, "taps", md.taps);
      }
      e.raw(o + ']');
    }
    if (multi && have) {
      for (int m = 1; m < r.mode_count; ++m) {
        if (r.modes[m].taps <= 0) {
          e.text("  mode not heard");
          continue;
        }
        Named mn = name_of(app, r.modes[m].hz);
        e.text("  mode %d %.3f Hz %s", m + 1, r.modes[m].hz, mn.text);
      }
    }
    const ViewEvents& v = events_of(app->settings.view);
    if (v.reading_extra) v.reading_extra(*this, e, have);
    emit(e);
    if (opt.guide) cut_guide(t);
  }

  // The cut guide's events for the reading just printed.
  void cut_guide(double t) {
    const rg_reading& r = app->reading;
    double hz[3] = {0, 0, 0};
    for (int m = 0; m < r.mode_count && m < 3; ++m)
      if (r.modes[m].taps > 0) hz[m] = r.modes[m].hz;
    for (const rg_cut_event& ce : rg_cut_guide_reading(opt.guide, app, hz, r.mode_count)) {
      Event e = event(ce.name, t);
      for (const rg_cut_field& f : ce.fields) {
        if (f.kind == 0) e.number(f.key, f.value, f.fmt, f.have);
        if (f.kind == 1) e.integer(f.key, static_cast<long>(f.value));
        if (f.kind == 2) e.string(f.key, f.text.c_str());
        if (f.kind == 3) e.raw(f.text);
      }
      e.text("%s", ce.text.c_str());
      emit(e);
    }
  }

  // A struck-metal strike and the reading it leaves: the shared modes, the
  // strike note with the pattern's named partials, and the heard pitch.
  void strike() {
    const rg_metal& m = app->metal;
    const int kind = app->settings.metal_kind;
    const bool counted = m.last_strike_counted != 0;
    taps++;
    if (counted && m.metal_complete) ++readings;
    if (row) rg_set_take_strike(app, row);
    const double t = app->last_tap_onset / rate;
    const double heard = m.metal_heard.found ? m.metal_heard.best.pitch : 0.0;
    const double main_hz = rg_app_result_hz(app);
    const bool have = main_hz > 0 && std::isfinite(main_hz);
    const int used = m.metal_disagree ? 0 : m.metal_strikes - m.metal_rejected;
    Named n = name_of(app, main_hz);
    const int k = metal_kind_index(kind);
    Event e = event("strike", t);
    if (have)
      e.text("  %.3f Hz  %s  %s", main_hz, n.text, kMetalRole[k]);
    else
      e.text("  no %s", rg_set_metal_what(k));
    e.flag("counted", counted).integer("strikes", m.metal_strikes).integer("used", used);
    e.integer("rejected", m.metal_rejected).flag("complete", m.metal_complete != 0);
    std::string o = ",\"modes\":[";
    for (int c = 0; c < m.consensus_count; ++c) {
      const rg_metal_mode& md = m.consensus[c];
      if (c) o += ',';
      shared_mode(app, o, md.freq_hz, md.spread, "strikes", md.members);
      split_fields(o, rg_metal_split_at(m, md.freq_hz));
      e.text("%s%.1f", c ? " " : "  modes ", md.freq_hz);
    }
    if (m.consensus_count) e.text(" Hz");
    e.raw(o + ']').number("strike_note_hz", m.metal_note, "%.6f", m.metal_note > 0);
    for (int j = 0; j < RG_PATTERN_SLOTS; ++j) {
      char key[48];
      const char* name = rg_set_partial_name(kind, j);
      if (!name) continue;
      std::snprintf(key, sizeof key, "%s_hz", name);
      e.number(key, m.metal_slots[j], "%.6f", m.metal_slots[j] > 0);
    }
    e.number("heard_hz", heard, "%.6f", heard > 0).note(have, n);
    if (m.metal_disagree)
      e.text("  the strikes disagree");
    else if (m.metal_strikes > 0)
      e.text("  %d of %d strikes", used, m.metal_strikes);
    // The modes the latest strike rang as split pairs: both components and the beat.
    for (int c = 0; c < m.consensus_count; ++c) {
      const rg_analysis* split = rg_metal_split_at(m, m.consensus[c].freq_hz);
      const double beat = split ? rg_metal_beat_s(*split) : 0.0;
      if (split && std::isfinite(beat))
        e.text("  split %.1f/%.1f Hz beat %.*f s", split->freq_hz, split->close_hz, beat < 10 ? 1 : 0, beat);
    }
    // The heard pitch's alternative, as the plates view gives it.
    const rg_heard& h = m.metal_heard;
    const bool alt = h.found && h.alternative.pitch > 0 && std::isfinite(h.alternative.pitch);
    Named an = name_of(app, alt ? h.alternative.pitch : 0.0);
    e.number("heard_alt_hz", h.alternative.pitch, "%.6f", alt).string("heard_alt_note", alt ? an.name : nullptr);
    e.number("heard_alt_cents", an.note.cents, "%.4f", alt).flag("heard_ambiguous", alt && h.strong_alt);
    e.raw(alt ? ",\"heard_alt_modes\":[" + member_numbers(h.alternative, ",") + "]" : ",\"heard_alt_modes\":null");
    if (alt && kind == RG_METAL_PLATE) {
      const std::string basis = h.alternative.fund >= 0
                                    ? "on mode " + std::to_string(h.alternative.fund + 1)
                                    : "modes " + member_numbers(h.alternative, " " RG_MIDDLE_DOT " ");
      e.text("  %salso: %s, %s", h.strong_alt ? "ambiguous " RG_MIDDLE_DOT " " : "", an.text, basis.c_str());
    }
    if (!counted) e.text("  not counted");
    emit(e);
  }

  void message(double t, const char* text) {
    Event e = event("message", t);
    e.string("text", text)
        .words("  " + valid_utf8(text));  // a message cut at its byte limit may end inside a character
    emit(e);
  }

  // The Sustained tune view's shown value, as its readout names it.
  void live(double t) {
    const rg_live& l = app->live;
    if (row) rg_set_take_live(app, row);
    Named n = name_of(app, l.shown_hz);
    Event e = event("live", t);
    e.number("shown_hz", l.shown_hz, "%.6f").string("note", n.name).number("cents", n.note.cents, "%.4f");
    e.number("spread_c", l.spread, "%.4f");
    e.text("  %.3f Hz  %s  spread %.2f c", l.shown_hz, n.text, l.spread);
    emit(e);
  }

  // A timpani strike reading, new or changed (its sustain read): the blend
  // with its parts, the principal and its overtones.
  void strike_reading() {
    const rg_timp& tp = app->timp;
    const double t = tp.reading_strike / rate;
    const bool sustain = tp.sustain_state == RG_TIMP_SUSTAIN_MEASURED && tp.sustain_late_hz > 0;
    const double hz = rg_app_result_hz(app);
    Named n = name_of(app, hz);
    if (row) rg_set_take_timpani(app, row);
    Event e = event("strike", t);
    e.number("strike_reading_hz", hz, "%.6f").number("attack_hz", tp.timp_reading.attack_hz, "%.6f");
    e.number("middle_hz", tp.middle_hz, "%.6f").number("sustain_hz", tp.sustain_late_hz, "%.6f", sustain);
    e.number("principal_hz", tp.timp_reading.principal_hz, "%.6f").integer("partners", tp.timp_reading.partners);
    e.note(hz > 0, n);
    e.text("  %.3f Hz  %s  attack %.3f Hz  middle %.3f Hz  sustain ", hz, n.text, tp.timp_reading.attack_hz,
           tp.middle_hz);
    if (sustain)
      e.text("%.3f Hz", tp.sustain_late_hz);
    else
      e.text("%s", tp.sustain_state == RG_TIMP_SUSTAIN_NONE ? "none" : RG_ELLIPSIS);
    e.text("  %d overtone%s", tp.timp_reading.partners, tp.timp_reading.partners == 1 ? "" : "s");
    emit(e);
  }

  // The summary's t is the file's length.
  void summary(double length_s) {
    Event e = opt.json ? event("summary", length_s) : Event(false, file);
    e.integer("taps", taps).integer("readings", readings).raw(",\"a4_hz\":" + rg_set_a4_text(basis->a4_hz));
    e.flag("stretch_on", basis->stretch_on);
    e.string("stretch_table", basis->stretch_table.empty() ? nullptr : basis->stretch_table.c_str());
    e.string("view", basis->view).string("version", RG_VERSION);
    e.text("  %d taps, %d readings", taps, readings);
    emit(e);
  }
};

// --- The views' results, each followed after every block.

// A bar, resonator or drum tap, and the reading it completes.
void tap_results(Run& run) {
  const rg_app* app = run.app;
  if (rg_app_view_serial(app) == run.view_serial) return;
  run.view_serial = rg_app_view_serial(app);
  run.tap();
  if (app->last_tap_counted && app->reading.complete) run.reading();
}

void strike_results(Run& run) {
  if (rg_app_view_serial(run.app) == run.view_serial) return;
  run.view_serial = rg_app_view_serial(run.app);
  run.strike();
}

// Sustained tune: each new value of the held note.
void live_results(Run& run) {
  if (run.app->live.shown_hz == run.shown_hz) return;
  run.shown_hz = run.app->live.shown_hz;
  if (run.shown_hz > 0) run.live(run.block_end);
}

// Timpani tune: each strike reading, and each change of it.
void timpani_results(Run& run) {
  const rg_timp& tp = run.app->timp;
  run.taps = tp.timp_measured;
  if (!tp.timp_have_reading || (tp.reading_strike == run.strike_shown && tp.strike_reading_hz == run.strike_hz_shown &&
                                tp.sustain_state == run.sustain_shown))
    return;
  if (tp.reading_strike != run.strike_shown) ++run.readings;
  run.strike_shown = tp.reading_strike;
  run.strike_hz_shown = tp.strike_reading_hz;
  run.sustain_shown = tp.sustain_state;
  run.strike_reading();
}

// A resonator's reading: its Q, when the taps give one.
void resonator_extra(Run& run, Event& e, bool have) {
  double q = 0;
  const int nq = rg_app_reso_q(run.app, &q);
  e.number("q", q, "%.2f", nq != 0);
  if (have && nq) e.text("  Q %.0f", q);
}

// A drum's reading: what it was taken for, and the phase after it.
void drum_extra(Run& run, Event& e, bool have) {
  if (!have) return;
  const rg_drum& d = run.app->drum;
  const int phase = rg_app_drum_phase(run.app);
  if (d.tap_lug < 0) {
    e.string("tapped", "centre");
    e.text("  centre hit, phase %d", phase);
  } else {
    e.string("tapped", "lug").integer("lug", d.tap_lug + 1).string("head", head_name(d.tap_head));
    e.text("  lug %d %s, phase %d", d.tap_lug + 1, head_name(d.tap_head), phase);
  }
  e.integer("phase", phase);
}

const ViewEvents kViewEvents[] = {
    {RG_VIEW_SINGLE, tap_results},
    {RG_VIEW_MULTI, tap_results},
    {RG_VIEW_RESONATOR, tap_results, resonator_extra},
    {RG_VIEW_SUSTAINED, live_results, nullptr, "tap", "no steady tone found"},
    {RG_VIEW_TIMPANI, timpani_results, nullptr, "strike"},
    {RG_VIEW_METALS, strike_results, nullptr, "strike"},
    {RG_VIEW_DRUM, tap_results, drum_extra},
};

const ViewEvents& events_of(int view) {
  for (const ViewEvents& v : kViewEvents)
    if (v.view == view) return v;
  return kViewEvents[0];
}

// Applies one option value; false when the settings rules would change it,
// that is when it lies outside the setting's range. A value given on the
// command line is meant as given: measuring at another one would answer a
// question the user did not ask.
template <typename T, typename Set, typename Get>
bool in_range(rg_settings* s, T value, Set set, Get get) {
  set(s, value);
  rg_settings_validate(s);
  return get(s) == value;
}

// Every message the engine posts, in order, until the caller takes them.
struct Messages {
  // Copies of the texts, since the hook is given only a pointer for the length of the call.
  // analyze_file prints and clears them after each block.
  std::vector<std::string> texts;
  // Checked after each block; the file then fails instead of going on with a message missing.
  bool lost = false;  // no memory to keep one

  static void hook(void* user, const char* text) {
    Messages* m = static_cast<Messages*>(user);
    if (!*text) return;  // the engine clears the line with an empty message
    try {
      m->texts.emplace_back(text);
    } catch (...) {
      m->lost = true;  // nothing may leave the engine's call
    }
  }
};

// The engine record of one file, freed however the run ends.
struct Engine {
  // Null when there is no memory, which analyze_file tests. The destructor's body runs before the
  // pointer's own, so rg_app_free gets a record that still exists; this also happens after a
  // failed rg_app_init.
  std::unique_ptr<rg_app> app{new (std::nothrow) rg_app};
  ~Engine() {
    if (app) rg_app_free(app.get());
  }
};

int analyze_file(const Options& opt, const rg_settings& base, const int8_t* stretch, const Basis& basis,
                 const char* path, Output* out, std::FILE* err, rg_set_row* row) {
  SoundIn in;
  std::string why;
  // A file that cannot be read, at its start or part of the way in.
  auto unreadable = [&] {
    std::fprintf(err, "ringora-analyze: %s: %s\n", path, why.c_str());
    if (row) {
      row->readable = false;
      row->why = why;
    }
    return 1;
  };
  if (!in.open(path, opt.channel, &why)) return unreadable();
  if (in.size_unknown())
    std::fprintf(err,
                 "ringora-analyze: %s: warning: the header gives no data size (a streamed or unfinished "
                 "recording): read to the end of the file\n",
                 path);
  const double rate = in.rate();
  Messages messages;  // outlives the engine that holds its address
  // An engine without its detector would find no tap and report an empty
  // file as read.
  Engine engine;
  rg_app* app = engine.app.get();
  if (!app || !rg_app_init(app, rate) || !app->detector.capture) {
    std::fprintf(err, "ringora-analyze: %s: out of memory\n", path);
    return 1;
  }
  app->settings = base;
  std::memcpy(app->stretch, stretch, sizeof app->stretch);
  rg_app_apply_settings(app);
  // Entered as the program enters the view (Drum head tune: the first
  // reading is the centre hit, each later one goes to the lug the workflow
  // names next).
  rg_app_enter_view(app, app->settings.view, app->settings.metal_kind);
  rg_app_refresh_limits(app);
  app->message_hook = &Messages::hook;
  app->message_user = &messages;

  const std::string name = valid_utf8(path);
  Run run{opt, out, &basis, name.c_str(), app, rate};
  run.row = row;
  run.shown_hz = app->live.shown_hz;
  run.view_serial = rg_app_view_serial(app);
  const ViewEvents& view = events_of(app->settings.view);
  int early_serial = app->early_serial;
  int64_t early_at = -1;  // where the early value last printed was made
  // The recording is read a block at a time and followed by 1.5 s of
  // silence, so that its last tap is heard out; its length is known once
  // the last block is read.
  const int64_t tail = static_cast<int64_t>(std::ceil(1.5 * rate));
  constexpr int kBlock = 480;
  float block[kBlock];
  int64_t n = -1;
  for (int64_t pos = 0; n < 0 || pos < n + tail; pos += kBlock) {
    int64_t got = 0;
    if (n < 0) {
      got = in.read(block, kBlock, &why);
      if (got < 0) return unreadable();
      if (got < kBlock) n = pos + got;
    }
    std::fill(block + got, block + kBlock, 0.0f);
    rg_app_audio(app, block, kBlock);
    run.block_end = (pos + kBlock) / rate;
    // A tap's early value comes before the tap it belongs to, which may end
    // in the same block.
    if (app->early_serial != early_serial) {
      early_serial = app->early_serial;
      if (app->early.made && app->early.at != early_at) {
        early_at = app->early.at;
        run.early();
      }
    }
    view.results(run);
    if (messages.lost) {
      std::fprintf(err, "ringora-analyze: %s: out of memory\n", path);
      return 1;
    }
    for (const std::string& text : messages.texts) run.message(run.block_end, text.c_str());
    messages.texts.clear();
    if (out->ended()) return 1;
  }
  run.summary(n / rate);
  if (row && !row->made) {
    const std::string what = view.taken;
    row->why = view.why_none   ? view.why_none
               : run.taps == 0 ? "no " + what + " found"
                               : "too few " + what + "s counted for a reading";
  }
  return out->ended() ? 1 : 0;
}

constexpr int kMaxJobs = 256;

// The whole of a list of files, from a file or (for "-") standard input;
// false with errno set when it cannot be read.
bool read_list(const char* path, std::string* text) {
  const bool in = std::strcmp(path, "-") == 0;
  std::FILE* f = in ? stdin : std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  const bool ok = !std::ferror(f);
  const int e = errno;
  if (!in) std::fclose(f);
  errno = ok ? 0 : (e ? e : EIO);
  return ok;
}

// What one file's run printed, on standard output and on standard error,
// in the order it printed it.
struct Printed {
  struct Piece {
    bool err;
    std::string text;
  };
  std::vector<Piece> pieces;
};

// A stream that keeps each write as one piece of a Printed.
struct PrintedStream {
  Printed* into;
  bool err;
  static ssize_t write(void* cookie, const char* buf, size_t size) {
    PrintedStream* p = static_cast<PrintedStream*>(cookie);
    try {
      // Consecutive writes to one stream are one piece, given in one write:
      // whole lines still, as each write of the file's run ends one.
      std::vector<Printed::Piece>& v = p->into->pieces;
      if (!v.empty() && v.back().err == p->err)
        v.back().text.append(buf, size);
      else
        v.push_back({p->err, std::string(buf, size)});
    } catch (...) {
      errno = ENOMEM;
      return 0;
    }
    return static_cast<ssize_t>(size);
  }
};

// Runs files 0 .. count-1 on up to `jobs` threads, one engine each, and
// gives what each printed to out and err in the files' order, each line
// in one write as a run of one file at a time gives it: the bytes are the
// same. The threads run at most a few files ahead of the one being
// printed, so that a set of any size holds only those in memory. False
// when the run ended (the output lost or a signal); *status is 1 when a
// file failed.
template <class One>
bool run_in_parallel(size_t count, int jobs, Output* out, std::FILE* err, One& one, int* status) {
  const size_t ahead = static_cast<size_t>(jobs) * 4;
  std::vector<std::unique_ptr<Printed>> printed(count);
  std::vector<int> result(count, 0);
  std::vector<char> done(count, 0);
  std::mutex mu;
  std::condition_variable changed;
  size_t given = 0;    // files whose printing is done
  size_t started = 0;  // files a thread took
  std::atomic<bool> cancel{false};

  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(mu);
        changed.wait(lock, [&] { return cancel || started >= count || started < given + ahead; });
        if (cancel || started >= count) return;
        i = started++;
      }
      std::unique_ptr<Printed> p(new (std::nothrow) Printed);
      int r = -1;  // -1: no memory to run the file or keep what it printed
      if (p) {
        PrintedStream to{p.get(), false}, say{p.get(), true};
        const cookie_io_functions_t io{nullptr, &PrintedStream::write, nullptr, nullptr};
        std::FILE* f_out = fopencookie(&to, "w", io);
        std::FILE* f_err = fopencookie(&say, "w", io);
        if (f_out && f_err) {
          std::setvbuf(f_out, nullptr, _IONBF, 0);
          std::setvbuf(f_err, nullptr, _IONBF, 0);
          // The signal's flag is the main thread's to read: it passes a
          // stop on through `cancel`.
          Output o{f_out, f_err, nullptr};
          o.cancel = &cancel;
          try {
            r = one(i, &o, f_err);
            if (o.failed) r = -1;
          } catch (...) {
            r = -1;
          }
        }
        if (f_out) std::fclose(f_out);
        if (f_err) std::fclose(f_err);
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        printed[i] = std::move(p);
        result[i] = r;
        done[i] = 1;
      }
      changed.notify_all();
    }
  };

  std::vector<std::jthread> threads;
  const size_t n_threads = std::min(count, static_cast<size_t>(jobs));
  for (size_t t = 0; t < n_threads; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for still read every file
    }
  }
  if (threads.empty()) {
    std::fprintf(err, "ringora-analyze: cannot start a thread: %s\n", std::strerror(errno ? errno : EAGAIN));
    return false;
  }
  bool whole = true;
  for (size_t i = 0; i < count && whole; ++i) {
    std::unique_ptr<Printed> p;
    int r;
    {
      std::unique_lock<std::mutex> lock(mu);
      while (!changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return done[i] != 0; }))
        if (out->stop && *out->stop) cancel = true;
      p = std::move(printed[i]);
      r = result[i];
    }
    if (!p) p = std::make_unique<Printed>();  // nothing kept
    for (const Printed::Piece& piece : p->pieces) {
      if (piece.err)
        std::fwrite(piece.text.data(), 1, piece.text.size(), err);
      else if (!out->put(piece.text))
        break;
    }
    if (r < 0) {
      std::fprintf(err, "ringora-analyze: out of memory\n");
      r = 1;
    }
    if (r != 0) *status = 1;
    {
      std::lock_guard<std::mutex> lock(mu);
      given = i + 1;
    }
    changed.notify_all();
    // With the events lost, or the run stopped, the set would be kept for a
    // run nobody saw whole; its files stay as they were.
    if (out->ended()) whole = false;
  }
  if (!whole) {
    {
      std::lock_guard<std::mutex> lock(mu);
      cancel = true;
    }
    changed.notify_all();
  }
  threads.clear();  // joined
  return whole;
}

int cli_main(int argc, char** argv, Output* out, std::FILE* err) {
  Usage usage{err};
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      out->put(kUsage);
      return 0;
    }
    if (a == "--version") {
      out->put("ringora-analyze " RG_VERSION "\n");
      return 0;
    }
    if (a == "--json") {
      opt.json = true;
      continue;
    }
    if (a == "--cut-guide") {
      opt.cut.on = true;
      continue;
    }
    if (a == "--") {
      for (++i; i < argc; ++i) opt.files.push_back(argv[i]);
      break;
    }
    const char* value = nullptr;
    std::string key = a;
    size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      key = a.substr(0, eq);
      value = argv[i] + eq + 1;
    }
    // The options that take a value, and where each is kept (--view is
    // looked up at once).
    const std::pair<const char*, const char * Options::*> with_value[] = {
        {"--view", nullptr},
        {"--a4", &Options::a4},
        {"--taps", &Options::taps},
        {"--lock", &Options::lock},
        {"--threshold", &Options::threshold},
        {"--settings", &Options::settings},
        {"--stretch", &Options::stretch},
        {"--csv", &Options::csv},
        {"--chart", &Options::chart},
        {"--files-from", &Options::files_from},
        {"--jobs", &Options::jobs},
        {"--channel", &Options::channel_text},
    };
    const auto* known =
        std::find_if(std::begin(with_value), std::end(with_value), [&](const auto& k) { return key == k.first; });
    const bool guide_option = known == std::end(with_value) && rg_cut_guide_option(&opt.cut, key, nullptr);
    if (known == std::end(with_value) && !guide_option) {
      if (a.size() > 1 && a[0] == '-') return usage.fail("unknown option %s", argv[i]);
      opt.files.push_back(argv[i]);
      continue;
    }
    if (!value) {
      if (i + 1 >= argc) return usage.fail("%s needs a value", key.c_str());
      value = argv[++i];
    }
    if (key == "--view") {
      bool found = false;
      for (const ViewName& v : kViews) {
        if (std::strcmp(v.name, value) != 0) continue;
        found = true;
        if (!v.readable) return usage.fail("the %s view is not available in this version", value);
        opt.view = &v;
      }
      if (!found) return usage.fail("unknown view %s", value);
    } else if (guide_option) {
      rg_cut_guide_option(&opt.cut, key, value);
    } else {
      opt.*(known->second) = value;
    }
  }
  if (opt.channel_text) {
    double v = 0;
    if (!parse_number(opt.channel_text, &v) || v != std::floor(v) || v < 1 || v > 65535)
      return usage.fail("--channel needs a channel number from 1 to 65535, not %s", opt.channel_text);
    opt.channel = static_cast<int>(v);
  }
  int jobs = 1;
  if (opt.jobs) {
    double v = 0;
    if (!parse_number(opt.jobs, &v) || v != std::floor(v) || v < 1 || v > kMaxJobs)
      return usage.fail("--jobs needs a whole number from 1 to %d, not %s", kMaxJobs, opt.jobs);
    jobs = static_cast<int>(v);
  }
  // The named files after those on the command line; their text outlives
  // the run.
  std::string listed;
  if (opt.files_from) {
    if (!read_list(opt.files_from, &listed))
      return usage.fail("cannot read the list of files %s: %s", opt.files_from, rg_file_reason(errno));
    // A line each, or NUL after each as find -print0 writes them; empty
    // lines name nothing.
    for (char& c : listed)
      if (c == '\n') c = '\0';
    for (size_t at = 0; at < listed.size();) {
      const size_t len = std::strlen(listed.c_str() + at);
      if (len) opt.files.push_back(listed.c_str() + at);
      at += len + 1;
    }
  }
  if (opt.files.empty()) return usage.fail("no WAV file given%s", "");

  rg_settings s;
  rg_settings_defaults(&s);
  if (opt.settings && !rg_settings_load_record(&s, opt.settings))
    return usage.fail("cannot read the settings file %s: %s", opt.settings, rg_file_reason(errno));
  int8_t stretch[RG_STRETCH_SIZE] = {};
  if (opt.stretch) {
    int k = rg_stretch_load(stretch, opt.stretch);
    if (k < 0) return usage.fail("cannot read the stretch table %s: %s", opt.stretch, rg_file_reason(errno));
    if (k == 0) return usage.fail("no note in the stretch table %s", opt.stretch);
    s.stretch_on = 1;
  }
  // The view given on the command line wins; otherwise the settings file's
  // view holds, when the command reads it.
  if (opt.view) {
    s.view = opt.view->view;
    if (rg_view_row_of(opt.view->view).kinds) s.metal_kind = opt.view->kind;
  } else if (const ViewName* v = view_of(s); !v) {
    return usage.fail("the view in %s is not one this command reads", opt.settings);
  } else if (!v->readable) {
    return usage.fail("the %s view is not available in this version", v->name);
  }
  double v;
  if (opt.a4) {
    if (!parse_number(opt.a4, &v)) return usage.fail("--a4 needs a frequency in Hz, not %s", opt.a4);
    if (!in_range(
            &s, v, [](rg_settings* r, double x) { r->a4_hz = x; }, [](rg_settings* r) { return r->a4_hz; }))
      return usage.fail("--a4 %s is outside 400 to 480", opt.a4);
  }
  if (opt.taps) {
    if (!parse_number(opt.taps, &v) || v != std::floor(v) || std::fabs(v) > 1e6)
      return usage.fail("--taps needs a whole number, not %s", opt.taps);
    // The taps-per-reading setting of the view in force.
    if (!in_range(
            &s, static_cast<int32_t>(v), [](rg_settings* r, int32_t x) { *rg_settings_per_reading_ptr(r) = x; },
            [](rg_settings* r) { return *rg_settings_per_reading_ptr(r); }))
      return usage.fail("--taps %s is outside 1 to 5", opt.taps);
  }
  if (opt.lock) {
    int midi;
    if (!rg_note_parse(opt.lock, &midi))
      return usage.fail("--lock needs a MIDI number or a note name, not %s", opt.lock);
    s.lock = 1;
    if (!in_range(
            &s, midi, [](rg_settings* r, int x) { r->lock_midi = x; },
            [](rg_settings* r) { return static_cast<int>(r->lock_midi); }))
      return usage.fail("--lock %s is outside C0 to C10 (12 to 132)", opt.lock);
  }
  if (opt.threshold) {
    if (!parse_number(opt.threshold, &v)) return usage.fail("--threshold needs a level in dBFS, not %s", opt.threshold);
    if (!in_range(
            &s, static_cast<float>(v), [](rg_settings* r, float x) { r->threshold_db = x; },
            [](rg_settings* r) { return r->threshold_db; }))
      return usage.fail("--threshold %s is outside -80 to -3", opt.threshold);
  }
  rg_settings_validate(&s);

  Basis basis;
  basis.a4_hz = s.a4_hz;
  basis.stretch_on = s.stretch_on != 0;
  if (opt.stretch) basis.stretch_table = valid_utf8(opt.stretch);
  basis.view = view_of(s)->name;

  rg_cut_guide guide;
  if (opt.cut.on) {
    std::string why;
    if (s.view != RG_VIEW_MULTI) return usage.fail("--cut-guide reads the bar's modes: it needs --view multi%s", "");
    if (!rg_cut_guide_setup(opt.cut, &guide, &why)) return usage.fail("%s", why.c_str());
    opt.guide = &guide;
  } else if (opt.cut.bar || opt.cut.material || opt.cut.profile || opt.cut.note || opt.cut.ratios || opt.cut.min ||
             opt.cut.profile_out) {
    return usage.fail("the bar's options need --cut-guide%s", "");
  }

  // The set's files are opened before the first recording is read: a folder
  // that is not there fails now, not at the end of a long run.
  rg_set_output csv, chart, profile_out;
  std::string why;
  for (auto [path, target] :
       {std::pair{opt.csv, &csv}, std::pair{opt.chart, &chart}, std::pair{opt.cut.profile_out, &profile_out}}) {
    if (path && !target->open(path, out->out, err, &why)) {
      std::fprintf(err, "ringora-analyze: cannot write %s: %s\n", path, why.c_str());
      return 1;
    }
  }

  // The whole set's readings, kept when a CSV or a chart is asked for.
  rg_set set;
  const bool keep = opt.csv || opt.chart;
  if (keep) {
    rg_set_begin(&set, s, basis.view);
    set.stretch_table = basis.stretch_table;
    set.version = RG_VERSION;
  }
  if (keep) {
    set.rows.resize(opt.files.size());
    for (size_t i = 0; i < opt.files.size(); ++i) set.rows[i].file = valid_utf8(opt.files[i]);
  }
  int status = 0;
  auto one = [&](size_t i, Output* to, std::FILE* say) {
    return analyze_file(opt, s, stretch, basis, opt.files[i], to, say, keep ? &set.rows[i] : nullptr);
  };
  // The cut guide carries one bar from reading to reading (its chart and
  // profile are the last reading's): its files are read in their order.
  if (opt.guide) jobs = 1;
  if (jobs > 1 && opt.files.size() > 1) {
    if (!run_in_parallel(opt.files.size(), jobs, out, err, one, &status)) return 1;
  } else {
    for (size_t i = 0; i < opt.files.size(); ++i) {
      if (one(i, out, err) != 0) status = 1;
      // With the events lost, or the run stopped, the set would be kept for
      // a run nobody saw whole; its files stay as they were.
      if (out->ended()) return 1;
    }
  }
  if (opt.csv && !csv.write(rg_set_csv(set), &why)) {
    std::fprintf(err, "ringora-analyze: cannot write %s: %s\n", opt.csv, why.c_str());
    status = 1;
  }
  // The cut guide's chart is the tuning curves of the last reading's bar.
  if (opt.chart && !chart.write(opt.guide ? rg_cut_guide_chart(guide) : rg_set_chart_today(set), &why)) {
    std::fprintf(err, "ringora-analyze: cannot write %s: %s\n", opt.chart, why.c_str());
    status = 1;
  }
  if (opt.cut.profile_out && !profile_out.write(rg_cut_guide_profile_csv(guide), &why)) {
    std::fprintf(err, "ringora-analyze: cannot write %s: %s\n", opt.cut.profile_out, why.c_str());
    status = 1;
  }
  return status;
}

}  // namespace

int rg_cli_main(int argc, char** argv, std::FILE* out, std::FILE* err, const volatile std::sig_atomic_t* stop) {
  // Unbuffered, so that each line the command prints is one write.
  std::setvbuf(out, nullptr, _IONBF, 0);
  Output output{out, err, stop};
  int status = 1;
  try {
    status = cli_main(argc, argv, &output, err);
  } catch (...) {
    std::fprintf(err, "ringora-analyze: out of memory\n");
  }
  if (!output.finish() && status == 0) status = 1;
  return status;
}
