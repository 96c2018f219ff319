#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/game_object.hpp"
#include "engine/ui/gallery.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "engine/ui/widgets.hpp"

namespace ab::ui {
namespace {

class ScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGalleryScene(app.engine());
        app.LoadScene(kGallerySceneName);
        app.Frame();
    }
    int Run(const std::string& text) {
        std::istringstream in(text);
        error.clear();
        return RunScript(app.driver(), in, error);
    }
    UiTestApp app;
    std::string error;
};

TEST_F(ScriptTest, ScenarioTapsTypesAndChecks) {
    std::string dir = ::testing::TempDir();
    std::string script =
        "# comments and blank lines are skipped\n"
        "\n"
        "expect-text Dokunma: 0\n"
        "tap-text Giriş\n"
        "tap-text \"Giriş\"\n"
        "expect-text Dokunma: 2\n"
        "type Gallery/Scroll/Viewport/Content/Fields/Mail anne@örnek.com\n"
        "key return\n"
        "expect-text anne@örnek.com\n"
        "expect-active Gallery/Header\n"
        "frames 3\n"
        "wait 0.5\n"
        "screenshot " +
        dir +
        "/script_shot.png\n"
        "dump " +
        dir + "/script_dump.txt\n";
    ASSERT_EQ(Run(script), 0) << error;
    std::ifstream dump(dir + "/script_dump.txt");
    std::stringstream all;
    all << dump.rdbuf();
    EXPECT_NE(
        all.str().find("Gallery/Scroll/Viewport/Content/Buttons/Primary\tactive\tImage,Button"),
        std::string::npos)
        << all.str().substr(0, 400);
    EXPECT_NE(all.str().find("\"Dokunma: 2\""), std::string::npos);
    EXPECT_TRUE(std::ifstream(dir + "/script_shot.png").good());
}

TEST_F(ScriptTest, FailuresStopWithTheLineAndReason) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"frames 1\nexpect-text Yok böyle bir yazı\nframes 1\n",
         "line 2: expected text not shown: \"Yok böyle bir yazı\""},
        {"tap-text Kapalı\n", "line 1: no interactable button reads \"Kapalı\""},
        {"tap Gallery/Nowhere\n", "line 1: no object at Gallery/Nowhere"},
        {"expect-inactive Gallery/Header\n", "line 1: Gallery/Header is active"},
        {"wait abc\n", "line 1: bad seconds: \"abc\""},
        {"jump 3\n", "line 1: unknown command \"jump\""},
        {"type Gallery/Header hi\n", "line 1: not a text field: Gallery/Header"},
        // Numbers that would never finish or overflow a conversion are refused up front.
        {"frames 1\nwait inf\n", "line 2: seconds out of range: \"inf\" (0 to 86400)"},
        {"wait nan\n", "line 1: seconds out of range: \"nan\" (0 to 86400)"},
        {"wait -1\n", "line 1: seconds out of range: \"-1\" (0 to 86400)"},
        {"frames 1e10\n", "line 1: frame count out of range: \"1e10\" (0 to 1e+07)"},
        {"wait-text Hazır 1e300\n", "line 1: seconds out of range: \"1e300\" (0 to 86400)"},
        {"swipe 0 0 1e39 0 1\n", "line 1: swipe value out of range: \"1e39\" (-100000 to 100000)"},
        {"drag-list Gallery/List -inf\n",
         "line 1: distance out of range: \"-inf\" (-100000 to 100000)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.script), 1) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

TEST_F(ScriptTest, TypingIntoAFieldThatItsOwnTapTakesAwayIsRefused) {
    // The tap that focuses a field runs frames; what they start (a scene load after a sign-in,
    // a closing panel) can destroy the field before the text is typed.
    const std::string path = "Gallery/Scroll/Viewport/Content/Fields/Mail";
    struct GoneOnFocus : engine::Component {
        void Update() override {
            if (gameObject().GetComponent<InputField>()->isFocused())
                engine().Destroy(&gameObject());
        }
    };
    app.engine().FindPath(path)->AddComponent<GoneOnFocus>();
    EXPECT_EQ(Run("type " + path + " anne\n"), 1);
    EXPECT_EQ(error, "line 1: field went away when tapped: " + path);
}

TEST_F(ScriptTest, WaitTextTimesOutOnAppTime) {
    // A label that appears after 2 s of app time.
    engine::GameObject* root = app.engine().FindPath("Gallery");
    Text* late = MakeText(root, "Late", "", 40);
    double start = app.engine().time().time();
    struct Timer : engine::Component {
        Text* t;
        double at;
        void Update() override {
            if (engine().time().time() >= at) t->SetText("Hazır");
        }
    };
    auto* timer = root->AddComponent<Timer>();
    timer->t = late;
    timer->at = start + 2;
    EXPECT_EQ(Run("wait-text Hazır 1\n"), 1);
    EXPECT_EQ(error, "line 1: text did not appear within 1 s: \"Hazır\"");
    EXPECT_EQ(Run("wait-text Hazır 5\n"), 0) << error;
    EXPECT_NEAR(app.engine().time().time() - start, 2, 0.1);
}

// A provider's page stops the app's clock (time scale 0) until the log-in ends: a script's wait
// must still end after its seconds. The hook starts the clock again after 600 frames, so a wait
// counted on the stopped clock shows as too many frames instead of hanging the test.
TEST_F(ScriptTest, WaitsEndWhileTheAppClockIsStopped) {
    int frames = 0;
    engine::Subscription restart = app.engine().AddPhaseHook(engine::Phase::AfterUpdate, [&] {
        if (++frames == 600) app.engine().time().SetTimeScale(1);
    });
    for (const char* line : {"wait 1\n", "wait-text Bu yazı hiç çıkmaz 1\n"}) {
        SCOPED_TRACE(line);
        app.engine().time().SetTimeScale(0);
        frames = 0;
        Run(line);
        EXPECT_NEAR(frames, 60, 2);
    }
    app.engine().time().SetTimeScale(1);
}

TEST_F(ScriptTest, InteractiveRunAnswersEveryLineAndGoesOnAfterAFailure) {
    std::istringstream in("frames 1\n# a comment\ntap Gallery/Nowhere\nwait inf\nframes 2\n");
    std::ostringstream out;
    int64_t before = app.engine().time().frameCount();
    RunInteractive(app.driver(), in, out);
    EXPECT_EQ(out.str(),
              "ok\nok\nerror: line 3: no object at Gallery/Nowhere\n"
              "error: line 4: seconds out of range: \"inf\" (0 to 86400)\nok\n");
    EXPECT_EQ(app.engine().time().frameCount() - before, 3);
}

// In a window the driver steps the engine, which runs no frame once the app has quit: the clock
// stands still. A quit during a wait or a wait for a text must end the run, not spin on.
TEST_F(ScriptTest, AQuitDuringAWaitEndsTheRun) {
    for (const char* wait : {"wait 600\n", "wait-text Bu yazı hiç çıkmaz 600\n"}) {
        SCOPED_TRACE(wait);
        UiTestApp quitting;
        RegisterGalleryScene(quitting.engine());
        quitting.LoadScene(kGallerySceneName);
        int frames = 0;
        engine::Subscription quitSoon =
            quitting.engine().AddPhaseHook(engine::Phase::AfterUpdate, [&] {
                if (++frames == 30) quitting.engine().Quit();
            });
        UiDriver stepping(quitting.engine(), [&] { quitting.engine().Step(); });
        std::istringstream in(std::string("frames 2\n") + wait + "screenshot never.png\n");
        std::string err;
        EXPECT_EQ(RunScript(stepping, in, err), 0) << err;
        EXPECT_TRUE(quitting.engine().HasQuit());
        EXPECT_EQ(frames, 30);
        EXPECT_LT(quitting.engine().time().time(), 1.0);
        EXPECT_FALSE(std::ifstream("never.png").good()) << "the run went on after the quit";
    }
}

}  // namespace
}  // namespace ab::ui
