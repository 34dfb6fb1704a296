#include "app/outside.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The search path when PATH is not set, as the C library's exec functions use it.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

// The program's file on the PATH, or "" when it is not there.
std::string on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) path = kDefaultPath;
  for (const char* p = path;;) {
    const char* end = std::strchr(p, ':');
    std::string dir(p, end ? size_t(end - p) : std::strlen(p));
    // An empty entry would be the current folder: a dialog is never run
    // from wherever the program happens to have been started.
    if (!dir.empty()) {
      std::string file = dir + "/" + program;
      struct stat st;
      if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
    }
    if (!end) return "";
    p = end + 1;
  }
}

// folder + "/" + name without doubling a slash the folder ends in.
std::string in_folder(const char* folder, const char* name) {
  std::string s = folder ? folder : "";
  if (s.empty() || s.back() != '/') s += '/';
  return s + (name ? name : "");
}

std::vector<std::string> zenity_args(int save, const char* prompt, const char* folder, const char* name) {
  std::vector<std::string> a = {"zenity", "--file-selection"};
  if (save) {
    a.push_back("--save");
    a.push_back("--confirm-overwrite");
  }
  a.push_back(std::string("--title=") + prompt);
  a.push_back("--filename=" + in_folder(folder, save ? name : ""));
  if (!save) a.push_back("--file-filter=CSV or text | *.csv *.CSV *.txt");
  return a;
}

std::vector<std::string> kdialog_args(int save, const char* prompt, const char* folder, const char* name) {
  std::vector<std::string> a = {"kdialog", "--title", prompt};
  if (save) {
    a.push_back("--getsavefilename");
    a.push_back(in_folder(folder, name));
  } else {
    a.push_back("--getopenfilename");
    a.push_back(folder ? folder : "");
    a.push_back("*.csv *.CSV *.txt");
  }
  return a;
}

struct Fd {
  int fd = -1;
  ~Fd() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Runs the program with the arguments and its standard output on a pipe;
// everything it prints goes to out. False when it could not be started or
// did not end with status 0 (a dialog's cancel).
bool run_for_output(const std::string& file, const std::vector<std::string>& args, std::string* out) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  Fd rd{p[0]}, wr{p[1]};
  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return false;
  posix_spawn_file_actions_adddup2(&fa, wr.fd, STDOUT_FILENO);  // the copy on 1 stays open across exec
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, file.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  wr.close();
  if (rc != 0) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = read(rd.fd, buf, sizeof buf);
    if (n > 0) {
      // A dialog answers with one path; what runs past any path is dropped.
      if (out->size() < 64 * 1024) out->append(buf, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  rd.close();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

pid_t rg_spawn_detached(const char* program, const char* arg) {
  if (!program || !arg) return -1;
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(arg), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

int rg_reap(pid_t pid) {
  int failed = 0;
  return rg_reap_failed(pid, &failed);
}

int rg_reap_failed(pid_t pid, int* failed) {
  if (failed) *failed = 0;
  if (pid <= 0) return 1;
  int status = 0;
  pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == pid && failed) *failed = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return (r == pid || r < 0) ? 1 : 0;
}

rg_choice rg_choose_file(int save, const char* prompt, const char* folder, const char* name, char* out, size_t size) {
  if (out && size) out[0] = '\0';
  if (!out || size == 0 || !prompt) return RG_CANCELLED;
  try {
    std::vector<std::string> args;
    std::string file = on_path("zenity");
    if (!file.empty()) {
      args = zenity_args(save, prompt, folder, name);
    } else {
      file = on_path("kdialog");
      if (file.empty()) return RG_NO_DIALOG;
      args = kdialog_args(save, prompt, folder, name);
    }
    std::string answer;
    if (!run_for_output(file, args, &answer)) return RG_CANCELLED;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    if (answer.empty()) return RG_CANCELLED;
    // The path is one line: a name with a line break in it cannot come back
    // whole, and a part of it would name some other file.
    if (answer.find_first_of("\r\n") != std::string::npos) return RG_LINE_BREAK;
    if (answer[0] != '/' || answer.size() >= size) return RG_UNUSABLE;
    for (unsigned char c : answer)
      if (c < 0x20 || c == 0x7f) return RG_UNUSABLE;
    std::memcpy(out, answer.c_str(), answer.size() + 1);
    return RG_CHOSEN;
  } catch (...) {
    return RG_CANCELLED;
  }
}
