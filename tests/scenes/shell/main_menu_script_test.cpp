// The real scene driven like a user would, through the automation script runner: taps on the
// tabs, swipes, the back key and the exit question, with a screenshot of each page and of a
// slide halfway. Set ANNEBABA_SCREENSHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/ui/driver.hpp"
#include "main_menu_fixture.hpp"

namespace ab {
namespace {

class MainMenuScriptTest : public MainMenuFixture {};

TEST_F(MainMenuScriptTest, TabsSwipesAndTheBackKeyThroughTheDriver) {
    Load();
    const char* env = std::getenv("ANNEBABA_SCREENSHOT_DIR");
    std::filesystem::path dir =
        env && *env ? std::filesystem::path(env) : std::filesystem::path(::testing::TempDir());
    std::filesystem::create_directories(dir);
    const std::string d = dir.string() + "/";
    const std::string pages = "MainMenu/MainPanel/Pages/";

    std::stringstream script;
    script << "expect-active " << pages << "DashPanel\n"
           << "screenshot " << d << "shell_dashboard.png\n"
           << "tap MainMenu/MainPanel/TabBar/Tabs/KidsButton\n"
           << "wait 0.4\n"
           << "expect-active " << pages << "KidsPanel\n"
           << "expect-inactive " << pages << "DashPanel\n"
           << "screenshot " << d
           << "shell_kids.png\n"
           // A quick swipe to the left: the slide to the notifications starts mid-swipe.
           << "swipe 800 1000 200 1000 0.05\n"
           << "frames 2\n"
           << "expect-active " << pages << "KidsPanel\n"
           << "expect-active " << pages << "NtfPanel\n"
           << "expect-active MainMenu/RaycastBlocker\n"
           << "screenshot " << d << "shell_slide_halfway.png\n"
           << "wait 0.4\n"
           << "expect-inactive " << pages << "KidsPanel\n"
           << "expect-inactive MainMenu/RaycastBlocker\n"
           << "screenshot " << d << "shell_notifications.png\n"
           << "tap-text Ayarlar\n"
           << "wait 0.4\n"
           << "expect-active " << pages << "SettPanel\n"
           << "expect-text Pil Tasarrufu\n"
           << "expect-text Uygulamadan Çık\n"
           << "screenshot " << d << "shell_settings.png\n"
           << "swipe 200 1000 800 1000 0.3\n"
           << "wait 0.4\n"
           << "expect-active " << pages << "NtfPanel\n"
           << "key back\n"
           << "expect-active MainMenu/ExitConfirmation\n"
           << "screenshot " << d << "shell_exit_confirmation.png\n"
           << "tap-text Vazgeç\n"
           << "expect-inactive MainMenu/ExitConfirmation\n";
    std::string error;
    ASSERT_EQ(ui::RunScript(app.driver(), script, error), 0) << error;
    EXPECT_EQ(nav->canvasIndex(), 2);

    menu->OpenKidInfoPanel();
    app.Frame();
    ASSERT_TRUE(app.SavePng(d + "shell_task_panel.png"));
    for (const char* f : {"shell_dashboard.png", "shell_kids.png", "shell_slide_halfway.png",
                          "shell_notifications.png", "shell_settings.png",
                          "shell_exit_confirmation.png", "shell_task_panel.png"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(std::filesystem::exists(d + f));
        EXPECT_GT(std::filesystem::file_size(d + f), 2000u);
    }
}

}  // namespace
}  // namespace ab
