// Where the set's CSV or chart goes. The place is opened when the command
// starts, before the first recording is read, so that a wrong folder fails at
// once and not after a night of files.
//
// A new file, or an existing regular one, is written beside itself and
// renamed into place (rg_whole_file): a failed write leaves the old file as
// it was, and nothing the command did not create is removed. A symbolic link
// to a file stays a link; the file it names is replaced. What is not a
// regular file (a device, a FIFO, a terminal), and the very file the
// command's standard output or error goes to (as /dev/stdout names it), is
// written as a stream: appended to, never created, truncated or removed. A
// folder is refused.
//
//   rg_set_output csv;
//   if (!csv.open(path, out, err, &why)) ...   // before any file is read
//   ...
//   if (!csv.write(rg_set_csv(set), &why)) ...
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class rg_whole_file;

class rg_set_output {
 public:
  rg_set_output();
  ~rg_set_output();
  rg_set_output(const rg_set_output&) = delete;
  rg_set_output& operator=(const rg_set_output&) = delete;

  // out and err are the command's own streams; false, with why filled, when
  // path cannot be written.
  bool open(const char* path, std::FILE* out, std::FILE* err, std::string* why);
  // Writes text whole and finishes the file; false, with why filled, when
  // any of it is lost. Without it the file is left as it was.
  bool write(const std::string& text, std::string* why);

 private:
  std::unique_ptr<rg_whole_file> whole_;
  std::FILE* stream_ = nullptr;  // a stream of its own
  std::FILE* shared_ = nullptr;  // the command's output or error stream
};
