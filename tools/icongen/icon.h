// The desktop's icons from the program's own window icon.
//
// A desktop theme wants the icon at several sizes (48, 64, 128, 256 px);
// the program carries one 64 x 64 RGBA picture. rg_icon_scale resamples a
// square RGBA picture (straight alpha, bytes red, green, blue, alpha) to
// another square size with a separable Catmull-Rom filter, widened when the
// picture shrinks so that every source pixel counts. It filters the colours
// premultiplied by their alpha, so the colour stored in transparent pixels
// never bleeds into the edge. At the source's own size the picture comes
// back unchanged.
#pragma once

#include <vector>

// The picture src of n x n pixels at size x size; empty when n or size is
// not positive or the memory cannot be had.
std::vector<unsigned char> rg_icon_scale(const unsigned char* src, int n, int size);
