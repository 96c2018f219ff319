/*
 * Loads pictures from SVG text, encoded images or raw pixels and paints them with Cairo. Files and
 * assets are read into memory and go through FromEncoded, which sends SVG text to librsvg and
 * everything else through SDL_image to FromRgba. Rasters are kept as premultiplied Cairo surfaces,
 * while SVGs stay vectors and are rendered on demand by Draw for the device size they cover.
 * Copies of a handle share one Impl, so new pixels set through one copy show in all of them, and a
 * new version number tells caches about it.
 */
#include "engine/ui/picture.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/log.hpp"

namespace ab::ui {

namespace {

// The assets live in share/annebaba/assets beside the program's own folder: /usr/bin/annebaba
// finds /usr/share/annebaba/assets, and a build tree has the same layout at its top, a few
// folders above the programs and tests. Nothing depends on where the sources were.
std::string FindAssetDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path dir = exe.parent_path();
        // Tries the program's folder and then its parents, six folders at most. For
        // /usr/bin/annebaba the first try is under /usr/bin and the second, under /usr, matches.
        for (int up = 0; up < 6 && !dir.empty(); ++up) {
            std::filesystem::path candidate = dir / "share" / "annebaba" / "assets";
            if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
            // The root folder is its own parent, so the climb ends there.
            if (dir == dir.parent_path()) break;
            dir = dir.parent_path();
        }
    }
    log::Line("No share/annebaba/assets folder near the program; looking in ./assets");
    return "assets";
}

// The folder search runs once, on the first call. That holds for SetAssetDirectory too: the
// default is looked up before it is overwritten.
std::string& AssetDirRef() {
    static std::string dir = FindAssetDir();
    return dir;
}

// One counter serves all pictures, so two pictures never share a version and a cache can't mistake
// one for the other. It starts at 1, which leaves 0 for the empty handle.
std::uint64_t NextVersion() {
    static std::uint64_t v = 0;
    return ++v;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const {
        if (s) cairo_surface_destroy(s);
    }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Straight RGBA -> premultiplied Cairo ARGB32.
SurfacePtr SurfaceFromRgba(int w, int h, std::span<const std::uint8_t> rgba) {
    // A buffer that is too short is refused, since the loop below reads w * h * 4 bytes. Surplus
    // bytes are ignored.
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<std::size_t>(w) * h * 4) return nullptr;
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards;
    // otherwise it may go on using stale contents.
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by Cairo's stride, not by w * 4. An ARGB32 pixel is one native-endian
        // 32-bit word, so it is built with shifts rather than byte by byte.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            std::uint32_t r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2],
                          a = src[4 * x + 3];
            // Adding 127 rounds to nearest: 201 at alpha 128 gives (25728 + 127) / 255 = 101,
            // where plain division would give 100.
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

}  // namespace

// The state shared by all copies of a handle. Exactly one source is set once a factory has
// returned it: svg for vectors or raster for pixels, and the methods branch on svg.
struct Picture::Impl {
    // Vector source
    RsvgHandle* svg = nullptr;
    double svgW = 0, svgH = 0;
    std::map<std::pair<int, int>, SurfacePtr> sizes;  // rendered per pixel size
    // Raster source
    SurfacePtr raster;
    std::uint64_t version = NextVersion();
    // Set once code replaces the pixels: a live frame (camera preview) is drawn anew every frame.
    bool live = false;

    ~Impl() {
        if (svg) g_object_unref(svg);
    }

    // Returns the drawing at w by h pixels, rendering it only when that size is not cached. The
    // surface stays owned by the cache, so the pointer is good only until a later call evicts it.
    cairo_surface_t* SvgAt(int w, int h) {
        auto key = std::make_pair(w, h);
        auto it = sizes.find(key);
        if (it != sizes.end()) return it->second.get();
        // The map is ordered by width and then height, so the entry dropped is the narrowest one,
        // not the oldest.
        if (sizes.size() >= 8) sizes.erase(sizes.begin());  // a few sizes are in use at once
        SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        cairo_t* cr = cairo_create(s.get());
        RsvgRectangle vp{0, 0, static_cast<double>(w), static_cast<double>(h)};
        GError* err = nullptr;
        // A failed render is still cached below, with whatever was drawn so far. That way the
        // error is logged once per cached size and not on every frame.
        if (!rsvg_handle_render_document(svg, cr, &vp, &err)) {
            log::Line(std::string("svg render failed: ") + (err ? err->message : "unknown"));
            if (err) g_error_free(err);
        }
        cairo_destroy(cr);
        cairo_surface_t* raw = s.get();
        sizes.emplace(key, std::move(s));
        return raw;
    }
};

Picture Picture::FromSvg(std::string_view text) {
    GError* err = nullptr;
    RsvgHandle* h =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &err);
    if (!h) {
        log::Line(std::string("svg parse failed: ") + (err ? err->message : "unknown"));
        if (err) g_error_free(err);
        return {};
    }
    auto impl = std::make_shared<Impl>();
    // From here the Impl owns the handle and releases it in its destructor.
    impl->svg = h;
    gdouble w = 0, hh = 0;
    // An SVG may give no usable size in pixels. The logical bounds of the whole document (null
    // element id) are tried next, then 100 for a side that is still unknown. These numbers only
    // feed Width and Height; Draw sizes the picture by its box.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh) || w <= 0 || hh <= 0) {
        RsvgRectangle ink{}, logical{};
        if (rsvg_handle_get_geometry_for_element(h, nullptr, &ink, &logical, nullptr)) {
            w = logical.width;
            hh = logical.height;
        }
    }
    impl->svgW = w > 0 ? w : 100;
    impl->svgH = hh > 0 ? hh : 100;
    return Picture(std::move(impl));
}

Picture Picture::FromEncoded(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    // SVG text starts with '<' (possibly after whitespace or a byte order mark).
    std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                          std::min<std::size_t>(bytes.size(), 256));
    // The tag is searched for anywhere in the first 256 bytes, which also covers leading
    // whitespace or comments. The XML header is accepted by itself because a long prologue can
    // push the svg tag beyond that range.
    if (head.find("<svg") != std::string_view::npos || head.starts_with("<?xml"))
        return FromSvg(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return {};
    // The 1 makes SDL_image close rw itself, on failure as well, so it must not be closed here.
    SDL_Surface* img = IMG_Load_RW(rw, 1);
    if (!img) {
        log::Line(std::string("picture decode failed: ") + IMG_GetError());
        return {};
    }
    // On a little-endian machine ABGR8888 lies in memory as the bytes R, G, B, A, the order
    // FromRgba reads.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(img);
    if (!rgba) {
        log::Line("picture convert failed");
        return {};
    }
    std::string packed(static_cast<std::size_t>(rgba->w) * rgba->h * 4, '\0');
    // SDL rows may be padded up to pitch, while FromRgba expects them tightly packed, so each row
    // is copied separately.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(packed.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const char*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    int w = rgba->w, h = rgba->h;
    SDL_FreeSurface(rgba);
    return FromRgba(w, h,
                    std::span(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()));
}

Picture Picture::FromRgba(int w, int h, std::span<const std::uint8_t> rgba) {
    SurfacePtr s = SurfaceFromRgba(w, h, rgba);
    if (!s) return {};
    auto impl = std::make_shared<Impl>();
    impl->raster = std::move(s);
    return Picture(std::move(impl));
}

Picture Picture::Blank(int w, int h) {
    // Sides below 1 are raised to 1, so the result is a real picture that SetRgba can fill later.
    // All bytes zero means fully transparent.
    std::string zero(static_cast<std::size_t>(std::max(w, 1)) * std::max(h, 1) * 4, '\0');
    return FromRgba(std::max(w, 1), std::max(h, 1),
                    std::span(reinterpret_cast<const std::uint8_t*>(zero.data()), zero.size()));
}

Picture Picture::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::Line("picture file missing: " + path);
        return {};
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    Picture p =
        FromEncoded(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    if (!p) log::Line("picture file unreadable: " + path);
    return p;
}

// Pictures are cached under the name as given, and failures are cached too: a missing asset is
// logged once and stays missing even if the file appears later. For the same reason a later
// SetAssetDirectory affects only names not asked for yet.
Picture Picture::Asset(std::string_view name) {
    static std::map<std::string, Picture, std::less<>> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    std::string path = AssetDirRef() + "/" + std::string(name);
    if (!path.ends_with(".svg") && !path.ends_with(".png") && !path.ends_with(".jpg"))
        path += ".svg";
    Picture p = FromFile(path);
    cache.emplace(std::string(name), p);
    return p;
}

int Picture::Width() const {
    if (!impl_) return 0;
    if (impl_->svg) return static_cast<int>(std::lround(impl_->svgW));
    return cairo_image_surface_get_width(impl_->raster.get());
}

int Picture::Height() const {
    if (!impl_) return 0;
    if (impl_->svg) return static_cast<int>(std::lround(impl_->svgH));
    return cairo_image_surface_get_height(impl_->raster.get());
}

bool Picture::IsVector() const {
    return impl_ && impl_->svg;
}
std::uint64_t Picture::Version() const {
    return impl_ ? impl_->version : 0;
}

void Picture::SetRgba(int w, int h, std::span<const std::uint8_t> rgba) {
    if (!impl_ || impl_->svg) return;
    // The new surface is built before the old one is let go, so a bad size or short buffer leaves
    // the picture and its version unchanged.
    SurfacePtr s = SurfaceFromRgba(w, h, rgba);
    if (!s) return;
    impl_->raster = std::move(s);
    impl_->version = NextVersion();
    impl_->live = true;
}

bool Picture::ReadRgba(int& w, int& h, std::string& rgba) const {
    if (!impl_ || !impl_->raster) return false;
    cairo_surface_t* s = impl_->raster.get();
    cairo_surface_flush(s);
    w = cairo_image_surface_get_width(s);
    h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = row[x];
            std::uint32_t a = p >> 24;
            // Undoes the premultiplication with rounding: 101 at alpha 128 gives (25755 + 64) /
            // 128 = 201. Where alpha is 0 the colour is already lost, and returning 0 avoids the
            // division.
            auto un = [a](std::uint32_t c) { return a ? (c * 255 + a / 2) / a : 0; };
            std::size_t o = (static_cast<std::size_t>(y) * w + x) * 4;
            rgba[o] = static_cast<char>(un((p >> 16) & 0xff));
            rgba[o + 1] = static_cast<char>(un((p >> 8) & 0xff));
            rgba[o + 2] = static_cast<char>(un(p & 0xff));
            rgba[o + 3] = static_cast<char>(a);
        }
    }
    return true;
}

void Picture::Draw(cairo_t* cr, double x, double y, double w, double h, double alpha, double u,
                   double v, double uw, double vh) const {
    // A negative texture width or height mirrors the picture (camera frames need it).
    if (!impl_ || w <= 0 || h <= 0 || alpha <= 0 || uw == 0 || vh == 0) return;
    cairo_surface_t* src;
    double sw, sh;
    if (impl_->svg) {
        // Render at the device size of the box so icons stay sharp at any scale.
        double ax = w / uw, ay = 0, bx = 0, by = h / vh;
        // The vectors span the whole picture, not just the chosen part: half of it (uw 0.5) in a
        // box 100 wide needs a render 200 wide. Taking their length in device space also copes
        // with rotation and with a negative uw.
        cairo_user_to_device_distance(cr, &ax, &ay);
        cairo_user_to_device_distance(cr, &bx, &by);
        // A size a hair above a whole pixel is rounding noise of the matrix (a layer's picture
        // maps through an inverse): rendered a pixel larger and shrunk, the icon would blur.
        constexpr double kNoise = 1e-3;
        // A length of 32.0000004 gives 32 pixels, and 32.5 gives 33. The clamp avoids an empty
        // surface and bounds the memory at extreme zoom.
        int pw = std::clamp(static_cast<int>(std::ceil(std::hypot(ax, ay) - kNoise)), 1, 4096);
        int ph = std::clamp(static_cast<int>(std::ceil(std::hypot(bx, by) - kNoise)), 1, 4096);
        src = impl_->SvgAt(pw, ph);
        sw = pw;
        sh = ph;
    } else {
        src = impl_->raster.get();
        sw = cairo_image_surface_get_width(src);
        sh = cairo_image_surface_get_height(src);
    }
    cairo_save(cr);
    // The clip is set before the source mapping, in the caller's coordinates, because the paint
    // below would otherwise spill the rest of the picture outside the box.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // Map the chosen part of the source onto the box.
    double px = u * sw, py = (1.0 - v - vh) * sh, pw = uw * sw, ph = vh * sh;
    // Read from the last call up: the source corner (px, py) moves to the origin, is scaled to the
    // box and is put at (x, y). With u 1 and uw -1, px is sw and the scale is negative, so source
    // column sw lands on the left edge and column 0 on the right.
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / pw, h / ph);
    cairo_translate(cr, -px, -py);
    cairo_set_source_surface(cr, src, 0, 0);
    // Shrunk to less than about three quarters, GOOD becomes a convolution that cost a 640-pixel
    // camera preview about 3 ms a frame; bilinear does for a picture replaced every frame.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             impl_->live ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
    if (alpha >= 1.0)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void SetAssetDirectory(std::string dir) {
    AssetDirRef() = std::move(dir);
}
const std::string& AssetDirectory() {
    return AssetDirRef();
}

}  // namespace ab::ui
