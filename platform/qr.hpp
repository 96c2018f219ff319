#pragma once
// QR codes in camera frames. Each call is a fresh decode: nothing is kept between attempts.
#include <cstdint>
#include <optional>
#include <string>

namespace ab::platform {

// The text (UTF-8) of a QR code in straight RGBA pixels (4 bytes per pixel, rows top to bottom,
// alpha ignored), in any rotation and also when mirrored; none when there is no readable code.
// Frames 960 pixels wide or more are read at half size (see qr.cpp).
std::optional<std::string> DecodeQr(const std::uint8_t* rgba, int width, int height);

}  // namespace ab::platform
