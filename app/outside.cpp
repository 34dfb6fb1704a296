#include "app/outside.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

pid_t rg_spawn_detached(const char* program, const char* arg) {
  if (!program || !arg) return -1;
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(arg), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

int rg_reap(pid_t pid) {
  if (pid <= 0) return 1;
  int status = 0;
  pid_t r = waitpid(pid, &status, WNOHANG);
  return (r == pid || r < 0) ? 1 : 0;
}
