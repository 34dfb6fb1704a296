#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/ringora-analyze/cli.h"

int main(int argc, char** argv) {
  int status = rg_cli_main(argc, argv, stdout, stderr);
  // The close is the last chance to learn that output was lost; an error
  // already met has been said.
  const bool said = std::ferror(stdout) != 0;
  if (std::fclose(stdout) != 0 && !said) {
    std::fprintf(stderr, "ringora-analyze: cannot write to standard output: %s\n", std::strerror(errno));
    if (status == 0) status = 1;
  }
  return status;
}
