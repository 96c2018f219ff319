#pragma once
// One picture handle for every source: our own SVG assets (drawn by librsvg, cached per size),
// PNG and JPEG decoded from bytes, and raw pixel frames (camera, video) that can be replaced.
// Copies share the same picture; a default-constructed handle is "no picture".
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;

namespace ab::ui {

class Picture {
  public:
    Picture() = default;

    // An SVG, PNG or JPEG file. A missing or broken file is logged and gives no picture.
    static Picture FromFile(const std::string& path);
    // Our own asset by name, e.g. "icons/home" -> <asset dir>/icons/home.svg.
    static Picture Asset(std::string_view name);
    static Picture FromSvg(std::string_view svgText);
    // PNG or JPEG (or SVG) bytes, e.g. a downloaded screenshot.
    static Picture FromEncoded(std::span<const std::uint8_t> bytes);
    // A raster picture from straight (not premultiplied) RGBA bytes, 4 per pixel.
    static Picture FromRgba(int width, int height, std::span<const std::uint8_t> rgba);
    // A blank raster picture whose pixels code can replace (camera and video frames).
    static Picture Blank(int width, int height);

    explicit operator bool() const { return impl_ != nullptr; }
    bool operator==(const Picture& o) const { return impl_ == o.impl_; }
    int Width() const;
    int Height() const;
    bool IsVector() const;
    // Bumped each time the pixels change; drawing caches compare it.
    std::uint64_t Version() const;

    // Replace the pixels of a raster picture from straight RGBA; the size may change. From then
    // on the picture counts as a live frame and is scaled with the cheaper bilinear filter.
    void SetRgba(int width, int height, std::span<const std::uint8_t> rgba);
    // Reads back straight RGBA of a raster picture (SVGs give nothing).
    bool ReadRgba(int& width, int& height, std::string& rgba) const;

    // Draws the picture into the box (x, y, w, h) of the current user space, y pointing down.
    // src is the part of the picture to draw, in 0..1 of its width and height (u, v, uw, vh);
    // v runs from the bottom, as texture rectangles do.
    void Draw(cairo_t* cr, double x, double y, double w, double h, double alpha = 1.0, double u = 0,
              double v = 0, double uw = 1, double vh = 1) const;

    struct Impl;

  private:
    explicit Picture(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

// Where Asset() looks; defaults to share/annebaba/assets found from the program's location.
void SetAssetDirectory(std::string dir);
const std::string& AssetDirectory();

}  // namespace ab::ui
