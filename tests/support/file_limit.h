// A full disk for tests: while a file_size_limit lives, no file this process
// writes may grow past the given size (RLIMIT_FSIZE), and a write beyond it
// fails with EFBIG as one on a full disk fails with ENOSPC. SIGXFSZ, which
// would end the process, is ignored meanwhile; both come back as they were.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace rg_test {

class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace rg_test
