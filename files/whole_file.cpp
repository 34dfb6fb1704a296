#include "files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxLinks = 40;     // as the system's own limit on links in a path
constexpr int kNameTries = 100;   // temporary names tried before giving up
constexpr size_t kNameMax = 255;  // bytes of one name in a folder

// The file a path ends at, its symbolic links followed one by one (a link's
// target may not exist yet: the save creates it). False with errno for a
// loop of links or a link that cannot be read.
bool link_target(const std::string& path, std::string* out) {
  std::string p = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = p;
      return true;
    }
    char buf[4096];
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) {
      if (n >= 0) errno = ENAMETOOLONG;
      return false;
    }
    std::string to(buf, static_cast<size_t>(n));
    // A relative link is read from the folder that holds it.
    if (to[0] != '/') {
      const size_t slash = p.rfind('/');
      if (slash != std::string::npos) to = p.substr(0, slash + 1) + to;
    }
    p = to;
  }
  errno = ELOOP;
  return false;
}

// Six letters or digits no one can guess ahead.
std::string fresh_letters() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'x');
  for (char& c : s) c = kAlphabet[arc4random_uniform(sizeof kAlphabet - 1)];
  return s;
}

// A temporary name beside target: "<name>.part" at the first try, then
// "<name>.XXXXXX.part" (or ".XXXXXX.part" in the same folder when the name is
// too long to take the ending), so that a file left there by a crash, or
// planted there, never stops a save.
std::string temporary_name(const std::string& target, int attempt) {
  if (attempt == 0) return target + ".part";
  const size_t slash = target.rfind('/');
  const size_t name_len = slash == std::string::npos ? target.size() : target.size() - slash - 1;
  std::string ending(1, '.');
  ending += fresh_letters();
  ending += ".part";
  if (name_len + ending.size() <= kNameMax) return target + ending;
  return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ending;
}

// What a step that may fail without harm gave: nothing is done with it.
void best_effort(int) {}

// errno for a path that is there but cannot take a file's bytes.
int not_a_file_error(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : RG_NOT_A_FILE; }

// Moves part onto target only when no file of that name exists.
int rename_new(const char* part, const char* target) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, part, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  // A file system without the exclusive move: the check and the move are
  // two steps, which is as near as it allows.
  struct stat st;
  if (lstat(target, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(part, target);
}

}  // namespace

rg_whole_file::rg_whole_file(const char* path) {
  try {
    if (path && *path) path_ = path;
  } catch (...) {
    path_.clear();
  }
}

rg_whole_file::~rg_whole_file() { discard(); }

bool rg_whole_file::open() {
  if (f_) return true;
  if (path_.empty()) {
    errno = ENOENT;
    return false;
  }
  try {
    if (!link_target(path_, &target_)) return false;
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists && !S_ISREG(st.st_mode)) {
      errno = not_a_file_error(st);
      return false;
    }
    // A file the user may not write stays as it is, as writing into it in
    // place would have left it (the move needs only the folder's leave).
    if (exists && access(target_.c_str(), W_OK) != 0) return false;

    int fd = -1;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
      part_ = temporary_name(target_, i);
      // Exclusive: never an existing file, never through a link. A new file
      // gets the mode every new file gets (0666 less the umask).
      fd = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      // Taken (EEXIST), or too long a name for the first form: the next.
      if (fd < 0 && errno != EEXIST && !(i == 0 && errno == ENAMETOOLONG)) break;
    }
    if (fd < 0) {
      part_.clear();
      return false;
    }
    // The file being replaced keeps its permissions and, where the user may
    // give them, its owner and group (best effort: a table the user may
    // write but not own is still saved).
    if (exists) {
      if (st.st_uid != geteuid() || st.st_gid != getegid()) best_effort(fchown(fd, st.st_uid, st.st_gid));
      best_effort(fchmod(fd, st.st_mode & 07777));
    }
    f_ = fdopen(fd, "wb");
    if (!f_) {
      const int why = errno;
      ::close(fd);
      unlink(part_.c_str());
      part_.clear();
      errno = why;
      return false;
    }
    return true;
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
}

bool rg_whole_file::commit(bool replace) {
  if (!f_) {
    errno = EBADF;
    return false;
  }
  int why = 0;
  if (std::fflush(f_) != 0 || std::ferror(f_)) why = errno ? errno : EIO;
  // On the disk before it takes the name: a power cut after the move must
  // not leave an empty file where the old one was. A file system that has
  // nothing to flush says EINVAL.
  if (!why && fsync(fileno(f_)) != 0 && errno != EINVAL) why = errno;
  if (std::fclose(f_) != 0 && !why) why = errno ? errno : EIO;
  f_ = nullptr;
  if (!why) {
    const int moved =
        replace ? std::rename(part_.c_str(), target_.c_str()) : rename_new(part_.c_str(), target_.c_str());
    if (moved != 0) why = errno;
  }
  if (why) {
    unlink(part_.c_str());
    part_.clear();
    errno = why;
    return false;
  }
  part_.clear();
  return true;
}

void rg_whole_file::discard() {
  if (!f_) return;
  const int why = errno;
  std::fclose(f_);
  f_ = nullptr;
  unlink(part_.c_str());
  part_.clear();
  errno = why;
}

std::FILE* rg_file_open_regular(const char* path, uint64_t* size) {
  if (!path || !*path) {
    errno = ENOENT;
    return nullptr;
  }
  // Without waiting: opening a FIFO with no writer, or some devices, would
  // block until something came.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  const int why = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : not_a_file_error(st);
  if (why) {
    ::close(fd);
    errno = why;
    return nullptr;
  }
  // A regular file reads the same either way; the stream blocks as usual.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) best_effort(fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    const int fail = errno;
    ::close(fd);
    errno = fail;
    return nullptr;
  }
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return f;
}

int rg_file_read_whole(const char* path, size_t max_bytes, std::string* out) {
  if (!out) {
    errno = EINVAL;
    return 0;
  }
  uint64_t size = 0;
  std::FILE* f = rg_file_open_regular(path, &size);
  if (!f) return 0;
  if (size > max_bytes) {
    std::fclose(f);
    errno = EFBIG;
    return 0;
  }
  try {
    // The length is counted again as the bytes come: a file that grows
    // while it is read is still bounded.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(size));
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      if (bytes.size() + n > max_bytes) {
        std::fclose(f);
        errno = EFBIG;
        return 0;
      }
      bytes.append(buf, n);
    }
    if (std::ferror(f)) {
      const int why = errno ? errno : EIO;
      std::fclose(f);
      errno = why;
      return 0;
    }
    std::fclose(f);
    *out = std::move(bytes);
    return 1;
  } catch (...) {
    std::fclose(f);
    errno = ENOMEM;
    return 0;
  }
}

const char* rg_file_reason(int err) { return err == RG_NOT_A_FILE ? "not a regular file" : std::strerror(err); }
