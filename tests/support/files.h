// Files for tests: a temporary folder that removes itself with all it holds,
// and whole-file reads and writes.
#pragma once

#include <string>
#include <vector>

namespace rg_test {

class temp_dir {
 public:
  temp_dir();   // a new empty folder under /tmp
  ~temp_dir();  // removes it and everything in it
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
std::vector<std::string> read_lines(const std::string& path);

}  // namespace rg_test
