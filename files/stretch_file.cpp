#include "files/stretch_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/whole_file.h"

namespace {

// The bytes kept of each line: room for any spacing around a note and its
// cents; the rest of a longer line is read past, never taken as a line.
constexpr size_t kKeep = 1024;
constexpr int kMaxCents = 50;
// Room for a table with many columns of notes beside it; a longer file is no
// table (and a device would never end).
constexpr size_t kMaxFileBytes = size_t{1} << 20;

bool is_space_or_quote(char c) { return c == ' ' || c == '\t' || c == '"'; }
bool is_separator(char c) { return is_space_or_quote(c) || c == ',' || c == ';' || c == '='; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One note line such as `"a4",3`, `Bb3;-2` or `C#5 = +4`; false when the
// line names no note of C0 … C10 with a number of cents.
bool parse_line(const char* p, int* midi, int* cents, bool* clamped) {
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
  *clamped = c > kMaxCents || c < -kMaxCents;
  if (c > kMaxCents) c = kMaxCents;
  if (c < -kMaxCents) c = -kMaxCents;
  *cents = static_cast<int>(c);
  return true;
}

// Whole lines of any length, keeping the start of each: the note and its
// cents open the line, and what follows them (the empty cells a spreadsheet
// exports, a stray control byte) is never read. LF, CR and CR LF all end a
// line (spreadsheets on older Macs write bare CRs).
class LineReader {
 public:
  explicit LineReader(const std::string& text) : text_(text) {}

  // The next line's first kKeep bytes into buf (NUL-terminated); false at
  // the end.
  bool next(char (&buf)[kKeep + 1]) {
    if (at_ >= text_.size()) return false;
    size_t end = at_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    size_t len = end - at_ < kKeep ? end - at_ : kKeep;
    std::memcpy(buf, text_.data() + at_, len);
    buf[len] = '\0';
    at_ = end + 1;  // a CR LF is a line end and an empty line, which no note line is
    if (first_) {
      first_ = false;
      // A UTF-8 byte order mark, as some spreadsheets put before the header.
      if (len >= 3 && std::memcmp(buf, "\xEF\xBB\xBF", 3) == 0) std::memmove(buf, buf + 3, len - 2);
    }
    return true;
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
  bool first_ = true;
};

}  // namespace

namespace {

int save(const int8_t* table, const char* path, bool replace) {
  if (!table || !path || !*path) {
    errno = EINVAL;
    return 0;
  }
  // Written whole beside the file the path ends at and moved over it, so a
  // full disk or a failing drive never leaves a cut-off table behind, and a
  // link to a table elsewhere stays a link.
  rg_whole_file file(path);
  if (!file.open()) return 0;
  std::FILE* f = file.get();
  std::fputs("Note,Cents\n", f);
  for (int m = RG_STRETCH_LO; m <= RG_STRETCH_HI; ++m)
    std::fprintf(f, "%s%d,%d\n", rg_pitch_name(m % 12), m / 12 - 1, static_cast<int>(table[m]));
  return file.commit(replace) ? 1 : 0;
}

}  // namespace

int rg_stretch_save(const int8_t* table, const char* path) { return save(table, path, true); }

int rg_stretch_save_new(const int8_t* table, const char* path) { return save(table, path, false); }

int rg_stretch_load(int8_t* table, const char* path) { return rg_stretch_load_noting(table, path, nullptr); }

int rg_stretch_load_noting(int8_t* table, const char* path, rg_stretch_load_notes* notes) {
  if (notes) *notes = rg_stretch_load_notes{};
  if (!table || !path) {
    errno = EINVAL;
    return -1;
  }
  // Only a regular file of a size a table can have is read: a FIFO or a
  // device in its place would never end. A file that cannot be read whole
  // (a folder, a failing drive) is not used at all, and errno says why.
  std::string text;
  if (!rg_file_read_whole(path, kMaxFileBytes, &text)) return -1;
  int8_t fresh[RG_STRETCH_SIZE] = {};
  int count = 0, clamped = 0, skipped = 0;
  bool first = true;
  LineReader lines(text);
  char buf[kKeep + 1];
  while (lines.next(buf)) {
    int midi = 0, cents = 0;
    bool clamp = false;
    const bool blank = buf[std::strspn(buf, " \t\",;=")] == '\0';
    if (!parse_line(buf, &midi, &cents, &clamp)) {
      // A line of empty cells says nothing; the first line with words is the header.
      if (!blank && !first && skipped < INT_MAX) ++skipped;
      if (!blank) first = false;
      continue;
    }
    first = false;
    fresh[midi] = static_cast<int8_t>(cents);
    if (count < INT_MAX) ++count;
    if (clamp && clamped < INT_MAX) ++clamped;
  }
  if (notes) *notes = rg_stretch_load_notes{clamped, skipped};
  if (count > 0) std::memcpy(table, fresh, sizeof fresh);
  return count;
}
