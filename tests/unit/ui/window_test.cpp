#include <SDL.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "engine/core/input.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/window_backend.hpp"

namespace ab::ui {
namespace {

// Runs on SDL's offscreen driver (no display needed); the same code drives a real window.
TEST(WindowBackend, OffersAPrivateComposeCacheUnlessOneIsSet) {
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("compose-cache-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    ::setenv("XDG_CACHE_HOME", base.c_str(), 1);
    ::unsetenv("XCOMPOSECACHE");
    const std::string offered = WindowBackend::OfferComposeCache();
    EXPECT_EQ(offered, (base / "annebaba" / "compose").string());
    struct stat st {};
    ASSERT_EQ(::stat(offered.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "libX11 ignores a folder others may write to";
    ASSERT_NE(std::getenv("XCOMPOSECACHE"), nullptr);
    EXPECT_EQ(std::string(std::getenv("XCOMPOSECACHE")), offered);
    // Again (the folder exists) and with the user's own setting, which stays as it is.
    ::unsetenv("XCOMPOSECACHE");
    EXPECT_EQ(WindowBackend::OfferComposeCache(), offered);
    ::setenv("XCOMPOSECACHE", "/elsewhere", 1);
    EXPECT_EQ(WindowBackend::OfferComposeCache(), "");
    EXPECT_EQ(std::string(std::getenv("XCOMPOSECACHE")), "/elsewhere");
    ::unsetenv("XCOMPOSECACHE");
    ::unsetenv("XDG_CACHE_HOME");
    std::filesystem::remove_all(base);
}

TEST(WindowBackend, ShowsFramesAndFeedsInput) {
    WindowBackend w;
    ASSERT_TRUE(w.Open("test", 120, 200)) << SDL_GetError();
    engine::InputState input;
    engine::ScreenState screen;
    int pw = 0, ph = 0;
    w.DrawableSize(pw, ph);
    ASSERT_GT(pw, 0);

    // A frame half brand blue, half white, read back from the window.
    cairo_surface_t* f = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(f);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_rectangle(cr, 0, 0, pw, ph / 2.0);
    cairo_set_source_rgb(cr, 0x3D / 255.0, 0x7B / 255.0, 0xE0 / 255.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    w.Present(f);
    cairo_surface_destroy(f);
    std::string file = ::testing::TempDir() + "/window.png";
    ASSERT_TRUE(w.SaveScreenshot(file));
    Picture shot = Picture::FromFile(file);
    int sw = 0, sh = 0;
    std::string px;
    ASSERT_TRUE(shot.ReadRgba(sw, sh, px));
    ASSERT_EQ(sw, pw);
    auto at = [&](int x, int y) {
        return reinterpret_cast<const unsigned char*>(px.data()) + (y * sw + x) * 4;
    };
    EXPECT_EQ(at(5, 5)[0], 0x3D);
    EXPECT_EQ(at(5, 5)[2], 0xE0);
    EXPECT_EQ(at(5, sh - 5)[0], 255);

    // Escape is the back key, typed text arrives as UTF-8, y is flipped to a lower-left origin.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::strcpy(t.text.text, "ğ");
    SDL_PushEvent(&t);
    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.x = 10;
    m.button.y = 30;
    SDL_PushEvent(&m);
    ASSERT_TRUE(w.Pump(input, screen));
    input.BeginFrame();
    EXPECT_TRUE(input.GetKeyDown(engine::kBackKey));
    EXPECT_EQ(input.inputString(), "ğ");
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    float scale = static_cast<float>(ph) / 200;
    EXPECT_NEAR(input.mousePosition().x, 10 * scale, 0.01);
    EXPECT_NEAR(input.mousePosition().y, ph - 30 * scale, 0.01);

    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    EXPECT_FALSE(w.Pump(input, screen));
}

// Only the rectangles said to have changed reach the window; a new frame surface is shown
// whole. Both ways of presenting behave alike.
TEST(WindowBackend, PresentsOnlyTheChangedRectangles) {
    for (PresentMode mode : {PresentMode::Surface, PresentMode::Texture}) {
        const char* name = mode == PresentMode::Surface ? "surface" : "texture";
        WindowBackend w;
        ASSERT_TRUE(w.Open("test", 100, 100, mode)) << name << ": " << SDL_GetError();
        int pw = 0, ph = 0;
        w.DrawableSize(pw, ph);
        ASSERT_GE(pw, 100) << name;
        cairo_surface_t* f = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        auto fill = [&](double r, double g, double b) {
            cairo_t* cr = cairo_create(f);
            cairo_set_source_rgb(cr, r, g, b);
            cairo_paint(cr);
            cairo_destroy(cr);
        };
        fill(1, 1, 1);
        w.Present(f, std::vector<PixelRect>{{0, 0, 1, 1}});  // new surface: shown whole
        fill(0, 0, 0);  // the whole frame changes, but only one rectangle is said to
        w.Present(f, std::vector<PixelRect>{{10, 20, 30, 40}});
        cairo_surface_destroy(f);  // the backend keeps its own reference
        std::string file = ::testing::TempDir() + "/partial.png";
        ASSERT_TRUE(w.SaveScreenshot(file)) << name;
        Picture shot = Picture::FromFile(file);
        int sw = 0, sh = 0;
        std::string px;
        ASSERT_TRUE(shot.ReadRgba(sw, sh, px)) << name;
        auto red = [&](int x, int y) {
            return static_cast<int>(static_cast<unsigned char>(px[(y * sw + x) * 4]));
        };
        EXPECT_EQ(red(10, 20), 0) << name << ": inside the changed rectangle";
        EXPECT_EQ(red(39, 59), 0) << name;
        EXPECT_EQ(red(40, 20), 255) << name << ": outside it the window keeps the last frame";
        EXPECT_EQ(red(10, 60), 255) << name;
        EXPECT_EQ(red(5, 5), 255) << name;
    }
}

// A resized window reports its new size and shows frames of that size whole, in both ways of
// presenting (the screen surface is replaced, the texture too).
TEST(WindowBackend, ResizedWindowShowsFramesOfTheNewSize) {
    for (PresentMode mode : {PresentMode::Surface, PresentMode::Texture}) {
        const char* name = mode == PresentMode::Surface ? "surface" : "texture";
        WindowBackend w;
        ASSERT_TRUE(w.Open("test", 100, 100, mode)) << name << ": " << SDL_GetError();
        engine::InputState input;
        engine::ScreenState screen;
        int pw = 0, ph = 0;
        w.DrawableSize(pw, ph);
        screen.SetSize(pw, ph);
        auto frame = [](int fw, int fh, double red) {
            cairo_surface_t* f = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fw, fh);
            cairo_t* cr = cairo_create(f);
            cairo_set_source_rgb(cr, red, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            return f;
        };
        cairo_surface_t* before = frame(pw, ph, 0);
        w.Present(before);
        w.SetSize(160, 120);
        ASSERT_TRUE(w.Pump(input, screen));
        EXPECT_TRUE(w.TakeExposed()) << name;
        int nw = 0, nh = 0;
        w.DrawableSize(nw, nh);
        EXPECT_EQ(screen.width(), nw) << name;
        EXPECT_EQ(screen.height(), nh) << name;
        EXPECT_GT(nw, pw) << name;
        cairo_surface_t* after = frame(nw, nh, 1);
        w.Present(after, std::vector<PixelRect>{{0, 0, 1, 1}});  // a new surface: whole
        std::string file = ::testing::TempDir() + "/resized.png";
        ASSERT_TRUE(w.SaveScreenshot(file)) << name;
        Picture shot = Picture::FromFile(file);
        int sw = 0, sh = 0;
        std::string px;
        ASSERT_TRUE(shot.ReadRgba(sw, sh, px)) << name;
        EXPECT_EQ(sw, nw) << name;
        EXPECT_EQ(sh, nh) << name;
        EXPECT_EQ(static_cast<unsigned char>(px[((sh - 1) * sw + sw - 1) * 4]), 255) << name;
        cairo_surface_destroy(before);
        cairo_surface_destroy(after);
    }
}

// Frames drawn straight into the window's pixels are shown without a copy; after a resize the
// window offers a new surface of the new size, and the old one is not shown any more.
TEST(WindowBackend, FramesDrawnIntoTheWindowsOwnPixels) {
    WindowBackend w;
    ASSERT_TRUE(w.Open("test", 100, 100)) << SDL_GetError();
    int pw = 0, ph = 0;
    w.DrawableSize(pw, ph);
    EXPECT_EQ(w.FrameTarget(pw + 1, ph), nullptr) << "only of the window's size";
    cairo_surface_t* t = w.FrameTarget(pw, ph);
    if (!t) GTEST_SKIP() << "this video driver's surface has another pixel layout";
    EXPECT_EQ(w.FrameTarget(pw, ph), t) << "the same surface while the size stays";
    auto paint = [](cairo_surface_t* s, double g) {
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0, g, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
    };
    auto greenAt = [&](int x, int y) {
        std::string file = ::testing::TempDir() + "/target.png";
        EXPECT_TRUE(w.SaveScreenshot(file));
        Picture shot = Picture::FromFile(file);
        int sw = 0, sh = 0;
        std::string px;
        if (!shot.ReadRgba(sw, sh, px) || x >= sw || y >= sh) return -1;
        return static_cast<int>(static_cast<unsigned char>(px[(y * sw + x) * 4 + 1]));
    };
    paint(t, 1);
    w.Present(t);
    EXPECT_EQ(greenAt(5, 5), 255);

    cairo_surface_reference(t);  // what a UI system would still hold
    w.SetSize(140, 120);
    engine::InputState input;
    engine::ScreenState screen;
    ASSERT_TRUE(w.Pump(input, screen));
    w.DrawableSize(pw, ph);
    cairo_surface_t* bigger = w.FrameTarget(pw, ph);
    ASSERT_NE(bigger, nullptr);
    EXPECT_NE(bigger, t);
    EXPECT_EQ(cairo_image_surface_get_width(bigger), pw);
    paint(bigger, 0.5);
    w.Present(bigger);
    w.Present(t);  // stale: ignored, the window keeps the new frame
    EXPECT_NEAR(greenAt(pw - 2, ph - 2), 128, 2);
    cairo_surface_destroy(t);
}

// The video driver can be started ahead, on a worker, while the app builds its first frame:
// a driver that cannot start is reported by Open with SDL's reason, and one that starts gives
// a window as usual.
TEST(WindowBackend, OpensWithTheVideoDriverStartedAhead) {
    const char* was = std::getenv("SDL_VIDEODRIVER");
    const std::string kept = was ? was : "";
    {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        log::Capture log;
        WindowBackend::PrepareVideo();
        WindowBackend w;
        EXPECT_FALSE(w.Open("test", 100, 100));
        const std::string said = log.Text();
        const auto at = said.find("window: video init failed: ");
        ASSERT_NE(at, std::string::npos) << said;
        const std::string reason = said.substr(at + 27, said.find('\n', at) - at - 27);
        EXPECT_FALSE(reason.empty()) << said;
    }
    if (was)
        setenv("SDL_VIDEODRIVER", kept.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    WindowBackend::PrepareVideo();
    WindowBackend w;
    ASSERT_TRUE(w.Open("test", 100, 100)) << SDL_GetError();
    int pw = 0, ph = 0;
    w.DrawableSize(pw, ph);
    EXPECT_GT(pw, 0);
    EXPECT_GT(ph, 0);
}

}  // namespace
}  // namespace ab::ui
