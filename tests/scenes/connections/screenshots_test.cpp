// Pictures of the scanner's states that a tour cannot hold still (the tour's camera shows the
// demo code, which is read at once): to $ANNEBABA_SCREENSHOT_DIR when set (docs/screenshots is
// made this way), else to a temp dir.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/scenes/connections/connections_fixture.hpp"

namespace ab {
namespace {

using namespace test_support;

// A camera-sized frame: a soft desk-coloured gradient with a QR code that is not the game's.
platform::CameraFrame DeskWithForeignCode() {
    platform::CameraFrame qr = QrFrame("https://ornek.com.tr/kampanya", 9);
    const int w = 1280, h = 720;
    std::vector<std::uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = std::uint8_t(150 + 40 * x / w);
            p[1] = std::uint8_t(115 + 30 * y / h);
            p[2] = std::uint8_t(85 + 20 * x / w);
            p[3] = 255;
        }
    const int ox = (w - qr.width) / 2, oy = (h - qr.height) / 2;
    for (int y = 0; y < qr.height; ++y)
        std::copy_n(&(*qr.rgba)[size_t(y) * qr.width * 4], size_t(qr.width) * 4,
                    &px[(size_t(y + oy) * w + ox) * 4]);
    platform::CameraFrame f;
    f.width = w;
    f.height = h;
    f.rgba = std::make_shared<const std::vector<std::uint8_t>>(std::move(px));
    platform::MakePreview(f);
    return f;
}

class ConnectionsScreenshots : public ConnectionsFixture {};

TEST_F(ConnectionsScreenshots, ScannerRunningAndWithoutACamera) {
    const char* env = std::getenv("ANNEBABA_SCREENSHOT_DIR");
    std::string dir = env ? env : ::testing::TempDir();
    Start();
    UseCamera({}, 0, false, false);
    OpenAddKid();
    app.RunFor(0.5);
    ASSERT_TRUE(app.SavePng(dir + "/connections_no_camera.png"));

    UseCamera({DeskWithForeignCode()});
    kidScanner()->SetActiveCamera();
    ASSERT_TRUE(RunUntilReal([&] { return kidScanner()->decodeAttempts() >= 2; }));
    app.RunFor(0.5);
    EXPECT_TRUE(Shown(kAddKid + "/QRPanel")) << "a code that is not the game's is passed over";
    ASSERT_TRUE(app.SavePng(dir + "/connections_qr_scanning.png"));
}

}  // namespace
}  // namespace ab
