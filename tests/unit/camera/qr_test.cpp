// The QR layer on the seed's connection picture: as it is, turned, mirrored and small inside a
// camera-sized frame; and frames without a code.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>

#include "platform/pixels.hpp"
#include "platform/qr.hpp"
#include "platform/qr_scanner.hpp"
#include "service/seed_domain.hpp"

namespace ab::platform {
namespace {

RgbaImage SeedPicture(const std::string& text) {
    std::string png = service::QrPng(text);
    RgbaImage img;
    std::string error;
    EXPECT_TRUE(
        PngToRgba({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, img, error))
        << error;
    return img;
}

std::string DemoPayload() {
    service::ServiceConfig cfg;
    return service::DemoQrPayload(cfg);
}

// `src` turned by `degrees` about its centre and scaled by `scale`, drawn at (cx, cy) of a
// w x h frame of mid grey, sampled bilinearly; `mirror` flips it left to right first.
RgbaImage Place(const RgbaImage& src, int w, int h, double cx, double cy, double degrees,
                double scale, bool mirror) {
    RgbaImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 128)};
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    auto at = [&](int x, int y, int ch) {
        x = std::clamp(x, 0, src.width - 1);
        y = std::clamp(y, 0, src.height - 1);
        return double(src.rgba[(static_cast<std::size_t>(y) * src.width + x) * 4 + ch]);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Back from the frame into the source picture.
            double dx = (x - cx) / scale, dy = (y - cy) / scale;
            double sx = c * dx + s * dy + src.width / 2.0;
            double sy = -s * dx + c * dy + src.height / 2.0;
            if (mirror) sx = src.width - 1 - sx;
            if (sx < 0 || sy < 0 || sx > src.width - 1 || sy > src.height - 1) continue;
            int x0 = int(sx), y0 = int(sy);
            double fx = sx - x0, fy = sy - y0;
            std::uint8_t* d = &out.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            for (int ch = 0; ch < 3; ++ch) {
                double v = at(x0, y0, ch) * (1 - fx) * (1 - fy) +
                           at(x0 + 1, y0, ch) * fx * (1 - fy) + at(x0, y0 + 1, ch) * (1 - fx) * fy +
                           at(x0 + 1, y0 + 1, ch) * fx * fy;
                d[ch] = static_cast<std::uint8_t>(std::lround(v));
            }
        }
    }
    return out;
}

std::optional<std::string> Decode(const RgbaImage& img) {
    return DecodeQr(img.rgba.data(), img.width, img.height);
}

TEST(QrDecoder, ReadsTheSeedsConnectionPictureTurnedMirroredAndInACameraFrame) {
    const std::string payload = DemoPayload();
    RgbaImage qr = SeedPicture(payload);
    ASSERT_GT(qr.width, 100);
    EXPECT_EQ(Decode(qr), payload);

    struct Case {
        const char* what;
        double degrees, scale;
        bool mirror;
    };
    const Case cases[] = {
        {"as it is", 0, 1.0, false},      {"quarter turn", 90, 1.0, false},
        {"upside down", 180, 1.0, false}, {"tilted", 27, 1.0, false},
        {"mirrored", 0, 1.0, true},       {"mirrored and tilted", -40, 1.0, true},
        {"small", 10, 0.8, false},        {"smaller", -15, 0.6, false},
    };
    for (const auto& c : cases) {
        // A 1280 x 720 frame, as the camera delivers it, with the code off centre.
        RgbaImage frame = Place(qr, 1280, 720, 760, 330, c.degrees, c.scale, c.mirror);
        EXPECT_EQ(Decode(frame), payload) << c.what;
    }
}

TEST(QrDecoder, TurkishTextComesBackAsUtf8) {
    const std::string text = "Çocuğunuzu bağlayın: İĞÜŞÖÇ ığüşöç";
    EXPECT_EQ(Decode(SeedPicture(text)), text);
}

TEST(QrDecoder, FramesWithoutACodeGiveNothing) {
    std::mt19937 rng(7);
    RgbaImage noise{640, 480, std::vector<std::uint8_t>(640 * 480 * 4)};
    for (auto& b : noise.rgba) b = static_cast<std::uint8_t>(rng());
    RgbaImage grey{1280, 720, std::vector<std::uint8_t>(1280 * 720 * 4, 128)};
    std::vector<std::uint8_t> one(4, 0);
    EXPECT_EQ(Decode(noise), std::nullopt);
    EXPECT_EQ(Decode(grey), std::nullopt);
    EXPECT_EQ(DecodeQr(one.data(), 1, 1), std::nullopt);
    EXPECT_EQ(DecodeQr(nullptr, 640, 480), std::nullopt);
    EXPECT_EQ(DecodeQr(one.data(), 0, 0), std::nullopt);
    // Half of the code covered: unreadable, not a wrong text.
    RgbaImage qr = SeedPicture(DemoPayload());
    for (int y = 0; y < qr.height / 2; ++y)
        std::fill_n(&qr.rgba[static_cast<std::size_t>(y) * qr.width * 4], qr.width * 4, 255);
    EXPECT_EQ(Decode(qr), std::nullopt);
}

std::optional<std::string> AwaitResult(QrScanner& scanner) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (scanner.Busy() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return scanner.TakeResult();
}

TEST(QrScanner, DecodesOneFrameAtATimeOffTheCallersThreadAndHandsEachResultOnce) {
    const std::string payload = DemoPayload();
    RgbaImage qr = SeedPicture(payload);
    auto frameOf = [](int w, int h, std::vector<std::uint8_t> px) {
        CameraFrame f;
        f.width = w;
        f.height = h;
        f.rgba = std::make_shared<const std::vector<std::uint8_t>>(std::move(px));
        return f;
    };
    CameraFrame withCode = frameOf(qr.width, qr.height, qr.rgba);
    CameraFrame blank = frameOf(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 200));
    QrScanner scanner;
    EXPECT_FALSE(scanner.Offer(CameraFrame{}));  // no pixels
    ASSERT_TRUE(scanner.Offer(withCode));
    EXPECT_FALSE(scanner.Offer(blank));  // one decode at a time
    EXPECT_EQ(AwaitResult(scanner), payload);
    EXPECT_EQ(scanner.TakeResult(), std::nullopt);  // once

    ASSERT_TRUE(scanner.Offer(blank));
    EXPECT_EQ(AwaitResult(scanner), std::nullopt);

    // A cancelled decode hands nothing over, even if it finds a code.
    ASSERT_TRUE(scanner.Offer(withCode));
    scanner.Cancel();
    EXPECT_EQ(AwaitResult(scanner), std::nullopt);
    ASSERT_TRUE(scanner.Offer(withCode));
    EXPECT_EQ(AwaitResult(scanner), payload);
}

}  // namespace
}  // namespace ab::platform
