#include "tools/ringora-analyze/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/whole_file.h"

namespace {

std::string error_text(int e) { return std::strerror(e ? e : EIO); }

bool same_file(std::FILE* s, const struct stat& st) {
  struct stat ss {};
  const int fd = s ? fileno(s) : -1;
  return fd >= 0 && fstat(fd, &ss) == 0 && ss.st_dev == st.st_dev && ss.st_ino == st.st_ino;
}

}  // namespace

rg_set_output::rg_set_output() = default;

rg_set_output::~rg_set_output() {
  if (stream_) std::fclose(stream_);
}

bool rg_set_output::open(const char* path, std::FILE* out, std::FILE* err, std::string* why) {
  struct stat st {};
  std::string target = path;
  if (stat(path, &st) != 0) {
    const int e = errno;
    struct stat link {};
    if (e != ENOENT) {
      *why = error_text(e);
      return false;
    }
    // A link that names nothing: writing beside it would put a file in the
    // link's place.
    if (lstat(path, &link) == 0) {
      *why = "a symbolic link to a file that does not exist";
      return false;
    }
  } else if (S_ISDIR(st.st_mode)) {
    *why = error_text(EISDIR);
    return false;
  } else if (same_file(out, st) || same_file(err, st)) {
    // Replacing the file the events go to would take them away with it.
    shared_ = same_file(out, st) ? out : err;
    return true;
  } else if (!S_ISREG(st.st_mode)) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || !(stream_ = fdopen(fd, "a"))) {
      *why = error_text(errno);
      if (fd >= 0) close(fd);
      return false;
    }
    return true;
  } else if (char* real = realpath(path, nullptr)) {
    // The file a link names is replaced, and the link stays.
    target = real;
    std::free(real);
  }
  whole_ = std::make_unique<rg_whole_file>(target.c_str());
  errno = 0;
  if (!whole_->open()) {
    *why = error_text(errno);
    whole_.reset();
    return false;
  }
  return true;
}

bool rg_set_output::write(const std::string& text, std::string* why) {
  std::FILE* f = shared_ ? shared_ : stream_ ? stream_ : whole_ ? whole_->get() : nullptr;
  if (!f) {
    *why = "not open";
    return false;
  }
  errno = 0;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
  int e = errno;
  if (stream_) {
    if (std::fclose(stream_) != 0 && ok) {
      ok = false;
      e = errno;
    }
    stream_ = nullptr;
  } else if (whole_) {
    if (ok && !whole_->commit()) {
      ok = false;
      e = errno;
    }
    whole_.reset();  // a file not committed is taken away again
  }
  shared_ = nullptr;
  if (!ok) *why = error_text(e);
  return ok;
}
