#pragma once
// Pixel conversions of the camera layer: camera formats and picture files to straight RGBA
// (4 bytes per pixel, rows top to bottom, alpha 255).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ab::platform {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// YUYV 4:2:2 (Y0 U Y1 V per pixel pair), BT.601 studio range as webcams send it. `stride` is the
// bytes per source row (at least width * 2); `width` must be even. `dst` holds width * height * 4.
void YuyvToRgba(const std::uint8_t* src, int width, int height, std::size_t stride,
                std::uint8_t* dst);

// A JPEG picture or Motion-JPEG frame (webcams often leave out the Huffman tables; the standard
// ones are used then) into `out`, reusing its buffer. False with a reason in `error` for data that
// is not a JPEG; a frame cut short decodes as far as it goes.
bool JpegToRgba(std::span<const std::uint8_t> jpeg, RgbaImage& out, std::string& error);
// A PNG picture.
bool PngToRgba(std::span<const std::uint8_t> png, RgbaImage& out, std::string& error);
// A PNG or JPEG file, told apart by its first bytes. Pictures larger than 8192 pixels on a side
// are refused.
bool LoadPictureRgba(const std::string& path, RgbaImage& out, std::string& error);

}  // namespace ab::platform
