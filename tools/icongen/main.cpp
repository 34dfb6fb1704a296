// rg_icongen NAME FOLDER SIZE...: draws the program's icon as
// FOLDER/SIZExSIZE/NAME.png for each size, and as FOLDER/scalable/NAME.svg
// for the size "scalable": the layout of a hicolor theme's "apps" icons.
// Runs at build time; every size is drawn from the shapes of the window
// icon the program shows (at 64 px it is that picture), none scaled from
// another.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tools/icongen/icon.h"

namespace {

bool write_png(const std::string& path, const std::vector<unsigned char>& rgba, int size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(size);
  image.height = png_uint_32(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "rg_icongen: cannot write %s: %s\n", path.c_str(), image.message);
    return false;
  }
  return true;
}

bool make_folder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "rg_icongen: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "rg_icongen: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: rg_icongen NAME FOLDER SIZE...\n");
    return 2;
  }
  const std::string name = argv[1], folder = argv[2];
  mkdir(folder.c_str(), 0755);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "scalable") == 0) {
      const std::string svg = rg_icon_svg(256);
      const std::string dir = folder + "/scalable";
      if (svg.empty() || !make_folder(dir) || !write_text(dir + "/" + name + ".svg", svg)) return 1;
      continue;
    }
    char* end = nullptr;
    long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || size < 16 || size > 1024) {
      std::fprintf(stderr, "rg_icongen: %s is not a size from 16 to 1024, nor \"scalable\"\n", argv[i]);
      return 2;
    }
    std::vector<unsigned char> px = rg_icon_draw(int(size));
    if (px.empty()) {
      std::fprintf(stderr, "rg_icongen: out of memory\n");
      return 1;
    }
    std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size);
    if (!make_folder(dir)) return 1;
    if (!write_png(dir + "/" + name + ".png", px, int(size))) return 1;
  }
  return 0;
}
