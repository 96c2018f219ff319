#include "platform/qr.hpp"

#include <vector>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace ab::platform {

namespace {

// Frames at least this wide are decoded at half size: a 1280 x 720 frame costs about a third
// and codes held up to a phone camera stay well above the few pixels per module needed.
constexpr int kHalveFrom = 960;

inline int Luma(const std::uint8_t* p) {
    return 77 * p[0] + 150 * p[1] + 29 * p[2];  // BT.601 weights in 1/256
}

}  // namespace

std::optional<std::string> DecodeQr(const std::uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return std::nullopt;
    // A buffer per thread, reused; the decoder itself is made fresh for every attempt.
    thread_local std::vector<std::uint8_t> lum;
    int w = width, h = height;
    if (width >= kHalveFrom && height >= 2) {
        w = width / 2;
        h = height / 2;
        lum.resize(static_cast<std::size_t>(w) * h);
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* a = rgba + static_cast<std::size_t>(2 * y) * row;
            const std::uint8_t* b = a + row;
            std::uint8_t* d = lum.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x, a += 8, b += 8)
                d[x] = static_cast<std::uint8_t>((Luma(a) + Luma(a + 4) + Luma(b) + Luma(b + 4)) >>
                                                 10);
        }
    } else {
        lum.resize(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0, n = lum.size(); i < n; ++i)
            lum[i] = static_cast<std::uint8_t>(Luma(rgba + i * 4) >> 8);
    }
    // QR only: other formats would cost time on every frame and could misread noise. One pass:
    // the next frame is the next try.
    auto hints =
        ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setTryDownscale(false);
    auto result =
        ZXing::ReadBarcode(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

}  // namespace ab::platform
