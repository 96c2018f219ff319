// Partial repaints: what a change damages, and that the frame then equals a full repaint.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "engine/core/game_object.hpp"
#include "engine/ui/frame_renderer.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"
#include "tests/support/frame_diff.hpp"

namespace ab::ui {
namespace {

using engine::GameObject;
using test_support::MaxDiff;

// Device pixels (y down) a rectangle of `rt` covers, as the renderer's damage would.
PixelRect Covered(RectTransform* rt, float grow = 0) {
    Affine m = UiSystem::ScreenFromWorld() * rt->localToWorld();
    Rect r = rt->rect();
    Vec2 a = m.Apply({r.xMin() - grow, r.yMin() - grow});
    Vec2 b = m.Apply({r.xMax() + grow, r.yMax() + grow});
    int x0 = static_cast<int>(std::floor(std::min(a.x, b.x))) - 1;
    int y0 = static_cast<int>(std::floor(std::min(a.y, b.y))) - 1;
    int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x))) + 1;
    int y1 = static_cast<int>(std::ceil(std::max(a.y, b.y))) + 1;
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Inside(const PixelRect& in, const PixelRect& out) {
    return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w &&
           in.y + in.h <= out.y + out.h;
}

class DamageTest : public ::testing::Test {
  protected:
    DamageTest() {
        auto place = [](engine::Component* c, Vec2 pos, Vec2 size) {
            RectOf(&c->gameObject())->Place({0, 1}, {0, 1}, pos, size);
        };
        card = MakePanel(root, "Card", palette::kCard, 24, 16);
        place(card, {100, -200}, {500, 300});
        layer = card->gameObject().AddComponent<CachedLayer>();
        label = MakeText(&card->gameObject(), "Label", "Merhaba", 48);
        RectOf(&label->gameObject())->Stretch(20, 20, 20, 20);
        other = MakePanel(root, "Other", palette::kBrand, 12);
        place(other, {450, -350}, {300, 200});
        blocker = MakePanel(root, "Blocker", Color{0, 0, 0, 0});
        blocker->gameObject().SetActive(false);
        viewport = MakePanel(root, "Viewport", palette::kLine, 20);
        place(viewport, {100, -900}, {600, 300});
        viewport->gameObject().AddComponent<Mask>();
        item = MakePanel(&viewport->gameObject(), "Item", palette::kDanger, 10);
        RectOf(&item->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200});
        ui.presenter = [this](cairo_surface_t*) { ++presented; };
        app.Frame();
    }

    // The kept frame after one more frame, against a full repaint of the same tree.
    int FrameThenDiff() {
        app.Frame();
        cairo_surface_t* ref = ui.RenderReference();
        int d = MaxDiff(ui.Frame(), ref);
        cairo_surface_destroy(ref);
        return d;
    }
    const FrameRenderer::Stats& stats() { return ui.renderer().stats(); }

    UiTestApp app;
    UiSystem& ui = UiSystem::For(app.engine());
    GameObject* root = MakeCanvas(app.engine(), "Root", Color::White());
    Image *card, *other, *blocker, *viewport, *item;
    CachedLayer* layer;
    Text* label;
    int presented = 0;
};

TEST_F(DamageTest, ChangesDamageOnlyWhatTheyTouch) {
    struct Case {
        const char* what;
        std::function<void()> apply;
        std::function<PixelRect()> within;  // every damaged rectangle lies inside
    } cases[] = {
        {"label colour", [&] { label->SetColor(palette::kDanger); },
         [&] { return Covered(label->rectTransform(), 48 * 0.3f + 2); }},
        {"item moved inside its mask",
         [&] {
             RectOf(&item->gameObject())->SetAnchoredPosition({250, 0});
         },
         [&] { return Covered(viewport->rectTransform()); }},
        {"overlapping panel lowered", [&] { other->gameObject().SetAsFirstSibling(); },
         [&] {  // the panels that swapped places (the card with its shadow)
             PixelRect a = Covered(card->rectTransform(), 16 + 8),
                       b = Covered(other->rectTransform());
             int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
             return PixelRect{x0, y0, std::max(a.x + a.w, b.x + b.w) - x0,
                              std::max(a.y + a.h, b.y + b.h) - y0};
         }},
        {"panel hidden", [&] { other->gameObject().SetActive(false); },
         [&] { return Covered(other->rectTransform()); }},
    };
    for (auto& c : cases) {
        c.apply();
        EXPECT_LE(FrameThenDiff(), 2) << c.what;
        ASSERT_FALSE(ui.damage().empty()) << c.what;
        for (const PixelRect& d : ui.damage()) EXPECT_TRUE(Inside(d, c.within())) << c.what;
    }
    // An invisible raycast target paints nothing: showing it repaints nothing either.
    const int before = presented;
    blocker->gameObject().SetActive(true);
    app.Frame();
    EXPECT_EQ(presented, before);
}

TEST_F(DamageTest, MovingLayerIsComposedFromItsPictureAndDrawnExactlyAtRest) {
    RectTransform* rt = card->rectTransform();
    Image* badge = MakePanel(&card->gameObject(), "Badge", palette::kBrand, 8);
    RectOf(&badge->gameObject())->Place({0, 1}, {0, 1}, {20, -20}, {40, 40});
    app.Frame();
    // Two canvas units are one device pixel here: whole-pixel moves compose exactly.
    for (int step = 1; step <= 3; ++step) {
        rt->SetAnchoredPosition({100.0f + 8 * step, -200});
        EXPECT_LE(FrameThenDiff(), 2) << "step " << step;
        EXPECT_EQ(stats().layersComposed, 1) << "step " << step;
    }
    EXPECT_EQ(stats().layersCached, 0) << "the picture drawn on the first move is reused";
    EXPECT_LE(stats().graphicsDrawn, 2) << "only what overlaps the card is drawn directly";
    EXPECT_TRUE(layer->holdsPicture());

    // Half a pixel: the layer keeps to whole device pixels, so its picture shows it exactly as
    // a direct drawing would, and nothing is left to draw again at rest.
    rt->SetAnchoredPosition({125, -200});
    EXPECT_LE(FrameThenDiff(), 2) << "half a pixel";
    EXPECT_EQ(stats().layersComposed, 1);
    EXPECT_FALSE(ui.renderer().needsFollowUp());
    const int shown = presented;
    app.Frame();
    EXPECT_EQ(presented, shown) << "at rest: nothing to draw";
    EXPECT_TRUE(layer->holdsPicture()) << "kept at rest, with the same content, for its next move";
    // Something changing over it at rest: the layer is drawn exactly, not from its picture.
    other->SetColor(palette::kDanger);
    EXPECT_LE(FrameThenDiff(), 2);
    EXPECT_GT(stats().graphicsDrawn, 0);
    EXPECT_EQ(stats().layersComposed, 0);

    // The next move starts from the kept picture: nothing is drawn into it again.
    rt->SetAnchoredPosition({140, -200});
    EXPECT_LE(FrameThenDiff(), 2);
    EXPECT_EQ(stats().layersComposed, 1);
    EXPECT_EQ(stats().layersCached, 0);
    EXPECT_EQ(stats().pictureStrips, 0);

    // A small part changing while it moves: composed from its picture, brought up to date
    // where the badge changed; never shown stale.
    rt->SetAnchoredPosition({160, -200});
    badge->SetColor(palette::kDanger);
    EXPECT_LE(FrameThenDiff(), 2);
    EXPECT_EQ(stats().layersComposed, 1);
    EXPECT_EQ(stats().picturePatches, 1);
    // Most of it changing while it moves (its label): drawn directly.
    rt->SetAnchoredPosition({170, -200});
    label->SetText("Güle güle");
    EXPECT_LE(FrameThenDiff(), 2);
    EXPECT_EQ(stats().layersComposed, 0);
    EXPECT_EQ(stats().picturePatches, 0);

    // A full repaint on request, the fallback, gives the same frame.
    ui.fullRepaint = true;
    rt->SetAnchoredPosition({180, -200});
    EXPECT_LE(FrameThenDiff(), 2);
    EXPECT_EQ(ui.damage().size(), 1u);
    EXPECT_EQ(ui.damage()[0], (PixelRect{0, 0, 540, 960}));
}

// A layer sliding in from beyond the screen's edge: the frame it starts to move in draws only
// the part in view into its picture, each later frame only the strip that came into view,
// and once it is all in view nothing more is drawn into the picture.
TEST_F(DamageTest, LayerSlidingInIsDrawnIntoItsPictureAsItComesIntoView) {
    struct Counted : Image {
        int draws = 0;
        void Draw(DrawContext& ctx, const Rect& r) override {
            ++draws;
            Image::Draw(ctx, r);
        }
    };
    RectTransform* rt = card->rectTransform();
    Counted* columns[4];
    for (int i = 0; i < 4; ++i) {
        GameObject* g = card->gameObject().AddChild("Column");
        columns[i] = g->AddComponent<Counted>();
        columns[i]->SetColor(palette::kBrand);
        RectOf(g)->Place({0, 1}, {0, 1}, {20.0f + 120 * static_cast<float>(i), -200}, {100, 60});
    }
    // 1080 canvas units across: 80 units (the first column's left part) are in view. Shown
    // out there, it is drawn directly and holds no picture.
    card->gameObject().SetActive(false);
    app.Frame();
    rt->SetAnchoredPosition({1000, -200});
    card->gameObject().SetActive(true);
    app.Frame();
    app.Frame();
    ASSERT_FALSE(layer->holdsPicture());

    // The reference repaint draws every column too: count the frame's own draws first.
    auto diffNow = [&] {
        cairo_surface_t* ref = ui.RenderReference();
        int d = MaxDiff(ui.Frame(), ref);
        cairo_surface_destroy(ref);
        return d;
    };
    int strips = 0;
    for (int step = 1; step <= 5; ++step) {  // the last one brings its right edge into view
        rt->SetAnchoredPosition({1000.0f - 100 * static_cast<float>(step), -200});
        int before[4];
        for (int i = 0; i < 4; ++i) before[i] = columns[i]->draws;
        app.Frame();
        EXPECT_EQ(stats().layersComposed, 1) << "step " << step;
        EXPECT_EQ(stats().pictureStrips, 1) << "step " << step << ": a new strip came into view";
        strips += stats().pictureStrips;
        if (step == 1) {
            EXPECT_EQ(stats().layersCached, 1);
            EXPECT_EQ(columns[0]->draws - before[0], 1) << "in view";
            for (int i = 2; i < 4; ++i)
                EXPECT_EQ(columns[i]->draws - before[i], 0) << "column " << i << " is out of view";
        }
        EXPECT_LE(diffNow(), 2) << "step " << step;
    }
    // All in view (x 500..1000 of 1080): further moves only compose.
    for (float x : {400.0f, 300.0f}) {
        rt->SetAnchoredPosition({x, -200});
        EXPECT_LE(FrameThenDiff(), 2) << x;
        EXPECT_EQ(stats().pictureStrips, 0) << x;
        EXPECT_EQ(stats().layersComposed, 1) << x;
    }
    EXPECT_EQ(strips, 5);

    // The same content coming back into view after a change is drawn anew, not from the
    // picture of the old content.
    columns[3]->SetColor(palette::kDanger);
    rt->SetAnchoredPosition({280, -200});
    EXPECT_LE(FrameThenDiff(), 2);
    rt->SetAnchoredPosition({260, -200});
    EXPECT_LE(FrameThenDiff(), 2);
}

// Frames drawn into surfaces someone else owns (a window's pixels): a surface handed over
// anew is repainted whole, and partial repaints into it stay exact.
TEST_F(DamageTest, FramesDrawnIntoAGivenSurface) {
    cairo_surface_t* given[2] = {cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 540, 960),
                                 cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 540, 960)};
    int use = 0;
    ui.target = [&](int w, int h) { return w == 540 && h == 960 ? given[use] : nullptr; };
    const PixelRect whole{0, 0, 540, 960};
    const Color colours[] = {palette::kDanger, palette::kLine, palette::kDanger, palette::kLine};
    for (int step = 0; step < 4; ++step) {
        if (step == 2) use = 1;              // e.g. the window was resized and freed its old pixels
        if (step == 3) ui.target = nullptr;  // back to a surface of its own
        label->SetColor(colours[step]);
        EXPECT_LE(FrameThenDiff(), 2) << step;
        ASSERT_FALSE(ui.damage().empty()) << step;
        if (step == 1) {
            EXPECT_EQ(ui.Frame(), given[0]);
            for (const PixelRect& d : ui.damage())
                EXPECT_TRUE(Inside(d, Covered(label->rectTransform(), 48 * 0.3f + 2)));
        } else {
            EXPECT_EQ(ui.damage().front(), whole) << step;
            if (step < 3) {
                EXPECT_EQ(ui.Frame(), given[use]) << step;
            } else {
                EXPECT_TRUE(ui.Frame() != given[0] && ui.Frame() != given[1]);
            }
        }
    }
    for (cairo_surface_t* s : given) cairo_surface_destroy(s);
}

}  // namespace
}  // namespace ab::ui
