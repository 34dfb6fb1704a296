/*
 * Keeps the handle non-null only from a successful open to commit or discard, so the destructor
 * removes an abandoned file but does nothing after a commit.
 */
#include "files/whole_file.h"

rg_whole_file::rg_whole_file(const char* path) {
  try {
    if (path && *path) {
      path_ = path;
      part_ = path_ + ".part";
    }
  } catch (...) {
    path_.clear();
    part_.clear();
  }
}

rg_whole_file::~rg_whole_file() { discard(); }

bool rg_whole_file::open() {
  if (f_) return true;
  if (part_.empty()) return false;
  f_ = std::fopen(part_.c_str(), "wb");
  return f_ != nullptr;
}

bool rg_whole_file::commit() {
  if (!f_) return false;
  bool ok = !std::ferror(f_);
  // fclose writes out what is still buffered, so a full disk may first show here, before the
  // rename.
  if (std::fclose(f_) != 0) ok = false;
  f_ = nullptr;
  if (ok && std::rename(part_.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) std::remove(part_.c_str());
  return ok;
}

void rg_whole_file::discard() {
  if (!f_) return;
  std::fclose(f_);
  f_ = nullptr;
  std::remove(part_.c_str());
}
