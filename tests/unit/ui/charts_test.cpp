// The figure drawables: dial bands and ticks, the arrow turned about its hub, the plot grid,
// and the polyline's markers and area. Checked on the rendered pixels.
#include "engine/ui/charts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/game_object.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"

namespace ab::ui {
namespace {

using engine::GameObject;

class ChartsTest : public ::testing::Test {
  protected:
    UiTestApp app;  // 540 x 960 pixels: half a canvas unit per pixel
    GameObject* root = MakeCanvas(app.engine(), "Root", Color::White());
    // One file per test process: CTest runs the cases of this file at the same time.
    std::string file = ::testing::TempDir() + "/charts-" + std::to_string(::getpid()) + ".png";
    int w = 0, h = 0;
    std::string px;

    // An object whose lower-left corner is at canvas (x, y) from the screen's lower-left.
    GameObject* At(const std::string& name, Vec2 pos, Vec2 size) {
        GameObject* go = MakeObject(root, name);
        RectOf(go)->Place({0, 0}, {0, 0}, pos, size);
        return go;
    }
    void Render() {
        app.Frame();
        ASSERT_TRUE(app.SavePng(file));
        Picture p = Picture::FromFile(file);
        ASSERT_TRUE(p);
        p.ReadRgba(w, h, px);
    }
    // The pixel at canvas point (x, y) counted from the lower-left corner.
    Color Pixel(float x, float y) const {
        int ix = static_cast<int>(x / 2), iy = h - 1 - static_cast<int>(y / 2);
        auto* p = reinterpret_cast<const unsigned char*>(px.data()) +
                  (static_cast<std::size_t>(iy) * w + ix) * 4;
        return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, 1};
    }
    static bool Near(Color a, Color b) {
        return std::abs(a.r - b.r) < 0.05f && std::abs(a.g - b.g) < 0.05f &&
               std::abs(a.b - b.b) < 0.05f;
    }
};

// Point at distance `radius` from `center` in the direction of an arrow turned by `degrees`.
Vec2 Along(Vec2 center, float radius, float degrees) {
    float a = degrees * std::numbers::pi_v<float> / 180;
    return {center.x - radius * std::sin(a), center.y + radius * std::cos(a)};
}

TEST_F(ChartsTest, GaugeBandsRunFromLeftToRightAndTheArrowTurnsAboutItsHub) {
    const Color left = Color::Rgb(0xD04040), right = Color::Rgb(0x40A040);
    GameObject* dial = At("Dial", {140, 900}, {800, 460});
    auto* gauge = dial->AddComponent<Gauge>();
    gauge->bands = {left, Color::Rgb(0xE0C040), right};
    gauge->ticks = 0;
    GameObject* arrowGo = MakeObject(dial, "Arrow");
    auto* arrowRt = RectOf(arrowGo);
    Vec2 arrowSize{60, 300};
    arrowRt->SetPivot(GaugeArrow::HubPivot(arrowSize));
    arrowRt->SetSizeDelta(arrowSize);
    arrowRt->SetAnchors(gauge->CenterAnchor(), gauge->CenterAnchor());
    arrowRt->SetAnchoredPosition({0, 0});
    auto* arrow = arrowGo->AddComponent<GaugeArrow>();
    arrow->SetColor(Color::Black());
    arrowRt->SetLocalRotation(Quat::RotationZ(-60));
    Render();

    Vec2 c{140 + 400, 900 + gauge->centerInset};
    float mid = gauge->Radius({800, 460}) - gauge->bandWidth / 2;
    EXPECT_TRUE(Near(Pixel(Along(c, mid, 70).x, Along(c, mid, 70).y), left));
    EXPECT_TRUE(Near(Pixel(Along(c, mid, -70).x, Along(c, mid, -70).y), right));
    // Beyond the ends of the sweep and inside the arc the page shows.
    EXPECT_TRUE(Near(Pixel(Along(c, mid, 100).x, Along(c, mid, 100).y), Color::White()));
    EXPECT_TRUE(Near(Pixel(Along(c, mid, -100).x, Along(c, mid, -100).y), Color::White()));
    // The arrow points along -60 degrees (to the upper right), not straight up.
    Vec2 onArrow = Along(c, 200, -60), upright = Along(c, 200, 0);
    EXPECT_TRUE(Near(Pixel(onArrow.x, onArrow.y), Color::Black()));
    EXPECT_TRUE(Near(Pixel(upright.x, upright.y), Color::White()));
    EXPECT_TRUE(Near(Pixel(c.x, c.y), Color::White())) << "the hub's dot";
    EXPECT_TRUE(Near(Pixel(c.x + 26, c.y), Color::Black())) << "the hub's ring";

    arrowRt->SetLocalRotation(Quat::RotationZ(86));
    Render();
    Vec2 lowLeft = Along(c, 200, 86);
    EXPECT_TRUE(Near(Pixel(lowLeft.x, lowLeft.y), Color::Black())) << "the redraw follows";
    EXPECT_TRUE(Near(Pixel(onArrow.x, onArrow.y), Color::White()));
}

TEST_F(ChartsTest, GridAxesAndPolylineMarkersAndArea) {
    GameObject* plot = At("Plot", {100, 200}, {800, 400});
    auto* grid = plot->AddComponent<ChartGrid>();
    grid->SetColor(Color::Rgb(0xA0A0A0));
    grid->axisColor = Color::Black();
    grid->rows = 4;
    grid->lineWidth = 8;  // a few pixels, so that sampling does not meet antialiased edges
    grid->axisWidth = 8;
    GameObject* lineGo = MakeObject(plot, "Line");
    auto* line = lineGo->AddComponent<Polyline>();
    line->SetColor(Color::Rgb(0x2040D0));
    line->markerRadius = 14;
    line->areaColor = Color::Rgb(0xC0D0F0);
    line->SetPositions({{0, 100, 0}, {800, 100, 0}});
    Render();

    EXPECT_TRUE(Near(Pixel(400, 200 + 300), Color::Rgb(0xA0A0A0))) << "grid row at 3/4";
    EXPECT_TRUE(Near(Pixel(100, 450), Color::Black())) << "left axis";
    EXPECT_TRUE(Near(Pixel(400, 200 + 100), Color::Rgb(0x2040D0))) << "the line";
    EXPECT_TRUE(Near(Pixel(400, 200 + 50), Color::Rgb(0xC0D0F0))) << "area below the line";
    EXPECT_TRUE(Near(Pixel(400, 200 + 150), Color::White())) << "nothing above it";
    EXPECT_TRUE(Near(Pixel(800 + 100, 200 + 100), Color::White())) << "marker's white inside";

    // One point shows as its marker alone; without markers it shows nothing.
    line->SetPositions({{300, 200, 0}});
    Render();
    EXPECT_TRUE(Near(Pixel(400, 300), Color::Rgb(0xA0A0A0))) << "the line is gone";
    EXPECT_TRUE(Near(Pixel(450, 200), Color::Black())) << "bottom axis, without the area";
    EXPECT_TRUE(Near(Pixel(100 + 300 + 12, 200 + 200), Color::Rgb(0x2040D0))) << "marker ring";
    line->markerRadius = 0;
    line->SetDirty();
    Render();
    EXPECT_TRUE(Near(Pixel(100 + 300 + 12, 200 + 200), Color::Rgb(0xA0A0A0)));
}

}  // namespace
}  // namespace ab::ui
