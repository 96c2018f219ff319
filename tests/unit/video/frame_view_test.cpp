// The toolkit's frame view with a scripted frame source: fitting with bars, copying a frame of
// the shown size pixel for pixel, and redrawing only when a new frame arrives.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/ui/frame_view.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"

using namespace ab::ui;

namespace {

class ScriptedFrames : public FrameSource {
  public:
    // A frame of w x h whose pixel (x, y) is colour(x, y).
    void Show(int w, int h, std::uint32_t (*colour)(int, int)) {
        width_ = w;
        height_ = h;
        pixels_.assign(static_cast<size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels_[static_cast<size_t>(y) * w + x] = colour(x, y);
        ++serial_;
    }
    FramePixels CurrentFrame() override {
        if (pixels_.empty()) return {};
        return {reinterpret_cast<const std::uint8_t*>(pixels_.data()), width_, height_, width_ * 4,
                serial_};
    }
    void SetFrameSize(int w, int h) override {
        askedW = w;
        askedH = h;
    }
    int askedW = 0, askedH = 0;

  private:
    std::vector<std::uint32_t> pixels_;
    int width_ = 0, height_ = 0;
    std::uint64_t serial_ = 0;
};

// The colour at screen pixel (x, y), y down, as 0xRRGGBB.
std::uint32_t ScreenPixel(UiTestApp& app, int x, int y) {
    cairo_surface_t* s = UiSystem::For(app.engine()).Frame();
    cairo_surface_flush(s);
    auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<std::uint32_t*>(row)[x] & 0xFFFFFF;
}

struct FrameViewTest : ::testing::Test {
    UiTestApp app;
    std::shared_ptr<ScriptedFrames> frames = std::make_shared<ScriptedFrames>();
    FrameView* view = nullptr;
    void SetUp() override {
        // The player's screen: landscape, 960 x 540.
        app.engine().screen().SetOrientation(ab::engine::ScreenOrientation::LandscapeLeft);
        auto* root = MakeCanvas(app.engine(), "Player", Color::Rgb(0x00FF00));
        auto* go = MakeObject(root, "Video");
        view = go->AddComponent<FrameView>();
        view->SetSource(frames);
        app.Frame();
    }
};

TEST_F(FrameViewTest, AFrameOfAnotherShapeIsCentredBetweenBars) {
    EXPECT_EQ(frames->askedW, 960);
    EXPECT_EQ(frames->askedH, 540);
    // Nothing yet: bars only.
    EXPECT_EQ(ScreenPixel(app, 480, 270), 0x000000u);
    // 4:3 in a 16:9 box: 720 wide, bars of 120 on both sides.
    frames->Show(40, 30, [](int, int) { return 0xFF0000u; });
    app.Frame();
    EXPECT_EQ(ScreenPixel(app, 480, 270), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(app, 125, 10), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(app, 834, 530), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(app, 115, 270), 0x000000u);
    EXPECT_EQ(ScreenPixel(app, 845, 270), 0x000000u);
}

TEST_F(FrameViewTest, AFrameOfTheShownSizeIsCopiedPixelForPixel) {
    frames->Show(960, 540, [](int x, int y) {
        return static_cast<std::uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | 0x40);
    });
    app.Frame();
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {959, 539}, {333, 201}, {17, 538}}) {
        std::uint32_t want = ((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | 0x40;
        EXPECT_EQ(ScreenPixel(app, x, y), want) << x << "," << y;
    }
}

TEST_F(FrameViewTest, OnlyANewFrameIsDrawnAgain) {
    auto& ui = UiSystem::For(app.engine());
    frames->Show(8, 8, [](int, int) { return 0x123456u; });
    app.Frame();
    int drawn = ui.framesDrawn();
    EXPECT_EQ(view->drawnSerial(), 1u);
    app.RunFrames(5);
    EXPECT_EQ(ui.framesDrawn(), drawn);
    frames->Show(8, 8, [](int, int) { return 0x654321u; });
    app.Frame();
    EXPECT_EQ(ui.framesDrawn(), drawn + 1);
    EXPECT_EQ(ScreenPixel(app, 480, 270), 0x654321u);
}

}  // namespace
