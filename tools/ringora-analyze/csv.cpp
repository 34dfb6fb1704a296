/*
 * Builds the CSV in one string. A first pass finds the row with the most modes, which sets how
 * many mode columns the header gets, and rows with fewer are padded with empty fields so that the
 * columns line up.
 */
#include "tools/ringora-analyze/csv.h"

#include <cmath>

namespace {

// Quotes only where needed: a"b becomes "a""b", while plain text goes through unchanged.
void field(std::string& o, const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) {
    o += s;
    return;
  }
  o += '"';
  for (char c : s) {
    if (c == '"') o += '"';
    o += c;
  }
  o += '"';
}

// A number with an ASCII minus, as spreadsheets read it; empty when absent.
std::string number(double v, const char* fmt, bool have = true) {
  if (!have || !std::isfinite(v)) return "";
  char b[64];
  rg_set_format(b, sizeof b, fmt, v);
  return b;
}

}  // namespace

std::string rg_set_csv(const rg_set& set) {
  size_t modes = 0;
  if (set.has_modes)
    for (const rg_set_row& r : set.rows) modes = std::max(modes, r.modes.size());
  std::string o = "file,freq_hz,note,cents";
  for (size_t m = 1; m <= modes; ++m) {
    const std::string k = "mode" + std::to_string(m);
    o += "," + k + "_hz," + k + "_note," + k + "_cents," + k + "_ratio";
  }
  // New columns go after the old ones, so that a sheet built on their places
  // keeps working.
  o += ",status,why,a4_hz,stretch,stretch_table,view,version\r\n";
  // Built once because these values belong to the set and repeat on each row. It starts with the
  // comma that ends the why field.
  std::string basis = ',' + rg_set_a4_text(set.a4_hz) + (set.stretch_on ? ",on," : ",off,");
  field(basis, set.stretch_table);
  basis += ',';
  field(basis, set.view);
  basis += ',';
  field(basis, set.version);
  for (const rg_set_row& r : set.rows) {
    field(o, r.file);
    o += ',' + number(r.hz, "%.3f", r.have) + ',';
    field(o, r.have ? r.note : "");
    o += ',' + number(r.cents, "%.2f", r.have);
    for (size_t m = 0; m < modes; ++m) {
      const bool have = m < r.modes.size() && r.modes[m].hz > 0;
      // The conditional makes a temporary, which the const reference keeps alive for this pass of
      // the loop.
      const rg_set_mode& md = have ? r.modes[m] : rg_set_mode{};
      o += ',' + number(md.hz, "%.3f", have) + ',';
      field(o, have ? md.note : "");
      o += ',' + number(md.cents, "%.2f", have) + ',' + number(md.ratio, "%.4f", have && md.ratio > 0);
    }
    o += ',';
    o += rg_set_status(r);
    o += ',';
    field(o, r.have ? "" : r.why);
    o += basis + "\r\n";
  }
  return o;
}
