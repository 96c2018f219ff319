#pragma once
// The largest difference of any channel of any pixel between two Cairo image surfaces of one
// size and format: a frame repainted only where it changed against a full repaint.
#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace ab::test_support {

inline int MaxDiff(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    const int stride = cairo_image_surface_get_stride(a);
    int worst = 0;
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(a) * 4; ++x)
            worst = std::max(worst, std::abs(pa[y * stride + x] - pb[y * stride + x]));
    return worst;
}

}  // namespace ab::test_support
