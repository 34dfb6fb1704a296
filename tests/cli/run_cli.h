// The command run in this process, as a test sees it: its status and what it
// wrote to standard output and standard error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ringora-analyze/cli.h"

namespace rg_test {

struct cli_result {
  int status;
  std::string out, err;
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    size_t a = 0;
    while (a < out.size()) {
      size_t b = out.find('\n', a);
      v.push_back(out.substr(a, b - a));
      a = b + 1;
    }
    return v;
  }
  // The JSON lines of one event ("event":"name").
  std::vector<std::string> events(const char* name) const {
    std::vector<std::string> v;
    const std::string tag = std::string("\"event\":\"") + name + "\"";
    for (const std::string& line : lines())
      if (line.find(tag) != std::string::npos) v.push_back(line);
    return v;
  }
};

// All of a temporary file's text; the file is closed.
inline std::string slurp(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

inline cli_result run_cli(std::vector<std::string> args) {
  args.insert(args.begin(), "ringora-analyze");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  cli_result r;
  r.status = rg_cli_main(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

}  // namespace rg_test
