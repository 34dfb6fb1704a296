// rg_icongen NAME FOLDER SIZE...: writes the program's window icon as
// FOLDER/SIZExSIZE/NAME.png for each size, the layout of a hicolor theme's
// "apps" icons. Runs at build time; the picture is the one the program
// shows on its window, never a copy of it.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tools/icongen/icon.h"
#include "ui/fonts/fonts.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: rg_icongen NAME FOLDER SIZE...\n");
    return 2;
  }
  const std::string name = argv[1], folder = argv[2];
  mkdir(folder.c_str(), 0755);
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || size < 16 || size > 1024) {
      std::fprintf(stderr, "rg_icongen: %s is not a size from 16 to 1024\n", argv[i]);
      return 2;
    }
    std::vector<unsigned char> px = rg_icon_scale(rg_window_icon, 64, int(size));
    if (px.empty()) {
      std::fprintf(stderr, "rg_icongen: out of memory\n");
      return 1;
    }
    std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "rg_icongen: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
    if (!write_png(dir + "/" + name + ".png", px, int(size))) return 1;
  }
  return 0;
}
