// Files written whole or not at all, and read only when they are files.
//
// Writing: rg_whole_file puts the bytes in a temporary file beside the file
// the path ends at ("<name>.part", or a fresh "<name>.XXXXXX.part" when that
// name is taken), created exclusively, so that nothing already there, a
// symbolic link planted there included, is ever opened or followed. The
// temporary file replaces the file only once every byte is written, flushed
// to the disk and the file closed without an error; a full disk, a failing
// drive or a crash half-way leaves the old file (or none) and never a
// cut-off one under the real name, and a refused write removes the
// temporary file again. A symbolic link at the path itself is followed to
// its target, which is replaced and the link kept; a file that is there
// keeps its permissions, and one that is not a regular file (a FIFO, a
// device, a folder) or that the user may not write is never replaced.
//
//   rg_whole_file f(path);
//   if (!f.open()) return 0;             // errno says why
//   std::fputs("key=value\n", f.get());
//   return f.commit() ? 1 : 0;           // without commit the temporary file is removed
//
// Reading: rg_file_open_regular opens a path only when it is a regular file,
// without waiting on a FIFO or a device, and rg_file_read_whole reads such a
// file of a bounded size whole.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

// errno of a path that is there but is no regular file (a FIFO, a device, a
// socket); a folder gives EISDIR.
constexpr int RG_NOT_A_FILE = ENOTSUP;

class rg_whole_file {
 public:
  explicit rg_whole_file(const char* path);
  ~rg_whole_file();
  rg_whole_file(const rg_whole_file&) = delete;
  rg_whole_file& operator=(const rg_whole_file&) = delete;

  // Creates the temporary file; false with errno when the file cannot be
  // written (the folder, a target that is no regular file, a loop of links).
  bool open();
  std::FILE* get() const { return f_; }
  // Flushes the file to the disk, closes it and moves it into place; false
  // with errno (of the first step that failed) and nothing left behind when
  // any write, the flush, the close or the move failed. With replace false
  // an existing file is kept and the commit fails with EEXIST.
  bool commit(bool replace = true);

 private:
  void discard();
  std::string path_, target_, part_;
  std::FILE* f_ = nullptr;
};

// Opens path for reading when it is a regular file: null with errno
// (RG_NOT_A_FILE, EISDIR, or what the opening gave) otherwise. *size, when
// given, receives the file's length.
std::FILE* rg_file_open_regular(const char* path, uint64_t* size);

// The whole of a regular file of at most max_bytes into *out: 1, or 0 with
// errno (EFBIG for a longer file) and *out unchanged.
int rg_file_read_whole(const char* path, size_t max_bytes, std::string* out);

// The reason a file operation failed, for a message: "not a regular file"
// for RG_NOT_A_FILE, otherwise the system's text of err.
const char* rg_file_reason(int err);
