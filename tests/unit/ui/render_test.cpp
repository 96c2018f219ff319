/*
 * Renders small canvases to PNG files, reads them back and judges the pixels; it also checks how
 * often frames are redrawn and how pictures are decoded. The text test compares against a page
 * that Reference() draws by calling Pango and cairo directly, so both sides must agree on scale,
 * position and font. Tests that need pixels call app.Frame(), SavePng() and ReadPng() in that
 * order and then sample in window coordinates, where one pixel is two canvas units. Row 0 is the
 * top of the picture, while canvas y grows upwards.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"

namespace ab::ui {
namespace {

using engine::GameObject;

// Pixels are tightly packed rows of four bytes, red first and alpha last. at() does no range
// check, so x and y must lie inside w and h.
struct Rgba {
    int w = 0, h = 0;
    std::string px;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(px.data()) +
               (static_cast<std::size_t>(y) * w + x) * 4;
    }
};

// A file that cannot be loaded records a failure but still returns, leaving w and h at 0, which
// MeanDiff() answers with a huge difference.
Rgba ReadPng(const std::string& file) {
    Rgba r;
    Picture p = Picture::FromFile(file);
    EXPECT_TRUE(p) << file;
    if (p) p.ReadRgba(r.w, r.h, r.px);
    return r;
}

// Mean absolute difference of the grey levels of two pictures of the same size.
double MeanDiff(const Rgba& a, const Rgba& b) {
    // The largest real mean is 255, so 1e9 fails any upper limit. Equal sizes also keep the loops
    // inside both buffers.
    if (a.w != b.w || a.h != b.h || a.w == 0) return 1e9;
    double sum = 0;
    // Only the green byte is read. Black text on white with grey antialiasing has equal channels,
    // so one of them stands for the grey level.
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) sum += std::abs(int(a.at(x, y)[1]) - int(b.at(x, y)[1]));
    return sum / (a.w * a.h);
}

int DarkPixels(const Rgba& a) {
    // Counting below mid-grey leaves out the faint rims of antialiased glyphs.
    int n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) n += a.at(x, y)[1] < 128;
    return n;
}

// The same words drawn straight with Pango, without the toolkit: white page, black text of
// 60 canvas units at canvas (100, 1920 - 200) from the top-left, at half scale.
Rgba Reference(const char* text, const std::string& file) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 540, 960);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Turns canvas units into pixels: 1080 x 1920 fills the 540 x 960 surface, and the point (100,
    // 200) lands on pixel (50, 100).
    cairo_scale(cr, 0.5, 0.5);
    cairo_move_to(cr, 100, 200);
    PangoLayout* l = pango_cairo_create_layout(cr);
    PangoContext* ctx = pango_layout_get_context(l);
    pango_cairo_context_set_resolution(ctx, 72);
    // Outline-exact glyphs so the layout does not depend on the scale.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
    // The context was changed after the layout was created, so the layout must be told to drop
    // whatever it worked out with the old settings.
    pango_layout_context_changed(l);
    PangoFontDescription* fd = pango_font_description_from_string("DejaVu Sans 60px");
    // An absolute size is given in Pango units, 1024 to one canvas unit, and does not depend on
    // the resolution set above.
    pango_font_description_set_absolute_size(fd, 60 * PANGO_SCALE);
    pango_layout_set_font_description(l, fd);
    pango_font_description_free(fd);
    pango_layout_set_text(l, text, -1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    pango_cairo_show_layout(cr, l);
    g_object_unref(l);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
    return ReadPng(file);
}

// The white root gives the page the same background that Reference() paints. `app` has to come
// first, because `root` and `ui` are initialised from its engine.
class RenderTest : public ::testing::Test {
  protected:
    UiTestApp app;
    GameObject* root = MakeCanvas(app.engine(), "Root", Color::White());
    std::string dir = ::testing::TempDir();
    UiSystem& ui = UiSystem::For(app.engine());
};

TEST_F(RenderTest, HeadlessPngShowsTheTextLikeAReferenceRendering) {
    auto* t =
        MakeText(root, "Hello", "Merhaba Dünya, İğüşöç", 60, Color::Black(), TextAnchor::UpperLeft);
    RectOf(&t->gameObject())->Place({0, 1}, {0, 1}, {100, -200}, {900, 100});
    app.Frame();
    ASSERT_TRUE(app.SavePng(dir + "/ui_text.png"));
    Rgba shot = ReadPng(dir + "/ui_text.png");
    ASSERT_EQ(shot.w, 540);
    ASSERT_EQ(shot.h, 960);
    Rgba same = Reference("Merhaba Dünya, İğüşöç", dir + "/ref_same.png");
    Rgba other = Reference("Merhaba Dünyb, İğüşöç", dir + "/ref_other.png");
    // Two blank pages would also differ by 0, so make sure there is ink before comparing.
    EXPECT_GT(DarkPixels(shot), 400) << "text was drawn";
    double d = MeanDiff(shot, same);
    // Over the whole page a one-letter change moves the mean by about 0.09 grey levels;
    // the toolkit's rendering must stay well inside that.
    EXPECT_LT(d, 0.02) << "matches the reference within tolerance";
    EXPECT_GT(MeanDiff(shot, other), 0.05) << "a one-letter change is noticed";
}

TEST_F(RenderTest, UnchangedFramesAreNotRedrawn) {
    auto* t = MakeText(root, "Label", "bir", 40);
    auto* panel = MakePanel(root, "Panel", palette::kBrand, 20);
    app.Frame();
    int drawn = ui.framesDrawn();
    app.RunFor(0.5);
    EXPECT_EQ(ui.framesDrawn(), drawn) << "nothing changed";
    // The changes run in this order on the same two widgets. The label starts as the first
    // sibling, so moving it last really alters the order, and the panel is hidden only at the end.
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"text", [&] { t->SetText("iki"); }},
        {"colour", [&] { panel->SetColor(palette::kDanger); }},
        {"position",
         [&] {
             RectOf(&panel->gameObject())->SetAnchoredPosition({10, 0});
         }},
        {"order", [&] { t->gameObject().SetAsLastSibling(); }},
        {"active", [&] { panel->gameObject().SetActive(false); }},
    };
    for (auto& c : changes) {
        int before = ui.framesDrawn();
        c.apply();
        app.Frame();
        // One change costs exactly one redraw: the first frame shows it, and the second must find
        // nothing left to do.
        EXPECT_EQ(ui.framesDrawn(), before + 1) << c.what;
        app.Frame();
        EXPECT_EQ(ui.framesDrawn(), before + 1) << c.what << " (then at rest)";
    }
    // A redraw caused by something else keeps the labels' cached layouts.
    int layouts = TextLayout::Rebuilds();
    RectOf(&panel->gameObject())->SetAnchoredPosition({20, 0});
    app.Frame();
    EXPECT_EQ(TextLayout::Rebuilds(), layouts);
    // Setting the same value again is not a change.
    int before = ui.framesDrawn();
    // Both values were already set by the text and colour changes above, so neither call may
    // trigger a redraw.
    t->SetText("iki");
    panel->SetColor(palette::kDanger);
    app.Frame();
    EXPECT_EQ(ui.framesDrawn(), before);
}

TEST_F(RenderTest, AlphaBlendsAndTintsCorrectly) {
    root->GetComponent<Image>()->SetColor(Color::Black());
    auto* half = MakePanel(root, "Half", Color{1, 1, 1, 0.5f});
    RectOf(&half->gameObject())->Place({0, 1}, {0, 1}, {0, 0}, {200, 200});
    // A white picture tinted red.
    std::vector<std::uint8_t> white(16 * 16 * 4, 255);
    auto* icon = MakeImage(root, "Icon", Picture::FromRgba(16, 16, white), {200, 200});
    RectOf(&icon->gameObject())->Place({1, 1}, {1, 1}, {0, 0}, {200, 200});
    icon->SetColor(Color{1, 0, 0, 1});
    // A group at 50 % fades its subtree.
    GameObject* g = MakeObject(root, "Group");
    g->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    auto* green = MakePanel(g, "Green", Color{0, 1, 0, 1});
    RectOf(&green->gameObject())->Place({0, 0}, {0, 0}, {0, 0}, {200, 200});
    app.Frame();
    ASSERT_TRUE(app.SavePng(dir + "/ui_alpha.png"));
    Rgba s = ReadPng(dir + "/ui_alpha.png");
    const unsigned char* a = s.at(20, 20);
    // White at half opacity over black gives 255 * 0.5 = 127.5. The box of 200 units covers 100
    // pixels, so (20, 20) lies well inside it.
    EXPECT_NEAR(a[0], 128, 2);
    EXPECT_EQ(a[3], 255) << "frames are opaque";
    const unsigned char* r = s.at(520, 20);
    // The tint multiplies the channels, so white times red keeps the red and clears the green.
    EXPECT_GT(r[0], 250);
    EXPECT_LT(r[1], 5);
    // This box sits at the bottom-left and covers rows 860 to 959. Opaque green faded to half by
    // its group over black gives about 128.
    const unsigned char* gr = s.at(20, 940);
    EXPECT_NEAR(gr[1], 128, 2);
    EXPECT_LT(gr[0], 3);
}

TEST_F(RenderTest, TextureRectangleSelectsAndMirrors) {
    // Upper half: left red, right green; lower half blue.
    std::vector<std::uint8_t> px(16 * 16 * 4, 255);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = &px[static_cast<std::size_t>(y * 16 + x) * 4];
            p[0] = y < 8 && x < 8 ? 255 : 0;
            p[1] = y < 8 && x >= 8 ? 255 : 0;
            p[2] = y >= 8 ? 255 : 0;
        }
    Picture pic = Picture::FromRgba(16, 16, px);
    struct Case {
        // The rectangle's origin is the picture's lower-left, and a negative size walks backwards.
        // The box is 200 pixels wide, so the sample at (40, 40) is 0.2 from the left and 0.8 from
        // the bottom. The unmirrored case reads (0.2, 0.8), red; a width of -1 from x = 1 reads
        // (0.8, 0.8), green; a height of -1 from y = 1 reads (0.2, 0.2), blue; the last case reads
        // (0.6, 0.9), green.
        Rect uv;
        int r, g, b;  // colour at the upper-left of the box
    } cases[] = {
        {{0, 0, 1, 1}, 255, 0, 0},
        {{1, 0, -1, 1}, 0, 255, 0},  // mirrored left to right
        {{0, 1, 1, -1}, 0, 0, 255},  // mirrored top to bottom
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0, 255, 0},
    };
    GameObject* go = root->AddChild("Raw");
    RectOf(go)->Place({0, 1}, {0, 1}, {0, 0}, {400, 400});
    auto* raw = go->AddComponent<RawImage>();
    raw->SetTexture(pic);
    for (const auto& c : cases) {
        raw->SetUvRect(c.uv);
        app.Frame();
        ASSERT_TRUE(app.SavePng(dir + "/ui_uv.png"));
        Rgba s = ReadPng(dir + "/ui_uv.png");
        const unsigned char* p = s.at(40, 40);
        EXPECT_NEAR(p[0], c.r, 30) << c.uv.x << "," << c.uv.width << "," << c.uv.height;
        EXPECT_NEAR(p[1], c.g, 30) << c.uv.x << "," << c.uv.width << "," << c.uv.height;
        EXPECT_NEAR(p[2], c.b, 30) << c.uv.x << "," << c.uv.width << "," << c.uv.height;
    }
}

TEST(Pictures, DecodePngJpegAndSvgAndRefuseGarbage) {
    // A 4 x 2 picture with a half-transparent pixel, through PNG and back.
    std::vector<std::uint8_t> px = {255, 0,   0,  255, 0,   255, 0,   255, 0,   0,  255,
                                    255, 10,  20, 30,  128, 255, 255, 255, 255, 0,  0,
                                    0,   255, 1,  2,   3,   255, 200, 100, 50,  255};
    Picture p = Picture::FromRgba(4, 2, px);
    int w, h;
    std::string back;
    ASSERT_TRUE(p.ReadRgba(w, h, back));
    // SDL does not copy the pixels, so `back` must stay alive and unchanged until the surface is
    // freed. ABGR8888 names the packed value; on a little-endian machine its bytes lie in memory
    // as red, green, blue, alpha.
    SDL_Surface* surf =
        SDL_CreateRGBSurfaceWithFormatFrom(back.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surf, nullptr);
    std::string dir = ::testing::TempDir();
    ASSERT_EQ(IMG_SavePNG(surf, (dir + "/p.png").c_str()), 0);
    ASSERT_EQ(IMG_SaveJPG(surf, (dir + "/p.jpg").c_str(), 95), 0);
    SDL_FreeSurface(surf);
    Picture png = Picture::FromFile(dir + "/p.png");
    ASSERT_TRUE(png);
    std::string again;
    ASSERT_TRUE(png.ReadRgba(w, h, again));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // The cast matters where char is signed: the byte 200 would otherwise compare as -56. The
    // margin of 2 leaves room for rounding at the half-transparent pixel.
    for (std::size_t i = 0; i < px.size(); ++i)
        EXPECT_NEAR(static_cast<unsigned char>(again[i]), px[i], 2) << i;
    Picture jpg = Picture::FromFile(dir + "/p.jpg");
    ASSERT_TRUE(jpg);
    // JPEG is lossy and carries no alpha, so the pixels are not compared here.
    EXPECT_EQ(jpg.Width(), 4);

    // These bytes begin like a PNG signature but then depart from it, so matching the first four
    // must not be enough.
    std::vector<std::uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(Picture::FromEncoded(junk));
    EXPECT_FALSE(Picture::FromEncoded({}));
    EXPECT_FALSE(Picture::FromSvg("<svg><broken"));
    EXPECT_FALSE(Picture::FromFile(dir + "/missing.png"));

    Picture icon = Picture::Asset("icons/home");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon.IsVector());
    EXPECT_EQ(icon.Width(), 96);
    // Drawn at 48 px it leaves brand-coloured strokes on the page.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_t* cr = cairo_create(s);
    icon.Draw(cr, 0, 0, 48, 48);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    int covered = 0;
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    // The top byte of an ARGB32 word is its alpha. Rows are 48 * 4 bytes without padding, so a
    // single index can walk all 2304 pixels. The surface owns this memory and is destroyed only
    // after the count.
    for (int i = 0; i < 48 * 48; ++i) covered += (data[i] >> 24) > 200;
    cairo_surface_destroy(s);
    EXPECT_GT(covered, 100);
    EXPECT_LT(covered, 48 * 48 / 2) << "an outline, not a filled box";
}

}  // namespace
}  // namespace ab::ui
