#include "tools/ringora-analyze/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "engine/glyphs.h"
#include "engine/tuning_colours.h"
#include "analysis/cents.h"

namespace {

constexpr double kLeft = 78;      // left edge of the panels
constexpr double kSlot = 40;      // room of one file along the axis
constexpr double kLegendW = 200;  // the legend's column at the right
constexpr double kCentsTop = 78, kCentsH = 300;
constexpr double kRatioGap = 92, kRatioH = 200;
constexpr double kInTune = 1.0;  // cents either side of the note shown as in tune

const char* const kInk = "#2a2826";
const char* const kGrid = "#d9d4ca";

struct Title {
  const char* name;
  const char* title;
  const char* first;  // what the filled marker is
};
// The first entry doubles as the fallback in title_of, so moving another view to the top changes
// what an unknown view is headed with.
const Title kTitles[] = {
    {"single", "Bar tune " RG_EM_DASH " Single tone", "fundamental"},
    {"multi", "Bar tune " RG_EM_DASH " Multi-tone", "fundamental"},
    {"resonator", "Resonator tune", "fundamental"},
    {"sustained", "Sustained tune", "shown pitch"},
    {"timpani", "Timpani", "strike reading"},
    {"drum", "Drum", "fundamental"},
    {"plates", "Metal (plates and other)", "heard pitch"},
    {"tubular", "Tubular bells", "strike note"},
    {"church", "Church bells", "strike note"},
    {"crotales", "Crotales", "note"},
    {"pan", "Steel/Hand Pan", "note"},
};

const Title& title_of(const std::string& view) {
  for (const Title& t : kTitles)
    if (view == t.name) return t;
  // A view name that matches no entry still gets a chart, under the first title and with its name
  // for the reading.
  return kTitles[0];
}

std::string colour(uint32_t c) {
  // Room for "#", six digits and the closing zero; the mask below drops the bits above 24, which
  // could otherwise make the number longer than that.
  char b[8];
  std::snprintf(b, sizeof b, "#%06x", static_cast<unsigned>(c & 0xffffff));
  return b;
}

// The tone colour of a deviation: in tune, flat, or sharp.
std::string tone(double cents) {
  return colour(std::fabs(cents) <= kInTune ? RG_TONE_IN_TUNE : cents < 0 ? RG_TONE_FLAT : RG_TONE_MARK);
}

// Text as XML character data and attribute values; bytes XML 1.0 forbids
// (controls other than tab and line breaks) become "?".
std::string esc(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&':
        o += "&amp;";
        break;
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '"':
        o += "&quot;";
        break;
      case '\'':
        o += "&apos;";
        break;
      default:
        // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be
        // negative there, count as below 0x20 and turn into "?".
        o += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? '?' : c;
    }
  }
  return o;
}

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

std::string signed_cents(double c) {
  // Rounding comes before the sign is chosen, so a tiny deviation shows no sign: -0.04 gives
  // floor(-0.4 + 0.5) / 10 = 0 and prints "0.0 c", not a minus zero.
  const double r = std::floor(c * 10 + 0.5) / 10;
  char b[32];
  std::snprintf(b, sizeof b, "%s%.1f c", r > 0 ? "+" : r < 0 ? RG_MINUS : "", std::fabs(r));
  return b;
}

// A scale's cents: "+10 c", "0 c", "−10 c".
std::string whole_cents(double c) {
  const long r = std::lround(c);
  return (r > 0 ? "+" : r < 0 ? RG_MINUS : "") + std::to_string(std::labs(r)) + " c";
}

// A ratio as the scale writes it: "×4.00".
std::string times(double r) {
  char b[32];
  std::snprintf(b, sizeof b, "\xC3\x97%.2f", r);
  return b;
}

// A marker's shape centred on 0,0: the reading is a filled circle, each
// higher mode its own outlined shape.
std::string shape(int index, const std::string& col, bool filled) {
  const std::string paint = filled ? "fill=\"" + col + "\" stroke=\"" + kInk + "\" stroke-width=\"1\""
                                   : "fill=\"#ffffff\" stroke=\"" + col + "\" stroke-width=\"2.2\"";
  // Square, diamond, two triangles, hexagon, pentagon, cross.
  static const char* const kOutlines[] = {
      "-5,-5 5,-5 5,5 -5,5",
      "0,-7 7,0 0,7 -7,0",
      "0,-7 6.5,5 -6.5,5",
      "0,7 6.5,-5 -6.5,-5",
      "-3,-7 3,-7 7,0 3,7 -3,7 -7,0",
      "0,-7 6.7,-2.2 4.1,5.7 -4.1,5.7 -6.7,-2.2",
      "-2,-7 2,-7 2,-2 7,-2 7,2 2,2 2,7 -2,7 -2,2 -7,2 -7,-2 -2,-2",
  };
  if (index <= 0) return "<circle r=\"6\" " + paint + "/>";
  // Index 1 is the square and 7 the cross; index 8 wraps round to the square again, so with more
  // than seven mode names the shapes repeat.
  return std::string("<polygon points=\"") + kOutlines[(index - 1) % 7] + "\" " + paint + "/>";
}

// One marker of the chart: a file's reading or one of its modes; in a
// chart summarised by note, the median of a note's files, with their range.
struct Mark {
  double hz, cents, ratio, target;
  std::string note;
  int key;     // the legend entry (0: the reading)
  bool first;  // the mode the ratios are taken to
  double cents_lo = cents, cents_hi = cents, ratio_lo = ratio, ratio_hi = ratio;
  size_t count = 1;  // the files it stands for
};

struct Column {
  const rg_set_row* row;
  std::vector<Mark> marks;
  size_t files = 1;  // the files of its note, when summarised
};

// A set wider than this many columns (40 px each) is drawn by note: a
// picture of a thousand files would be 40000 px wide, past what SVG
// viewers draw (32767 px), and its markers no one could tell apart.
constexpr size_t kMostColumns = 120;
// Files without a reading named one by one in the footer; more are counted
// by their reason (the CSV names each).
constexpr size_t kMostListed = 60;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The files' columns (in pitch order) as one column per note: each legend
// entry's median, range and number of files.
std::vector<Column> by_note(const std::vector<Column>& cols) {
  std::vector<Column> notes;
  std::vector<std::vector<const Column*>> members;
  for (const Column& c : cols) {
    size_t g = 0;
    while (g < notes.size() && notes[g].row->note != c.row->note) ++g;
    if (g == notes.size()) {
      notes.push_back({c.row, {}, 0});
      members.emplace_back();
    }
    members[g].push_back(&c);
    ++notes[g].files;
  }
  for (size_t g = 0; g < notes.size(); ++g) {
    int keys = 0;
    for (const Column* c : members[g])
      for (const Mark& m : c->marks) keys = std::max(keys, m.key + 1);
    for (int k = 0; k < keys; ++k) {
      std::vector<double> hz, cents, ratio;
      Mark sum{0, 0, 0, 0, "", k, false};
      for (const Column* c : members[g])
        for (const Mark& m : c->marks) {
          if (m.key != k) continue;
          hz.push_back(m.hz);
          cents.push_back(m.cents);
          if (m.ratio > 0) ratio.push_back(m.ratio);
          sum.first = sum.first || m.first;
          if (m.target > 0) sum.target = m.target;
          if (sum.note.empty()) sum.note = m.note;
        }
      if (hz.empty()) continue;
      sum.hz = median(hz);
      sum.cents = median(cents);
      sum.cents_lo = *std::min_element(cents.begin(), cents.end());
      sum.cents_hi = *std::max_element(cents.begin(), cents.end());
      if (!ratio.empty()) {
        sum.ratio = median(ratio);
        sum.ratio_lo = *std::min_element(ratio.begin(), ratio.end());
        sum.ratio_hi = *std::max_element(ratio.begin(), ratio.end());
      } else {
        sum.ratio = sum.ratio_lo = sum.ratio_hi = 0;
      }
      sum.count = hz.size();
      notes[g].marks.push_back(sum);
    }
  }
  return notes;
}

}  // namespace

std::string rg_set_chart(const rg_set& set, const char* date) {
  const Title& view = title_of(set.view);
  // The legend's entries: the reading, then each mode's name in the order first met.
  std::vector<std::string> keys = {view.first};
  std::vector<Column> cols;
  std::vector<const rg_set_row*> missing;
  for (const rg_set_row& r : set.rows) {
    if (!r.have) {
      missing.push_back(&r);
      continue;
    }
    Column c{&r, {{r.hz, r.cents, 1.0, 0.0, r.note, 0, false}}};
    for (size_t m = 0; m < r.modes.size(); ++m) {
      const rg_set_mode& md = r.modes[m];
      if (md.hz <= 0) continue;
      // The mode that is the reading itself (Multi-tone's first, a pan's note) is its filled marker.
      if (std::fabs(rg_cents(md.hz, r.hz)) < 0.01) continue;
      const std::string name = !md.role.empty() ? md.role : "mode " + std::to_string(m + 1);
      const size_t k = std::find(keys.begin(), keys.end(), name) - keys.begin();
      if (k == keys.size()) keys.push_back(name);
      c.marks.push_back({md.hz, md.cents, md.ratio, md.target, md.note, static_cast<int>(k), m == 0});
    }
    cols.push_back(std::move(c));
  }
  std::stable_sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) { return a.row->hz < b.row->hz; });
  const size_t with_reading = cols.size();
  const bool summary = cols.size() > kMostColumns;
  if (summary) cols = by_note(cols);

  // The ratio panel. With targets, one strip per target ratio, each mode
  // drawn by its cents from its target, so that a few cents show at any
  // ratio; without (the plates) every ratio on one logarithmic scale.
  bool ratios = false;
  double lo = 1, hi = 1, spread = 0;
  std::vector<double> targets;
  auto strip_of = [&](double t) {
    for (size_t k = 0; k < targets.size(); ++k)
      if (std::fabs(targets[k] / t - 1) < 0.01) return k;
    return targets.size();
  };
  for (const Column& c : cols)
    for (const Mark& m : c.marks) {
      if (m.key == 0 || m.first || m.ratio <= 0) continue;
      ratios = true;
      lo = std::min(lo, m.ratio_lo);
      hi = std::max(hi, m.ratio_hi);
      if (m.target <= 0) continue;
      if (strip_of(m.target) == targets.size()) targets.push_back(m.target);
      spread = std::max(spread, std::fabs(rg_cents(m.ratio_lo, m.target)));
      spread = std::max(spread, std::fabs(rg_cents(m.ratio_hi, m.target)));
    }
  std::sort(targets.begin(), targets.end(), std::greater<>());
  lo /= 1.12;
  hi *= 1.12;
  spread = std::clamp(std::ceil(spread / 5) * 5, 5.0, 100.0);
  const double ratio_h = std::max(kRatioH, 64.0 * static_cast<double>(targets.size()));
  const double strip_h = targets.empty() ? ratio_h : ratio_h / static_cast<double>(targets.size());

  double worst = 0;
  for (const Column& c : cols)
    for (const Mark& m : c.marks) worst = std::max({worst, std::fabs(m.cents_lo), std::fabs(m.cents_hi)});
  // A scale in whole steps: 1 c up to 5 c, then 2, 5 and 10 c.
  const double step = worst <= 5 ? 1 : worst <= 10 ? 2 : worst <= 20 ? 5 : 10;
  const double range = std::clamp(std::ceil(std::max(worst, 1.0) / step) * step, 5.0, 50.0);

  const double plot_w = std::max(560.0, kSlot * static_cast<double>(cols.size()));
  const double width = kLeft + plot_w + kLegendW;
  const bool slanted = cols.size() > 24;  // many notes: names turned to fit their slot
  const double names_h = slanted ? 44 : 26;
  const double cents_bottom = kCentsTop + kCentsH;
  const double ratio_top = cents_bottom + names_h + kRatioGap - 26;
  double bottom = ratios ? ratio_top + ratio_h + names_h : cents_bottom + names_h;
  // The footer: every file without a reading, several to a line.
  std::vector<std::string> footer;
  if (missing.size() > kMostListed) {
    // Counted by reason, the most common first.
    std::vector<std::pair<std::string, size_t>> why;
    for (const rg_set_row* r : missing) {
      auto at = std::find_if(why.begin(), why.end(), [&](const auto& w) { return w.first == r->why; });
      if (at == why.end())
        why.push_back({r->why, 1});
      else
        ++at->second;
    }
    std::stable_sort(why.begin(), why.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    footer.push_back("No reading: " + std::to_string(missing.size()) + " files (the CSV names each)");
    for (size_t i = 0; i < why.size() && i < 8; ++i)
      footer.push_back("    " + std::to_string(why[i].second) + " " + (why[i].first.empty() ? "?" : why[i].first));
    if (why.size() > 8) footer.push_back("    and " + std::to_string(why.size() - 8) + " other reasons");
  } else if (!missing.empty()) {
    std::string line = "No reading: ";
    const size_t room = static_cast<size_t>((width - 2 * kLeft) / 6.2);
    for (size_t i = 0; i < missing.size(); ++i) {
      std::string item = missing[i]->file;
      if (!missing[i]->why.empty()) item += " (" + missing[i]->why + ")";
      if (i + 1 < missing.size()) item += ",";
      if (line.size() + item.size() + 1 > room && line.size() > 12) {
        footer.push_back(line);
        line = "    ";
      }
      line += (line.back() == ' ' ? "" : " ") + item;
    }
    footer.push_back(line);
  }
  // Last, what the readings were measured against.
  std::string basis =
      "A4 = " + rg_set_a4_text(set.a4_hz) + " Hz " + RG_MIDDLE_DOT + " stretch " + (set.stretch_on ? "on" : "off");
  if (!set.stretch_table.empty()) basis += " (" + set.stretch_table + ")";
  basis +=
      std::string(" ") + RG_MIDDLE_DOT + " view " + set.view + " " + RG_MIDDLE_DOT + " ringora-analyze " + set.version;
  const double height = bottom + 36 + 16.0 * static_cast<double>(footer.size() + 1);

  auto x_of = [&](size_t i) {
    return kLeft + plot_w * (static_cast<double>(i) + 0.5) / static_cast<double>(cols.size());
  };
  auto y_of = [&](double c) { return kCentsTop + kCentsH / 2 - c * kCentsH / (2 * range); };
  // A mode's height on the ratio panel; its deviation from its target in cents.
  auto off_of = [](const Mark& m) { return m.target > 0 ? rg_cents(m.ratio, m.target) : 0.0; };
  auto yr_of = [&](const Mark& m) {
    if (targets.empty()) return ratio_top + ratio_h - ratio_h * std::log(m.ratio / lo) / std::log(hi / lo);
    const double mid = ratio_top + strip_h * (static_cast<double>(strip_of(m.target)) + 0.5);
    return mid - std::clamp(off_of(m), -spread, spread) * (strip_h / 2 - 7) / spread;
  };
  // The modes of a file side by side around its column, the reading in the middle.
  auto dx = [](const Mark& m) {
    const int k = m.key;
    return k == 0 ? 0.0 : (k % 2 ? -1.0 : 1.0) * std::min(16.0, 8.0 * ((k + 1) / 2));
  };

  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(width) + "\" height=\"" +
       num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
       "\" font-family=\"DejaVu Sans, Inter, Helvetica, Arial, sans-serif\" font-size=\"12\" fill=\"" + kInk + "\">\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  o += "<text x=\"" + num(kLeft) + "\" y=\"30\" font-size=\"18\" font-weight=\"bold\">" +
       esc(std::string("Tuning chart ") + RG_EM_DASH + " " + view.title + " " + RG_EM_DASH + " " + date) + "</text>\n";
  char sub[240];
  if (summary)
    std::snprintf(sub, sizeof sub,
                  "%zu files, %zu with a reading, by note: each note's median, the range of its files and their "
                  "number; cents from each pitch's nearest note",
                  set.rows.size(), with_reading);
  else
    std::snprintf(sub, sizeof sub, "%zu %s, %zu with a reading; cents from each pitch's nearest note", set.rows.size(),
                  set.rows.size() == 1 ? "file" : "files", cols.size());
  o += "<text x=\"" + num(kLeft) + "\" y=\"50\" fill=\"#5e646b\">" + esc(sub) + "</text>\n";

  // Upper panel: the grid, the in-tune band, the zero line, the scale.
  o += "<g id=\"cents\">\n";
  o += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kCentsTop) + "\" width=\"" + num(plot_w) + "\" height=\"" +
       num(kCentsH) + "\" fill=\"none\" stroke=\"" + kGrid + "\"/>\n";
  for (double c = -range; c <= range + 1e-9; c += step) {
    o += "<line x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plot_w) + "\" y1=\"" + num(y_of(c)) + "\" y2=\"" +
         num(y_of(c)) + "\" stroke=\"" + (c == 0 ? "#9aa0a6" : kGrid) + "\" stroke-width=\"" +
         (c == 0 ? "1.2" : "0.6") + "\"/>\n";
    o += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(y_of(c) + 4) + "\" text-anchor=\"end\">" +
         esc(whole_cents(c)) + "</text>\n";
  }
  o += "<rect id=\"in-tune\" x=\"" + num(kLeft) + "\" y=\"" + num(y_of(kInTune)) + "\" width=\"" + num(plot_w) +
       "\" height=\"" + num(y_of(-kInTune) - y_of(kInTune)) + "\" fill=\"" + colour(RG_TONE_IN_TUNE) +
       "\" fill-opacity=\"0.35\"/>\n";
  o += "<text transform=\"translate(22," + num(kCentsTop + kCentsH / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">cents from the note</text>\n";
  // Under each axis the note names, in the order of the files' pitches.
  auto names = [&](double y) {
    for (size_t i = 0; i < cols.size(); ++i) {
      const std::string n = esc(cols[i].row->note);
      if (slanted)
        o += "<text transform=\"translate(" + num(x_of(i) + 4) + "," + num(y + 14) +
             ") rotate(-60)\" text-anchor=\"end\" class=\"note\">" + n + "</text>\n";
      else
        o += "<text x=\"" + num(x_of(i)) + "\" y=\"" + num(y + 17) + "\" text-anchor=\"middle\" class=\"note\">" + n +
             "</text>\n";
    }
  };
  names(cents_bottom);
  for (size_t i = 0; i < cols.size(); ++i) {
    o += "<line x1=\"" + num(x_of(i)) + "\" x2=\"" + num(x_of(i)) + "\" y1=\"" + num(kCentsTop) + "\" y2=\"" +
         num(cents_bottom) + "\" stroke=\"" + kGrid + "\" stroke-width=\"0.4\"/>\n";
    if (summary)
      o += "<text class=\"count\" x=\"" + num(x_of(i)) + "\" y=\"" + num(kCentsTop - 6) +
           "\" text-anchor=\"middle\" font-size=\"9\" fill=\"#5e646b\">" + std::to_string(cols[i].files) + "</text>\n";
    // Higher modes first, so that the reading's filled marker is on top.
    std::vector<Mark> marks(cols[i].marks.rbegin(), cols[i].marks.rend());
    for (const Mark& m : marks) {
      std::string what = cols[i].row->file + ": " + keys[m.key] + " " + m.note + " " + signed_cents(m.cents);
      if (summary) {
        what = cols[i].row->note + ": " + keys[m.key] + ", " + std::to_string(m.count) +
               (m.count == 1 ? " file" : " files") + ", median " + signed_cents(m.cents) + ", from " +
               signed_cents(m.cents_lo) + " to " + signed_cents(m.cents_hi);
        o += "<line class=\"range\" x1=\"" + num(x_of(i) + dx(m)) + "\" x2=\"" + num(x_of(i) + dx(m)) + "\" y1=\"" +
             num(y_of(m.cents_lo)) + "\" y2=\"" + num(y_of(m.cents_hi)) + "\" stroke=\"" + tone(m.cents) +
             "\" stroke-width=\"2\"/>\n";
      }
      o += "<g class=\"marker\" transform=\"translate(" + num(x_of(i) + dx(m)) + "," + num(y_of(m.cents)) +
           ")\"><title>" + esc(what) + "</title>" + shape(m.key, tone(m.cents), m.key == 0) + "</g>\n";
    }
  }
  o += "</g>\n";

  // Lower panel: each mode's ratio to the first against the view's targets.
  if (ratios) {
    o += "<g id=\"ratios\">\n";
    o += "<text x=\"" + num(kLeft) + "\" y=\"" + num(ratio_top - 10) + "\" font-weight=\"bold\">" +
         (targets.empty() ? std::string("Each mode's ratio to the first")
                          : "Each mode's ratio to the first, in cents from its target ratio (line)") +
         "</text>\n";
    o += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(ratio_top) + "\" width=\"" + num(plot_w) + "\" height=\"" +
         num(ratio_h) + "\" fill=\"none\" stroke=\"" + kGrid + "\"/>\n";
    auto rule = [&](double y, const char* col, const char* w) {
      o += "<line x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plot_w) + "\" y1=\"" + num(y) + "\" y2=\"" + num(y) +
           "\" stroke=\"" + col + "\" stroke-width=\"" + w + "\"/>\n";
    };
    auto label = [&](double y, const std::string& t, const char* extra) {
      o += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(y) + "\" text-anchor=\"end\"" + extra + ">" + esc(t) +
           "</text>\n";
    };
    if (targets.empty()) {
      for (double r = 1; r < hi; r *= 2) {
        const double y = ratio_top + ratio_h - ratio_h * std::log(r / lo) / std::log(hi / lo);
        rule(y, kGrid, "0.6");
        label(y + 4, times(r), "");
      }
    }
    for (size_t k = 0; k < targets.size(); ++k) {
      const double top = ratio_top + strip_h * static_cast<double>(k);
      if (k) rule(top, "#9aa0a6", "0.8");
      const double in_tune = (strip_h / 2 - 7) / spread * kInTune;
      o += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(top + strip_h / 2 - in_tune) + "\" width=\"" + num(plot_w) +
           "\" height=\"" + num(2 * in_tune) + "\" fill=\"" + colour(RG_TONE_IN_TUNE) + "\" fill-opacity=\"0.35\"/>\n";
      o += "<line class=\"target\" x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plot_w) + "\" y1=\"" +
           num(top + strip_h / 2) + "\" y2=\"" + num(top + strip_h / 2) + "\" stroke=\"" + kInk +
           "\" stroke-width=\"1.2\"/>\n";
      label(top + strip_h / 2 + 4, times(targets[k]), " font-weight=\"bold\"");
      label(top + 11, whole_cents(spread), " font-size=\"9\" fill=\"#5e646b\"");
      label(top + strip_h - 3, whole_cents(-spread), " font-size=\"9\" fill=\"#5e646b\"");
    }
    o += "<text transform=\"translate(18," + num(ratio_top + ratio_h / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">ratio to the first mode</text>\n";
    names(ratio_top + ratio_h);
    for (size_t i = 0; i < cols.size(); ++i) {
      for (const Mark& m : cols[i].marks) {
        if (m.key == 0 || m.first || m.ratio <= 0 || (!targets.empty() && m.target <= 0)) continue;
        const double off = off_of(m);
        const std::string col = m.target > 0 ? tone(off) : colour(RG_TONE_MARK);
        std::string what = cols[i].row->file + ": " + keys[m.key] + " " + times(m.ratio) +
                           (m.target > 0 ? ", " + signed_cents(off) + " from " + times(m.target) : std::string());
        if (summary) {
          Mark a = m, b = m;
          a.ratio = m.ratio_lo;
          b.ratio = m.ratio_hi;
          what = cols[i].row->note + ": " + keys[m.key] + ", " + std::to_string(m.count) +
                 (m.count == 1 ? " file" : " files") + ", median " + times(m.ratio) + ", from " + times(m.ratio_lo) +
                 " to " + times(m.ratio_hi) + (m.target > 0 ? " (target " + times(m.target) + ")" : std::string());
          o += "<line class=\"range\" x1=\"" + num(x_of(i) + dx(m)) + "\" x2=\"" + num(x_of(i) + dx(m)) + "\" y1=\"" +
               num(yr_of(a)) + "\" y2=\"" + num(yr_of(b)) + "\" stroke=\"" + col + "\" stroke-width=\"2\"/>\n";
        }
        o += "<g class=\"ratio\" transform=\"translate(" + num(x_of(i) + dx(m)) + "," + num(yr_of(m)) + ")\"><title>" +
             esc(what) + "</title>" + shape(m.key, col, false) + "</g>\n";
      }
    }
    o += "</g>\n";
  }

  // Legend: the markers by mode, the tone colours, the target dash.
  const double lx = kLeft + plot_w + 24;
  double ly = kCentsTop + 8;
  o += "<g id=\"legend\">\n";
  for (size_t k = 0; k < keys.size(); ++k, ly += 20)
    o += "<g transform=\"translate(" + num(lx + 7) + "," + num(ly) + ")\">" +
         shape(static_cast<int>(k), k == 0 ? colour(RG_TONE_IN_TUNE) : std::string(kInk), k == 0) + "</g><text x=\"" +
         num(lx + 22) + "\" y=\"" + num(ly + 4) + "\">" + esc(keys[k]) + "</text>\n";
  ly += 10;
  const struct {
    uint32_t c;
    const char* what;
  } tones[] = {{RG_TONE_IN_TUNE,
                "in tune (within \xC2\xB1"
                "1 c)"},
               {RG_TONE_FLAT, "flat"},
               {RG_TONE_MARK, "sharp"}};
  for (const auto& t : tones) {
    o += "<rect x=\"" + num(lx) + "\" y=\"" + num(ly - 7) + "\" width=\"14\" height=\"14\" fill=\"" + colour(t.c) +
         "\"/><text x=\"" + num(lx + 22) + "\" y=\"" + num(ly + 4) + "\">" + esc(t.what) + "</text>\n";
    ly += 20;
  }
  if (ratios && !targets.empty())
    o += "<line x1=\"" + num(lx - 2) + "\" x2=\"" + num(lx + 16) + "\" y1=\"" + num(ly) + "\" y2=\"" + num(ly) +
         "\" stroke=\"" + kInk + "\" stroke-width=\"2\"/><text x=\"" + num(lx + 22) + "\" y=\"" + num(ly + 4) +
         "\">target ratio</text>\n";
  o += "</g>\n";

  double fy = bottom + 30;
  for (const std::string& line : footer) {
    o += "<text class=\"missing\" x=\"" + num(kLeft) + "\" y=\"" + num(fy) + "\">" + esc(line) + "</text>\n";
    fy += 16;
  }
  o += "<text class=\"basis\" x=\"" + num(kLeft) + "\" y=\"" + num(fy) + "\" fill=\"#5e646b\">" + esc(basis) +
       "</text>\n";
  o += "</svg>\n";
  return o;
}

std::string rg_set_chart_today(const rg_set& set) {
  char date[16] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return rg_set_chart(set, date);
}
