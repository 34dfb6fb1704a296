/*
 * Gives tests a temporary folder, deleted with its contents when its temp_dir is destroyed, and
 * helpers that read and write files in binary mode. A file that cannot be opened reads as empty.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace rg_test {

temp_dir::temp_dir() {
  char tmpl[] = "/tmp/rg_test_XXXXXX";
  if (mkdtemp(tmpl)) path_ = tmpl;
}

temp_dir::~temp_dir() {
  if (path_.empty()) return;
  // With an error_code a failed removal does not throw, which inside a destructor would end the
  // program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::string> out;
  std::string l;
  while (std::getline(f, l)) out.push_back(l);
  return out;
}

}  // namespace rg_test
