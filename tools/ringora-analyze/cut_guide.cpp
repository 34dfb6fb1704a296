/*
 * Plans where to thin a bar so that its first three modes reach a target. The option function
 * stores the raw texts, the setup checks them and builds the model bar, and each reading then fits
 * a copy of that bar to the tapped frequencies and plans cuts from the copy. Setup has to succeed
 * before the first reading. The profile CSV and the chart draw on what the latest reading left in
 * the guide, and fall back to the bar as given when there is no plan or calibration.
 */
#include "tools/ringora-analyze/cut_guide.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "analysis/cents.h"
#include "engine/app.h"
#include "engine/glyphs.h"
#include "engine/notes.h"

namespace {

// Elements of the model: enough for 0.01 % on mode 3, a plan in well under
// a fifth of a second.
constexpr int kElements = 200;

// Reads "a,b[,c]" into up to max numbers; the count read, 0 when the text is
// not that.
int numbers(const char* s, double* out, int max) {
  // The text must end right after a number. "1,2" with max 3 gives 2, but "1,2," gives 0, and so
  // does "1,2,3" with max 2, because the loop runs out before it meets the end. On 0, out may
  // already hold the first numbers.
  int n = 0;
  const char* p = s;
  while (p && *p && n < max) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return 0;
    out[n++] = v;
    if (*end == '\0') return n;
    if (*end != ',') return 0;
    p = end + 1;
  }
  return 0;
}

std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// A signed number as the user reads it, with the minus sign.
std::string signed_text(const char* f, double v) {
  const std::string body = fmt(f, std::fabs(v));
  // Tests the rounded text, not v, so that -0.04 at one decimal reads 0.0 with no sign.
  if (std::strtod(body.c_str(), nullptr) == 0.0) return body;
  return (v < 0 ? RG_MINUS : "+") + body;
}

std::string json_list(const double* v, int n, const char* f) {
  std::string o = "[";
  for (int i = 0; i < n; ++i) {
    if (i) o += ',';
    // JSON has no way to write NaN or infinity, so they become null.
    o += std::isfinite(v[i]) ? fmt(f, v[i]) : "null";
  }
  return o + "]";
}

// The second member tells the kind of field: 0 a number with its format, 1 an integer, 2 a string,
// 3 ready JSON. A number that is not finite is marked absent by the last member.
rg_cut_field number(const char* key, double v, const char* f) { return {key, 0, v, f, {}, std::isfinite(v)}; }
rg_cut_field integer(const char* key, long v) { return {key, 1, static_cast<double>(v), nullptr, {}, true}; }
rg_cut_field string(const char* key, const std::string& v) { return {key, 2, 0, nullptr, v, true}; }
// The callers here pass text that brings its own leading comma and keys, so one raw field can hold
// several members.
rg_cut_field raw(const std::string& v) { return {"", 3, 0, nullptr, v, true}; }

// The profile from a CSV of x_mm,thickness_mm: lines that are not two
// numbers (a header) are skipped; the thickness at each element's centre is
// interpolated between the given points, held flat past the first and last.
bool read_profile(const char* path, double length_mm, std::vector<double>* cells, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = std::string("cannot read the profile ") + path + ": " + std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::vector<std::pair<double, double>> pts;
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CRLF file on the line, and numbers() would reject
    // the line for it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    double v[2];
    if (numbers(line.c_str(), v, 2) == 2) pts.emplace_back(v[0], v[1]);
  }
  if (pts.size() < 2) {
    *why = std::string("the profile ") + path + " needs at least two lines of x_mm,thickness_mm";
    return false;
  }
  // The points may come in any order in the file. The search below walks forward only and needs
  // them by rising place.
  std::sort(pts.begin(), pts.end());
  for (const auto& [x, h] : pts)
    if (!(h > 0) || x < -1e-9 || x > length_mm + 1e-9) {
      *why = std::string("the profile ") + path +
             " must give thicknesses above 0 mm at places from 0 to the bar's length, from one end";
      return false;
    }
  const int ne = static_cast<int>(cells->size());
  for (int e = 0; e < ne; ++e) {
    // Places are element centres: 200 elements on a 400 mm bar give 1 mm, 3 mm and so on up to 399
    // mm.
    const double x = (e + 0.5) * length_mm / ne;
    // Ends at the last point before x, so that x lies between points i and i + 1. With 20 mm at 0
    // and 18 mm at 100, x = 25 gives 20 - 2 * 0.25 = 19.5 mm.
    size_t i = 0;
    while (i + 1 < pts.size() && pts[i + 1].first < x) ++i;
    double h;
    if (x <= pts.front().first)
      h = pts.front().second;
    else if (i + 1 >= pts.size())
      h = pts.back().second;
    else {
      const auto& a = pts[i];
      const auto& b = pts[i + 1];
      h = b.first > a.first ? a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first) : b.second;
    }
    (*cells)[e] = h;
  }
  return true;
}

std::string note_name(const rg_app* app, int midi) {
  rg_note n{};
  rg_note_from_freq(&n, rg_freq_from_midi(midi, app->settings.a4_hz), app->settings.a4_hz);
  char b[16];
  rg_note_name(&n, b, sizeof b);
  return b;
}

}  // namespace

bool rg_cut_guide_option(rg_cut_guide_args* a, const std::string& key, const char* value) {
  // Pointers are kept, not copies, so the argument texts must outlive the struct.
  const char** slot = key == "--bar"             ? &a->bar
                      : key == "--material"      ? &a->material
                      : key == "--profile"       ? &a->profile
                      : key == "--note"          ? &a->note
                      : key == "--target-ratios" ? &a->ratios
                      : key == "--min-thickness" ? &a->min
                      : key == "--profile-out"   ? &a->profile_out
                                                 : nullptr;
  if (slot && value) *slot = value;
  // True means that the key belongs to the cut guide, even when its value is null and nothing was
  // stored.
  return slot != nullptr;
}

bool rg_cut_guide_setup(const rg_cut_guide_args& a, rg_cut_guide* g, std::string* why) {
  double d[3];
  // The comma operator sets the message and then yields false; the refusals below use the same
  // form. After a refusal the guide may be partly filled.
  if (!a.bar) return *why = "--cut-guide needs --bar LENGTH,WIDTH,THICKNESS (mm)", false;
  if (numbers(a.bar, d, 3) != 3 || !(d[0] > 0) || !(d[1] > 0) || !(d[2] > 0) || d[0] > 10000 || d[1] > 1000 ||
      d[2] > 1000)
    return *why = std::string("--bar needs LENGTH,WIDTH,THICKNESS in mm, each above 0, not ") + a.bar, false;
  if (d[2] >= d[0]) return *why = std::string("--bar ") + a.bar + ": a bar is longer than it is thick", false;
  if (!a.material) return *why = "--cut-guide needs --material NAME or E_GPA,DENSITY", false;
  rg_bar_material m{};
  // A preset's name is tried first, and only a text that matches none is read as numbers.
  if (const rg_bar_material* preset = rg_bar_material_find(a.material)) {
    m = *preset;
    g->material = preset->name;
  } else {
    double v[3];
    // The user gives E, density and then perhaps G, but the material takes G before the density,
    // hence the crossed indices below. Two numbers such as 10,600 give G = 10 / 2.66, about 3.76
    // GPa.
    const int n = numbers(a.material, v, 3);
    if (n < 2 || !(v[0] > 0) || !(v[1] > 0) || (n == 3 && !(v[2] > 0))) {
      std::string names;
      for (int i = 0; i < rg_bar_material_count; ++i) names += std::string(i ? ", " : "") + rg_bar_materials[i].name;
      return *why = std::string("--material needs one of ") + names +
                    ", or E_GPA,DENSITY[,G_GPA] with each above 0, not " + a.material,
             false;
    }
    // Without a shear modulus, that of an isotropic solid with Poisson's
    // ratio 0.33.
    m = {"given", v[0], n == 3 ? v[2] : v[0] / 2.66, v[1]};
    g->material = a.material;
  }
  // Has to come before the profile is read: read_profile takes its element count from thickness_mm
  // and overwrites each value there.
  rg_bar_uniform(&g->bar, d[0], d[1], d[2], m, kElements);
  if (a.profile && !read_profile(a.profile, d[0], &g->bar.thickness_mm, why)) return false;
  if (a.note) {
    if (!rg_note_parse(a.note, &g->note_midi) || g->note_midi < RG_STRETCH_LO || g->note_midi > RG_STRETCH_HI)
      return *why = std::string("--note needs a note from C0 to C10, such as C4, F#5 or a MIDI number, not ") + a.note,
             false;
  }
  if (a.ratios) {
    double r[2];
    // The ratios are to mode 1, so both must lie above 1 and rise, which keeps the three targets
    // in order.
    if (numbers(a.ratios, r, 2) != 2 || !(r[0] > 1) || !(r[1] > r[0]) || r[1] > 100)
      return *why = std::string("--target-ratios needs R2,R3 with 1 < R2 < R3, such as 4,10 or 3,6, not ") + a.ratios,
             false;
    g->ratio2 = r[0];
    g->ratio3 = r[1];
  }
  // Taken after the profile is in place, so it is the thinnest element of the real shape, not the
  // thickness from --bar.
  const double thinnest = *std::min_element(g->bar.thickness_mm.begin(), g->bar.thickness_mm.end());
  // A quarter of the --bar thickness unless the user gives a limit: 5 mm for a 20 mm bar. The
  // check below covers this default too, so a profile that goes down to 4 mm then needs its own
  // --min-thickness.
  g->min_mm = 0.25 * d[2];
  if (a.min) {
    double v;
    if (numbers(a.min, &v, 1) != 1 || !(v > 0))
      return *why = std::string("--min-thickness needs a thickness in mm above 0, not ") + a.min, false;
    g->min_mm = v;
  }
  if (g->min_mm > thinnest)
    return *why = "the minimum thickness " + fmt("%.2f", g->min_mm) + " mm is more than the bar's thinnest " +
                  fmt("%.2f", thinnest) + " mm",
           false;
  return true;
}

std::vector<rg_cut_event> rg_cut_guide_reading(rg_cut_guide* g, const rg_app* app, const double* modes_hz, int count) {
  std::vector<rg_cut_event> events;
  // Cleared before anything can refuse, so that a failed reading does not leave the plan of an
  // earlier tap for the chart and the profile.
  g->planned = false;
  g->plan = rg_cut_plan{};
  rg_cut_event model{"model", {}, {}};
  // Ends a reading early: it adds the model event with the reason and returns the whole list, for
  // the caller to return in turn. It is for use before the valid:true field is added, since it
  // writes valid:false itself.
  auto refuse = [&](const std::string& why) {
    model.fields.push_back(raw(",\"valid\":false"));
    model.fields.push_back(string("why", why));
    model.text = "  no plan: " + why;
    events.push_back(model);
    return events;
  };
  int heard = 0;
  for (int k = 0; k < count && k < 3; ++k)
    if (modes_hz[k] > 0) ++heard;
  // This check also lets the code below index modes_hz[0] to [2], as count may be less than 3.
  if (heard < 3)
    return refuse("the tap gave " + std::to_string(heard) +
                  " of the bar's first three modes; the plan needs all three, so tap the bar again");
  // The target: the note given, the locked note, or the one the reading's
  // mode 1 is nearest, with its stretch.
  int midi = g->note_midi;
  // A negative note means that none has been chosen yet, so each source is tried only when the one
  // before gave nothing.
  if (midi < 0 && app->settings.lock) midi = app->settings.lock_midi;
  if (midi < 0) {
    rg_note n{};
    rg_app_note_for(app, &n, modes_hz[0]);
    midi = n.midi;
  }
  const double f1 = rg_app_target_hz(app, midi);
  // Modes 2 and 3 are aimed at as multiples of mode 1's target: 440 Hz with ratios 4 and 10 gives
  // 440, 1760 and 4400 Hz.
  const double target[3] = {f1, f1 * g->ratio2, f1 * g->ratio3};

  rg_bar_modes raw_modes;
  // Only success or the error is used from this solve. It refuses a bar that the model cannot
  // handle before calibration is tried.
  if (!rg_bar_solve(g->bar, &raw_modes)) return refuse(rg_bar_error_text(raw_modes.error));
  // Calibration works on a copy, so each tap starts from the material as given and the scale does
  // not build up from one reading to the next.
  g->calibrated = g->bar;
  int err = 0;
  const double scale = rg_bar_calibrate(&g->calibrated, modes_hz[0], &err);
  rg_bar_modes m;
  if (err || !rg_bar_solve(g->calibrated, &m)) return refuse(rg_bar_error_text(err ? err : m.error));
  // Mode 1 is what the calibration was fitted to, so its error is put as zero. The other two show
  // how well the model agrees with the real bar.
  const double off[3] = {0.0, rg_cents(m.hz[1], modes_hz[1]), rg_cents(m.hz[2], modes_hz[2])};

  model.fields.push_back(raw(",\"valid\":true,\"measured_hz\":" + json_list(modes_hz, 3, "%.4f") + ",\"model_hz\":" +
                             json_list(m.hz, 3, "%.4f") + ",\"model_off_c\":" + json_list(off, 3, "%.2f")));
  model.fields.push_back(string("material", g->material));
  model.fields.push_back(number("e_gpa", g->calibrated.e_pa * 1e-9, "%.3f"));
  model.fields.push_back(number("stiffness_scale", scale, "%.5f"));
  model.fields.push_back(string("target_note", note_name(app, midi)));
  model.fields.push_back(raw(",\"target_hz\":" + json_list(target, 3, "%.4f")));
  model.fields.push_back(number("min_thickness_mm", g->min_mm, "%.2f"));
  char t[320];
  // The temporary strings behind the c_str() calls last until snprintf returns. The buffer is used
  // again for each cut, so its text is copied into the event first.
  std::snprintf(t, sizeof t,
                "  tapped %.2f %.2f %.2f Hz  model %.2f %.2f %.2f Hz  modes 2, 3 off %s %s c  E %.2f GPa  target %s "
                "%.2f %.2f %.2f Hz",
                modes_hz[0], modes_hz[1], modes_hz[2], m.hz[0], m.hz[1], m.hz[2], signed_text("%.1f", off[1]).c_str(),
                signed_text("%.1f", off[2]).c_str(), g->calibrated.e_pa * 1e-9, note_name(app, midi).c_str(), target[0],
                target[1], target[2]);
  model.text = t;

  rg_cut_params p;
  for (int k = 0; k < 3; ++k) p.target_hz[k] = target[k];
  p.min_thickness_mm = g->min_mm;
  // Plans from the calibrated bar, so that the predicted frequencies start from the tapped mode 1.
  // A failure here still leaves valid:true in the event, since the model did fit; the reason and a
  // count of 0 cuts tell that there is no plan.
  if (!rg_bar_plan(g->calibrated, p, &g->plan)) {
    model.fields.push_back(string("why", rg_bar_error_text(g->plan.error)));
    model.fields.push_back(integer("cuts", 0));
    model.text += std::string("  no plan: ") + rg_bar_error_text(g->plan.error);
    events.push_back(model);
    return events;
  }
  g->planned = true;
  model.fields.push_back(integer("cuts", static_cast<long>(g->plan.cuts.size())));
  model.text += "  " + std::to_string(g->plan.cuts.size()) + " cuts";
  // The list takes a copy, so the fields and text must be complete by now. The model event comes
  // first, then the cuts in working order.
  events.push_back(model);
  int step = 0;
  for (const rg_cut& c : g->plan.cuts) {
    rg_cut_event e{"cut", {}, {}};
    e.fields.push_back(integer("step", ++step));
    e.fields.push_back(integer("round", c.round));
    e.fields.push_back(number("pos_mm", c.pos_mm, "%.1f"));
    e.fields.push_back(number("depth_mm", c.depth_mm, "%.2f"));
    e.fields.push_back(number("width_mm", c.width_mm, "%.1f"));
    e.fields.push_back(raw(",\"hz\":" + json_list(c.hz, 3, "%.3f") + ",\"cents\":" + json_list(c.cents, 3, "%.2f")));
    // A place of 0 is one cut across the centre. Any other place stands for a pair of cuts, the
    // same distance to either side.
    std::snprintf(
        t, sizeof t, "  step %d round %d  %s  %.2f mm deep  %.1f mm wide  %.2f %.2f %.2f Hz  %s %s %s c", step, c.round,
        c.pos_mm == 0 ? "across the centre" : ("both sides " + fmt("%.1f", c.pos_mm) + " mm from the centre").c_str(),
        c.depth_mm, c.width_mm, c.hz[0], c.hz[1], c.hz[2], signed_text("%.1f", c.cents[0]).c_str(),
        signed_text("%.1f", c.cents[1]).c_str(), signed_text("%.1f", c.cents[2]).c_str());
    e.text = t;
    events.push_back(e);
  }
  return events;
}

std::string rg_cut_guide_profile_csv(const rg_cut_guide& g) {
  // Without a plan, the bar as given is written.
  const rg_bar& b = g.planned ? g.plan.after : g.bar;
  std::string o = "x_mm,thickness_mm\n";
  const int ne = static_cast<int>(b.thickness_mm.size());
  // Places are the element centres that read_profile interpolates at, and it skips the header, so
  // this output can be given back as --profile for a bar of the same length.
  for (int e = 0; e < ne; ++e)
    o += fmt("%.3f", (e + 0.5) * b.length_mm / ne) + "," + fmt("%.4f", b.thickness_mm[e]) + "\n";
  return o;
}

std::string rg_cut_guide_chart(const rg_cut_guide& g) {
  // Before any reading has calibrated the bar, its thickness list is empty and the bar as given is
  // drawn.
  const rg_bar& before = g.calibrated.thickness_mm.empty() ? g.bar : g.calibrated;
  const rg_bar& after = g.planned ? g.plan.after : before;
  rg_bar_curves c;
  rg_bar_tuning_curves(before, 201, &c);
  rg_bar_modes m;
  rg_bar_solve(before, &m);
  const double w = 900, left = 60, right = 20, top = 20, side_h = 160, gap = 40, curve_h = 280;
  const double plot_w = w - left - right, h = top + side_h + gap + curve_h + 50;
  const double len = before.length_mm;
  // Millimetres along the bar to picture units: the plot is 900 - 60 - 20 = 820 wide, so the
  // middle of the bar falls at 60 + 410 = 470.
  auto xs = [&](double x) { return left + plot_w * x / len; };
  double tmax = 0;
  for (double t : before.thickness_mm) tmax = std::max(tmax, t);
  // Side view with the top face flat and the underside below it, where the
  // cuts are made.
  const double face = top + 10;
  // SVG's y grows downwards, so a thicker element reaches lower. The thickest one ends 140 below
  // the face, which keeps it inside the side view.
  auto ys = [&](double t) { return face + (side_h - 20) * t / tmax; };
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
    << ' ' << h << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  o << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  auto profile = [&](const rg_bar& b, const char* fill, const char* stroke) {
    const int ne = static_cast<int>(b.thickness_mm.size());
    o << "<path fill=\"" << fill << "\" stroke=\"" << stroke << "\" d=\"M" << xs(0) << ',' << face;
    // Two corners for each element draw it as a flat step, as the model holds one thickness for
    // each element.
    for (int e = 0; e < ne; ++e)
      o << " L" << xs(e * len / ne) << ',' << ys(b.thickness_mm[e]) << " L" << xs((e + 1) * len / ne) << ','
        << ys(b.thickness_mm[e]);
    o << " L" << xs(len) << ',' << face << " Z\"/>\n";
  };
  o << "<text x=\"" << left << "\" y=\"" << top - 6 << "\">Side view, underside down (thickest " << fmt("%.1f", tmax)
    << " mm): the bar as tapped, what the plan takes off shaded</text>\n";
  profile(before, "#f0a53c", "#8a5a12");
  // Painted over the first shape, so that only the material to be removed still shows in the first
  // colour. The order of the two calls matters.
  if (g.planned) profile(after, "#d9b27a", "#2a2826");
  const double y0 = top + side_h + gap, ymid = y0 + curve_h / 2;
  // One scale for all three modes, so that their curves can be compared by height.
  double cmax = 0;
  if (c.valid)
    for (int k = 0; k < 3; ++k)
      for (double v : c.cents[k]) cmax = std::max(cmax, std::fabs(v));
  // Curves that are absent or all zero would otherwise make yc divide by zero.
  if (!(cmax > 0)) cmax = 1;
  // Zero cents lies on the middle line at 360, +cmax at 220 and -cmax at 500.
  auto yc = [&](double v) { return ymid - (curve_h / 2) * v / cmax; };
  o << "<text x=\"" << left << "\" y=\"" << y0 - 6 << "\">Cents per 0.1 mm removed over a 5 mm strip (" << RG_MINUS
    << fmt("%.2f", cmax) << " to +" << fmt("%.2f", cmax) << ")</text>\n";
  o << "<line x1=\"" << left << "\" x2=\"" << left + plot_w << "\" y1=\"" << ymid << "\" y2=\"" << ymid
    << "\" stroke=\"#9aa0a6\"/>\n";
  const char* colour[3] = {"#e5534b", "#4fb3ff", "#63d297"};
  if (c.valid)
    for (int k = 0; k < 3; ++k) {
      o << "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" << colour[k] << "\" points=\"";
      for (size_t i = 0; i < c.x_mm.size(); ++i) o << xs(c.x_mm[i]) << ',' << yc(c.cents[k][i]) << ' ';
      o << "\"/>\n";
      // The dots mark the places of the mode's nodes along the bar. They sit on the zero line, not
      // on the curve.
      for (double x : rg_bar_nodes(before, m, k))
        o << "<circle cx=\"" << xs(x) << "\" cy=\"" << ymid << "\" r=\"4\" fill=\"" << colour[k] << "\"/>\n";
      o << "<text x=\"" << left + 10 + 90 * k << "\" y=\"" << y0 + curve_h + 30 << "\" fill=\"" << colour[k]
        << "\">mode " << k + 1 << "</text>\n";
    }
  o << "</svg>\n";
  return o.str();
}
