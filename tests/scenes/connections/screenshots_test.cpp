// Pictures of the scanner's states that a tour cannot hold still (the tour's camera shows the
// demo code, which is read at once): to $ANNEBABA_SCREENSHOT_DIR when set (docs/screenshots is
// made this way), else to a temp dir.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/scenes/connections/connections_fixture.hpp"

namespace ab {
namespace {

using namespace test_support;

class ConnectionsScreenshots : public ConnectionsFixture {};

TEST_F(ConnectionsScreenshots, ScannerRunningAndWithoutACamera) {
    const char* env = std::getenv("ANNEBABA_SCREENSHOT_DIR");
    std::string dir = env ? env : ::testing::TempDir();
    Start();
    UseCamera({}, 0, false, false);
    OpenAddKid();
    app.RunFor(0.5);
    ASSERT_TRUE(app.SavePng(dir + "/connections_no_camera.png"));

    UseCamera({DeskFrame(1280, 720, "https://ornek.com.tr/kampanya", 9)});
    kidScanner()->SetActiveCamera();
    ASSERT_TRUE(RunUntilReal([&] { return kidScanner()->decodeAttempts() >= 2; }));
    app.RunFor(0.5);
    EXPECT_TRUE(Shown(kAddKid + "/QRPanel")) << "a code that is not the game's is passed over";
    ASSERT_TRUE(app.SavePng(dir + "/connections_qr_scanning.png"));
}

}  // namespace
}  // namespace ab
