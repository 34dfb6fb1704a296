// A file written whole or not at all: the bytes go to "<path>.part" beside
// it, which replaces the file only once every byte is written and the file
// closed without an error. A full disk, a failing drive or a crash half-way
// leaves the old file (or none) and never a cut-off one under the real name;
// a refused write removes the ".part" file again.
//
//   rg_whole_file f(path);
//   if (!f.open()) return 0;
//   std::fputs("key=value\n", f.get());
//   return f.commit() ? 1 : 0;   // without commit the ".part" file is removed
#pragma once

#include <cstdio>
#include <string>

class rg_whole_file {
 public:
  explicit rg_whole_file(const char* path);
  ~rg_whole_file();
  rg_whole_file(const rg_whole_file&) = delete;
  rg_whole_file& operator=(const rg_whole_file&) = delete;

  // Creates the ".part" file; false when it cannot be created.
  bool open();
  std::FILE* get() const { return f_; }
  // Closes and renames the file into place; false (and nothing left behind)
  // when any write, the close or the rename failed.
  bool commit();

 private:
  void discard();
  std::string path_, part_;
  std::FILE* f_ = nullptr;
};
