// png_compare A.png [B.png]: checks that A is a real picture (not one colour) and, with B, that
// both show the same pixels within a small tolerance. Exit 0 when they do; the reason otherwise.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

Surface Load(const char* path) {
    Surface s(cairo_image_surface_create_from_png(path));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: not a readable PNG\n", path);
        return nullptr;
    }
    cairo_surface_flush(s.get());
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: png_compare A.png [B.png]\n");
        return 2;
    }
    Surface surfaceA = Load(argv[1]);
    if (!surfaceA) return 1;
    cairo_surface_t* a = surfaceA.get();
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    const int stride = cairo_image_surface_get_stride(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    std::set<unsigned> colours;
    for (int y = 0; y < h && colours.size() < 64; ++y)
        for (int x = 0; x < w; ++x)
            colours.insert(reinterpret_cast<const unsigned*>(pa + y * stride)[x]);
    // A drawn screen has text, icons and anti-aliased edges: many colours. A blank or failed
    // frame has one or two.
    if (colours.size() < 16) {
        std::fprintf(stderr, "%s: only %zu colours, the frame is blank\n", argv[1], colours.size());
        return 1;
    }
    if (argc == 3) {
        Surface surfaceB = Load(argv[2]);
        if (!surfaceB) return 1;
        cairo_surface_t* b = surfaceB.get();
        if (cairo_image_surface_get_width(b) != w || cairo_image_surface_get_height(b) != h) {
            std::fprintf(stderr, "the pictures differ in size\n");
            return 1;
        }
        const unsigned char* pb = cairo_image_surface_get_data(b);
        const int strideB = cairo_image_surface_get_stride(b);
        long long differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x)
                if (std::abs(pa[y * stride + x] - pb[y * strideB + x]) > 8) ++differing;
        if (differing > static_cast<long long>(w) * h / 1000) {
            std::fprintf(stderr, "the pictures differ in %lld channel values\n", differing);
            return 1;
        }
    }
    return 0;
}
