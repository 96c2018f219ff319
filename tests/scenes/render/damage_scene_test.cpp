// The kids page repainted only where it changed must look exactly like the page drawn whole:
// after a label change, a move, a hide, a tab slide and a carousel swipe, every frame is
// compared with a full repaint of the same tree.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/ui/frame_renderer.hpp"
#include "engine/ui/ui_system.hpp"
#include "kids/kid_behavior.hpp"
#include "tests/scenes/kids/kids_fixture.hpp"

namespace ab {
namespace {

using test_support::kPage;

struct Pixels {
    const unsigned char* data;
    int w, h, stride;
    explicit Pixels(cairo_surface_t* s)
        : data(cairo_image_surface_get_data(s)),
          w(cairo_image_surface_get_width(s)),
          h(cairo_image_surface_get_height(s)),
          stride(cairo_image_surface_get_stride(s)) {}
    int at(int x, int y, int ch) const { return data[y * stride + x * 4 + ch]; }
};

struct Difference {
    int exact = 0;    // largest channel difference
    int nearby = 0;   // largest distance outside the range of the other picture's 3 x 3
                      // pixels around (a picture moved by a fraction of a pixel stays inside)
    int within2 = 0;  // the same for 5 x 5 pixels: for pictures also resampled to a new size,
                      // whose glyphs land up to a pixel off the places a direct drawing
                      // rounds them to
};

// Compares two frames; the costly measures only where pixels differ at all.
Difference Compare(const Pixels& a, const Pixels& b) {
    Difference d;
    auto range = [](const Pixels& p, int x, int y, int ch, int r, int& lo, int& hi) {
        lo = 255, hi = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                int v = p.at(std::clamp(x + dx, 0, p.w - 1), std::clamp(y + dy, 0, p.h - 1), ch);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    };
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int va = a.at(x, y, ch), vb = b.at(x, y, ch);
                int e = std::abs(va - vb);
                if (e <= 2) continue;
                d.exact = std::max(d.exact, e);
                // At the frame's edge a shifted glyph has no neighbour to match.
                if (x < 2 || y < 2 || x >= a.w - 2 || y >= a.h - 2) continue;
                int lo, hi, lo2, hi2;
                range(b, x, y, ch, 1, lo, hi);
                range(a, x, y, ch, 1, lo2, hi2);
                d.nearby = std::max({d.nearby, lo - va, va - hi, lo2 - vb, vb - hi2});
                range(b, x, y, ch, 2, lo, hi);
                range(a, x, y, ch, 2, lo2, hi2);
                d.within2 = std::max({d.within2, lo - va, va - hi, lo2 - vb, vb - hi2});
            }
    return d;
}

class DamageScene : public test_support::KidsFixture {
  protected:
    ui::UiSystem& ui() { return ui::UiSystem::For(app.engine()); }

    void SetUp() override {
        // What a window would show: the frame as handed over, before any later repaint.
        ui().presenter = [this](cairo_surface_t* f) {
            cairo_surface_flush(f);
            if (!shown_)
                shown_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                    cairo_image_surface_get_width(f),
                                                    cairo_image_surface_get_height(f));
            cairo_t* cr = cairo_create(shown_);
            cairo_set_source_surface(cr, f, 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(shown_);
        };
    }
    void TearDown() override {
        ui().presenter = nullptr;
        if (shown_) cairo_surface_destroy(shown_);
    }

    // The frame last shown against a full repaint of the tree as it is now.
    Difference Compare() {
        if (!shown_) return {999, 999, 999};
        cairo_surface_t* ref = ui().RenderReference();
        Difference d = ab::Compare(Pixels(shown_), Pixels(ref));
        cairo_surface_destroy(ref);
        return d;
    }
    cairo_surface_t* shown_ = nullptr;

    // Runs frames until `done`, comparing each frame with a full repaint as it is drawn.
    void CompareEveryFrameUntil(const std::function<bool()>& done, const char* what,
                                int& composed) {
        for (int i = 0; i < 120 && !done(); ++i) {
            app.Frame();
            composed += ui().renderer().stats().layersComposed;
            Difference d = Compare();
            ASSERT_LE(d.nearby, 12) << what << ", frame " << i;
        }
        ASSERT_TRUE(done()) << what;
    }

    // A few frames at rest: the screen ends exactly like a full repaint.
    void ExpectExactAtRest(const char* what) {
        app.RunFor(0.1);
        EXPECT_LE(Compare().exact, 2) << what;
    }

    KidBehavior* CenterCard() {
        engine::GameObject* g = page.carousel ? page.carousel->GetCurrentObject() : nullptr;
        if (!g && page.carousel && !page.carousel->videoPanels().empty())
            if (auto* rt = page.carousel->videoPanels()[1].get()) g = &rt->gameObject();
        return g ? g->GetComponent<KidBehavior>() : nullptr;
    }
};

TEST_F(DamageScene, OneLabelChangeRepaintsOnlyItsRectangle) {
    Start();
    KidBehavior* card = CenterCard();
    ASSERT_NE(card, nullptr);
    ui::Text* name = card->view().kidText.get();
    ASSERT_NE(name, nullptr);
    app.RunFor(0.5);
    const int drawn = ui().framesDrawn();

    name->SetText("Zeynep");
    app.Frame();
    ASSERT_EQ(ui().framesDrawn(), drawn + 1);
    // Where the label may paint, in device pixels (y down), as the renderer sees it.
    ui::RectTransform* rt = name->rectTransform();
    ui::Affine m = ui::UiSystem::ScreenFromWorld() * rt->localToWorld();
    ui::Rect b = name->DrawBounds(rt->rect());
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (ui::Vec2 p : {ui::Vec2{b.xMin(), b.yMin()}, ui::Vec2{b.xMax(), b.yMax()}}) {
        ui::Vec2 q = m.Apply(p);
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y),
        y1 = std::max(y1, q.y);
    }
    ASSERT_FALSE(ui().damage().empty());
    for (const ui::PixelRect& d : ui().damage()) {
        EXPECT_GE(d.x, std::floor(x0) - 1);
        EXPECT_GE(d.y, std::floor(y0) - 1);
        EXPECT_LE(d.x + d.w, std::ceil(x1) + 1);
        EXPECT_LE(d.y + d.h, std::ceil(y1) + 1);
    }
    EXPECT_LE(Compare().exact, 2) << "change";
}

TEST_F(DamageScene, MoveAndHideEqualAFullRepaint) {
    Start();
    engine::GameObject* info = Obj(test_support::kActions + "/InfoButton");
    ASSERT_NE(info, nullptr);
    ui::RectTransform* rt = ui::RectOf(info);
    rt->SetAnchoredPosition(rt->anchoredPosition() + ui::Vec2{37.5f, -21.25f});
    app.Frame();
    EXPECT_LE(Compare().exact, 2) << "move";

    info->SetActive(false);
    app.Frame();
    EXPECT_LE(Compare().exact, 2) << "hide";
    info->SetActive(true);
    app.Frame();
    EXPECT_LE(Compare().exact, 2) << "show";
}

TEST_F(DamageScene, TabSlideComposesPagePicturesAndEndsExact) {
    Start();
    int composed = 0;
    nav()->SwitchToCanvas(0);
    CompareEveryFrameUntil([&] { return !nav()->isAnimating(); }, "slide to the dashboard",
                           composed);
    EXPECT_GT(composed, 0) << "the sliding pages were composed from their pictures";
    ExpectExactAtRest("after the slide");
    nav()->SwitchToCanvas(1);
    CompareEveryFrameUntil([&] { return !nav()->isAnimating(); }, "slide back", composed);
    ExpectExactAtRest("after sliding back");

    // The kids page rests in view with the same content: it keeps its picture for the next
    // slide. The dashboard (out of view, and its tutorial hint moving) keeps none.
    auto holds = [&](const char* p) {
        engine::GameObject* g = Obj(p);
        return g && g->GetComponent<ui::CachedLayer>()->holdsPicture();
    };
    EXPECT_TRUE(holds("MainMenu/MainPanel/Pages/KidsPanel"));
    EXPECT_FALSE(holds("MainMenu/MainPanel/Pages/DashPanel"));
    int cached = 0, patched = 0;
    auto count = app.engine().AddPhaseHook(engine::Phase::EndOfFrame, [&] {
        cached += ui().renderer().stats().layersCached;
        patched += ui().renderer().stats().picturePatches;
    });
    nav()->SwitchToCanvas(0);
    CompareEveryFrameUntil([&] { return !nav()->isAnimating(); }, "slide out again", composed);
    count.Reset();
    // The kids page slides out from the picture it kept; the dashboard coming in (its hint
    // moving) gets one picture, brought up to date where the hint moved.
    EXPECT_EQ(cached, 1);
    EXPECT_GT(patched, 0);
    ExpectExactAtRest("after sliding out again");
}

TEST_F(DamageScene, CarouselSwipeStaysCloseToAFullRepaintAndEndsExact) {
    Start();
    KidBehavior* card = CenterCard();
    ASSERT_NE(card, nullptr);
    auto center = app.driver().ScreenCenter(&card->gameObject());
    ASSERT_TRUE(center.has_value());
    ui::Vec2 from = ui::UiDriver::ScreenToCanvas(*center);
    int composed = 0, frames = 0;
    auto hook = app.engine().AddPhaseHook(engine::Phase::EndOfFrame, [&] {
        composed += ui().renderer().stats().layersComposed;
        ++frames;
        // Cards change size while they move: their pictures are resampled, not redrawn, and
        // resampled glyph edges differ by up to a quarter of the text's contrast; a card out
        // of place or left stale differs by nearly all of it (about 200).
        Difference d = Compare();
        EXPECT_LE(d.within2, 64) << "swipe frame " << frames;
    });
    app.driver().Swipe(from, from + ui::Vec2{-450, 0}, 0.3);
    app.RunFor(0.5);
    hook.Reset();
    EXPECT_GT(composed, 0) << "the moving cards were composed from their pictures";
    ExpectExactAtRest("after the swipe");
}

}  // namespace
}  // namespace ab
