/*
 * Builds the CSV whole in memory, then hands it to a writer that takes any text. The writer
 * reports why an open, write or close failed, and after a failed write or close it removes the
 * file.
 */
#include "tools/ringora-analyze/csv.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

void field(std::string& o, const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) {
    o += s;
    return;
  }
  o += '"';
  for (char c : s) {
    // The name 5" bar is written as "5"" bar".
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
  // The longest row sets the number of mode columns and shorter rows leave theirs empty, so each
  // line has 4 + 4 × modes fields: 16 for three modes.
  size_t modes = 0;
  if (set.has_modes)
    for (const rg_set_row& r : set.rows) modes = std::max(modes, r.modes.size());
  std::string o = "file,freq_hz,note,cents";
  for (size_t m = 1; m <= modes; ++m) {
    const std::string k = "mode" + std::to_string(m);
    o += "," + k + "_hz," + k + "_note," + k + "_cents," + k + "_ratio";
  }
  o += "\r\n";
  for (const rg_set_row& r : set.rows) {
    field(o, r.file);
    o += ',' + number(r.hz, "%.3f", r.have) + ',';
    field(o, r.have ? r.note : "");
    o += ',' + number(r.cents, "%.2f", r.have);
    for (size_t m = 0; m < modes; ++m) {
      const bool have = m < r.modes.size() && r.modes[m].hz > 0;
      const rg_set_mode& md = have ? r.modes[m] : rg_set_mode{};
      o += ',' + number(md.hz, "%.3f", have) + ',';
      field(o, have ? md.note : "");
      // A heard mode still has no ratio when the row's first mode was not heard.
      o += ',' + number(md.cents, "%.2f", have) + ',' + number(md.ratio, "%.4f", have && md.ratio > 0);
    }
    o += "\r\n";
  }
  return o;
}

bool rg_set_write_text(const std::string& text, const char* path, std::string* why) {
  // Binary mode keeps the CRLF line ends from being translated.
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    *why = std::strerror(errno);
    return false;
  }
  const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved before fclose, which may overwrite the errno of a failed write.
  const int e = errno;
  const bool closed = std::fclose(f) == 0;
  if (!whole || !closed) {
    *why = std::strerror(whole ? errno : e);
    std::remove(path);  // no half a file left for a spreadsheet to trust
    return false;
  }
  return true;
}

bool rg_set_write_csv(const rg_set& set, const char* path, std::string* why) {
  return rg_set_write_text(rg_set_csv(set), path, why);
}
