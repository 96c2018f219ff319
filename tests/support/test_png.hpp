#pragma once
// A small PNG of one colour, made with Cairo, for tests that serve pictures.
#include <cairo.h>

#include <string>

namespace ab::testing {

inline std::string Png(int w, int h, double r = 0.2, double g = 0.6, double b = 0.3) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

}  // namespace ab::testing
