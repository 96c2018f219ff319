// The screenshot viewer: the address it fetches, showing the picture, failures, replacing and
// freeing pictures, and closing during a download.
#include "tests/scenes/media/media_fixture.hpp"
#include "tests/support/test_png.hpp"

namespace ab::test_support {
namespace {

// Drives the screenshot viewer through a fake HTTP layer. Each test queues an answer, opens the
// viewer with a relative picture path and runs frames until the loading sign hides or a dialog
// appears. It then checks the panel, the viewer's texture and the image that draws it. The answer
// has to be queued before the viewer opens, because opening starts the download.
const std::string kViewer = std::string(ScreenshotViewer::kObjectName) + "/ViewerPanel";

using ab::testing::Png;

// The body is a real PNG of the given size, so a test can tell by width and height which picture
// was decoded.
platform::FakeAnswer PngAnswer(int w, int h) {
    return platform::FakeAnswer::Body(Png(w, h), {{"Content-Type", "image/png"}});
}

class ScreenshotViewerScene : public MediaFixture {
  protected:
    ui::Image* image() { return viewer->view().screenshotImage.get(); }
    // This only says the loading sign is hidden, not that a picture arrived, so the tests check
    // the texture as well.
    bool Loaded() { return !Shown(kViewer + "/Loading"); }
};

TEST_F(ScreenshotViewerScene, FetchesTheEscapedAddressPlainlyAndShowsThePictureWhole) {
    // A queued address works as a prefix: the host alone also answers the longer address under
    // /img/.
    fake->Queue("https://img.test/", PngAnswer(27, 48));
    viewer->OpenViewer("screenshots/Ekran görüntüsü 1.png");
    EXPECT_TRUE(Shown(kViewer));
    EXPECT_TRUE(Shown(kViewer + "/Loading"));
    ASSERT_TRUE(app.RunUntil([&] { return Loaded(); }, 5));

    auto sent = fake->Requests();
    ASSERT_EQ(sent.size(), 1u);
    // Escaping goes byte by byte over the UTF-8 text: "ö" becomes %C3%B6 and a space %20, while
    // the slash between folders stays.
    EXPECT_EQ(sent[0].url,
              "https://img.test/img/screenshots/Ekran%20g%C3%B6r%C3%BCnt%C3%BCs%C3%BC%201.png");
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_TRUE(sent[0].headers.empty()) << "no session key, nothing but the picture's address";

    ASSERT_TRUE(viewer->currentTexture());
    EXPECT_EQ(viewer->currentTexture().Width(), 27);
    EXPECT_EQ(viewer->currentTexture().Height(), 48);
    EXPECT_EQ(image()->picture(), viewer->currentTexture());
    EXPECT_TRUE(image()->preserveAspect);
    EXPECT_EQ(DialogCount(), 0u);

    // Closing frees the picture: neither the viewer nor the image keeps it.
    EXPECT_EQ(app.TapPath(kViewer + "/Close"), "");
    EXPECT_FALSE(Shown(kViewer));
    EXPECT_FALSE(viewer->currentTexture());
    EXPECT_FALSE(image()->picture());
}

TEST_F(ScreenshotViewerScene, TheBackKeyClosesTheViewer) {
    fake->Queue("https://img.test/", PngAnswer(10, 10));
    viewer->OpenViewer("a.png");
    ASSERT_TRUE(app.RunUntil([&] { return Loaded(); }, 5));
    app.PressKey(engine::KeyCode::Escape);
    EXPECT_FALSE(Shown(kViewer));
    EXPECT_FALSE(viewer->currentTexture());
    EXPECT_FALSE(app.HasText("Uygulamadan"));
}

TEST_F(ScreenshotViewerScene, ADownloadThatIsNoPictureClosesWithTheDialog) {
    struct Case {
        const char* what;
        platform::FakeAnswer answer;
    };
    // Not const, since each answer is moved out in the loop. The PNG signature and header chunk
    // take 33 bytes, so the 40 kept still give a size but no complete pixel data.
    Case cases[] = {
        {"a web page",
         platform::FakeAnswer::Body("<html>hata</html>", {{"Content-Type", "text/html"}})},
        {"a cut-off PNG", platform::FakeAnswer::Body(Png(20, 20).substr(0, 40))},
        {"not found", platform::FakeAnswer::Body("yok", {}, 404)},
        {"a refused connection", platform::FakeAnswer::Failure()},
        {"an SVG", platform::FakeAnswer::Body(
                       R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"/>)")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake->Queue("https://img.test/", std::move(c.answer));
        viewer->OpenViewer("screenshots/a.png");
        ASSERT_TRUE(app.RunUntil([&] { return DialogCount() == 1; }, 5));
        EXPECT_TRUE(app.HasText("Beklenmedik bir hata oluştu!"));
        EXPECT_FALSE(Shown(kViewer));
        EXPECT_FALSE(viewer->currentTexture());
        // The dialog must be gone before the next case, or its wait for one dialog would end at
        // once on this one.
        ErrorDialogManager::instance.get()->CloseErrorPanel();
        app.Frame();
    }
}

TEST_F(ScreenshotViewerScene, ANewPictureReplacesTheShownOne) {
    fake->Queue("https://img.test/img/first.png", PngAnswer(10, 10));
    fake->Queue("https://img.test/img/second.png", PngAnswer(30, 20));
    viewer->OpenViewer("first.png");
    ASSERT_TRUE(app.RunUntil([&] { return Loaded(); }, 5));
    ui::Picture first = viewer->currentTexture();
    // Opened without closing first. The loading sign must be back before any frame runs, or the
    // next wait would pass on the old picture.
    viewer->OpenViewer("second.png");
    EXPECT_TRUE(Shown(kViewer + "/Loading"));
    ASSERT_TRUE(app.RunUntil([&] { return Loaded(); }, 5));
    EXPECT_EQ(viewer->currentTexture().Width(), 30);
    EXPECT_EQ(image()->picture(), viewer->currentTexture());
    EXPECT_FALSE(viewer->currentTexture() == first);
}

TEST_F(ScreenshotViewerScene, ClosingDuringTheDownloadDropsIt) {
    fake->Queue("https://img.test/", PngAnswer(10, 10).After(20));
    viewer->OpenViewer("slow.png");
    // Three frames start the download but end before the delayed answer; the 40 after closing give
    // a late one time to show up.
    app.RunFrames(3);
    viewer->ExitViewer();
    app.RunFrames(40);
    EXPECT_FALSE(Shown(kViewer));
    EXPECT_FALSE(viewer->currentTexture());
    EXPECT_FALSE(image()->picture());
    EXPECT_EQ(DialogCount(), 0u);
}

}  // namespace
}  // namespace ab::test_support
