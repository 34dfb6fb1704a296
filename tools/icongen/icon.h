// The desktop's icons, drawn from the motif's shapes (ui/fonts/motif.h) at
// each size they are installed at, and as a scalable SVG: a theme that wants
// 256 px gets 256 px drawn with edges as sharp as the 64 px window icon's,
// never a smaller picture scaled up.
#pragma once

#include <string>
#include <vector>

// The icon at size x size pixels: bytes red, green, blue, alpha (straight),
// row by row; at 64 px exactly the window icon the program carries. Empty
// when size is not positive or the memory cannot be had.
std::vector<unsigned char> rg_icon_draw(int size);

// The icon as an SVG document of the same shapes, its view box size x size
// (any size: it scales), "" when the memory cannot be had.
std::string rg_icon_svg(int size);
