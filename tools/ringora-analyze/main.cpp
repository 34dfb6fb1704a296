#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <malloc.h>

#include "tools/ringora-analyze/cli.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void on_signal(int sig) { stop_signal = sig; }

}  // namespace

int main(int argc, char** argv) {
  // Every tap's analysis takes and frees the same few buffers of a few
  // hundred kilobytes. Kept in the heap once freed, instead of given back
  // to the system and mapped afresh (each page faulted in and cleared
  // again), they cost a quarter of the run less.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // An interrupt, a hang-up, a kill or a reader gone away ends the run
  // through its own path, which takes away the CSV and chart it had begun;
  // then the signal ends the process as it would have.
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &sa, nullptr);
  // A file grown past the size limit is a failed write, said and kept from
  // replacing the old file, not a process killed with the temporary left.
  std::signal(SIGXFSZ, SIG_IGN);

  int status = rg_cli_main(argc, argv, stdout, stderr, &stop_signal);
  // The close is the last chance to learn that output was lost; an error
  // already met has been said.
  const bool said = std::ferror(stdout) != 0;
  if (std::fclose(stdout) != 0 && !said && !stop_signal) {
    std::fprintf(stderr, "ringora-analyze: cannot write to standard output: %s\n", std::strerror(errno));
    if (status == 0) status = 1;
  }
  if (const int sig = stop_signal) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return status;
}
