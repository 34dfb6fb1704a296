#include "files/stretch_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The bytes kept of each line: room for any spacing around a note and its
// cents; the rest of a longer line is read past, never taken as a line.
constexpr size_t kKeep = 1024;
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

// Reads whole lines of any length and keeps the start of each: the note and
// its cents open the line, and what follows them (the empty cells a
// spreadsheet exports, a stray control byte) is never read. LF, CR and CR LF
// all end a line (spreadsheets on older Macs write bare CRs).
class LineReader {
 public:
  explicit LineReader(std::FILE* f) : f_(f) {}

  // The next line's first kKeep bytes into buf (NUL-terminated); false at
  // the end.
  bool next(char (&buf)[kKeep + 1]) {
    size_t len = 0;
    bool any = false;
    for (int ch; (ch = std::getc(f_)) != EOF;) {
      any = true;
      if (ch == '\n' || ch == '\r') break;
      if (len < kKeep) buf[len++] = static_cast<char>(ch);
    }
    if (!any) return false;
    buf[len] = '\0';
    if (first_) {
      first_ = false;
      // A UTF-8 byte order mark, as some spreadsheets put before the header.
      if (len >= 3 && std::memcmp(buf, "\xEF\xBB\xBF", 3) == 0) std::memmove(buf, buf + 3, len - 2);
    }
    return true;
  }

 private:
  std::FILE* f_;
  bool first_ = true;
};

// The file a path ends at, its symbolic links followed one by one (a link's
// target may not exist yet: the save creates it). False for a loop of links
// or a link that cannot be read.
bool link_target(const char* path, std::string* out) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = p;
      return true;
    }
    char buf[4096];
    ssize_t n = readlink(p.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return false;
    std::string to(buf, static_cast<size_t>(n));
    // A relative link is read from the folder that holds it.
    if (to[0] != '/') {
      size_t slash = p.rfind('/');
      if (slash != std::string::npos) to = p.substr(0, slash + 1) + to;
    }
    p = to;
  }
  return false;
}

}  // namespace

int rg_stretch_save(const int8_t* table, const char* path) {
  if (!table || !path || !*path) return 0;
  // Written beside the file the path ends at and moved over it only when
  // complete, so a full disk or a failing drive never leaves a cut-off
  // working table behind, and a link to a table elsewhere stays a link.
  std::string target, tmp;
  try {
    if (!link_target(path, &target)) return 0;
    tmp = target + ".tmp";
  } catch (...) {
    return 0;
  }
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  // The table keeps its permissions (best effort: a table the user may write
  // but not own is still saved).
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)fchmod(fileno(f), st.st_mode & 07777);
  std::fputs("Note,Cents\n", f);
  for (int m = RG_STRETCH_LO; m <= RG_STRETCH_HI; ++m)
    std::fprintf(f, "%s%d,%d\n", rg_pitch_name(m % 12), m / 12 - 1, static_cast<int>(table[m]));
  bool ok = !std::ferror(f);
  if (std::fclose(f) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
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
  char buf[kKeep + 1];
  while (lines.next(buf)) {
    int midi = 0, cents = 0;
    if (!parse_line(buf, &midi, &cents)) continue;
    fresh[midi] = static_cast<int8_t>(cents);
    if (count < INT_MAX) ++count;
  }
  // A read error (a folder given as the path, a failing drive) means the
  // file was not read whole: nothing of it is used, and errno says why.
  if (std::ferror(f)) {
    const int why = errno;
    std::fclose(f);
    errno = why ? why : EIO;
    return -1;
  }
  std::fclose(f);
  if (count > 0) std::memcpy(table, fresh, sizeof fresh);
  return count;
}
