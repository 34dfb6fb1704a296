#include "files/stretch_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A line longer than this is no note line: it is skipped whole, so that the
// tail of an over-long line can never be read as a line of its own.
constexpr size_t kMaxLine = 127;
constexpr int kMaxCents = 50;

bool is_space_or_quote(char c) { return c == ' ' || c == '\t' || c == '"'; }
bool is_separator(char c) { return is_space_or_quote(c) || c == ',' || c == ';' || c == '='; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One note line such as `"a4",3`, `Bb3;-2` or `C#5 = +4`; false when the
// line names no note of C0 … C10 with a number of cents.
bool parse_line(const char* p, int* midi, int* cents) {
  while (is_space_or_quote(*p)) ++p;
  p = rg_note_scan(p, midi);
  if (!p) return false;
  while (is_separator(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (!is_digit(*p)) return false;
  // strtol saturates a run of digits however long, so it stays far above
  // every valid value instead of wrapping back into range.
  long c = std::strtol(p, nullptr, 10);
  if (negative) c = -c;
  if (*midi < RG_STRETCH_LO || *midi > RG_STRETCH_HI) return false;
  if (c > kMaxCents) c = kMaxCents;
  if (c < -kMaxCents) c = -kMaxCents;
  *cents = static_cast<int>(c);
  return true;
}

// Reads whole lines of at most kMaxLine bytes. LF, CR and CR LF all end a
// line (spreadsheets on older Macs write bare CRs); a line with a NUL or any
// other control byte than a tab is binary and skipped.
class LineReader {
 public:
  explicit LineReader(std::FILE* f) : f_(f) {}

  // Next acceptable line into buf (NUL-terminated); false at the end.
  bool next(char (&buf)[kMaxLine + 1]) {
    for (;;) {
      size_t len = 0;
      bool bad = false, any = false;
      int ch;
      while ((ch = std::getc(f_)) != EOF) {
        any = true;
        if (ch == '\n' || ch == '\r') break;
        if ((ch < 0x20 && ch != '\t') || ch == 0x7f) bad = true;
        if (len < kMaxLine) buf[len] = static_cast<char>(ch);
        if (len <= kMaxLine) ++len;
      }
      if (!any) return false;
      if (first_) {
        first_ = false;
        // A UTF-8 byte order mark, as some spreadsheets put before the header.
        if (len >= 3 && len <= kMaxLine && std::memcmp(buf, "\xEF\xBB\xBF", 3) == 0) {
          std::memmove(buf, buf + 3, len - 3);
          len -= 3;
        }
      }
      if (bad || len > kMaxLine) continue;
      buf[len] = '\0';
      return true;
    }
  }

 private:
  std::FILE* f_;
  bool first_ = true;
};

}  // namespace

int rg_stretch_save(const int8_t* table, const char* path) {
  if (!table || !path || !*path) return 0;
  // Written beside the target and moved over it only when complete, so a full
  // disk or a failing drive never leaves a cut-off working table behind.
  std::string tmp;
  try {
    tmp = std::string(path) + ".tmp";
  } catch (...) {
    return 0;
  }
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  std::fputs("Note,Cents\n", f);
  for (int m = RG_STRETCH_LO; m <= RG_STRETCH_HI; ++m)
    std::fprintf(f, "%s%d,%d\n", rg_pitch_name(m % 12), m / 12 - 1, static_cast<int>(table[m]));
  bool ok = !std::ferror(f);
  if (std::fclose(f) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path) != 0) ok = false;
  if (!ok) {
    std::remove(tmp.c_str());
    return 0;
  }
  return 1;
}

int rg_stretch_load(int8_t* table, const char* path) {
  if (!table || !path) return -1;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  int8_t fresh[RG_STRETCH_SIZE] = {};
  int count = 0;
  LineReader lines(f);
  char buf[kMaxLine + 1];
  while (lines.next(buf)) {
    int midi = 0, cents = 0;
    if (!parse_line(buf, &midi, &cents)) continue;
    fresh[midi] = static_cast<int8_t>(cents);
    if (count < INT_MAX) ++count;
  }
  // A read error (a folder given as the path, a failing drive) means the
  // file was not read whole: nothing of it is used.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return -1;
  if (count > 0) std::memcpy(table, fresh, sizeof fresh);
  return count;
}
