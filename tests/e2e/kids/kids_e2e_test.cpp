// The demo parent's kids against the running reference service over loopback: the carousel,
// the information panel, hour limits saved and fetched back, and a removal.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "kids/kid_behavior.hpp"
#include "kids/kid_format.hpp"
#include "kids/kid_manager.hpp"
#include "kids/kid_settings_manager.hpp"
#include "kids/kids_page.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/horizontal_scroll_menu.hpp"
#include "shell/navigation.hpp"
#include "tests/support/main_menu_e2e.hpp"

namespace ab {
namespace {

const std::string kKidsView = "MainMenu/MainPanel/Pages/KidsPanel/Scroll/Viewport/Content/KidsView";
const std::string kActions = kKidsView + "/Actions";
const std::string kHourPanel = "MainMenu/HourSettingsPanel/Body/HourSettings";

class KidsE2e : public e2e::MainMenuE2e {
  protected:
    KidsE2e() : MainMenuE2e("kids-e2e") {}
    // At least `seconds` of real time (answers) and of app time (animations): a busy machine
    // runs fewer frames in the same real time.
    void Pause(double seconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int frames = 0;
        RunUntil(
            [&] { return ++frames > seconds * 60 && std::chrono::steady_clock::now() >= until; },
            seconds + 60);
    }
    KidManager* km() { return KidManager::instance.get(); }
    bool Idle() {
        return km() && !km()->waitForJsonResponse() && !page.kidSettings->waitForResponse() &&
               km()->kids() != nullptr;
    }
    std::vector<std::string> CardNames() {
        std::vector<std::string> names;
        for (auto& obj : km()->kidObjs())
            if (engine::GameObject* g = obj.get())
                names.push_back(g->GetComponent<KidBehavior>()->view().kidText.get()->text());
        return names;
    }
    const protocol::ConnectedKid* Published(const std::string& name) {
        if (!GameInstanceInformation::connectedKids) return nullptr;
        for (auto& k : GameInstanceInformation::connectedKids->a)
            if (k.N == name) return &k;
        return nullptr;
    }
    void Centre(int index) {
        page.carousel->GoToIndex(index);
        // The move runs in app time: wait for its end, not for a stretch of wall time.
        ASSERT_TRUE(RunUntil([&] { return !page.carousel->IsMoving(); }));
        Pause(0.1);
    }

    const KidsPage& page = scene.kids;
};

TEST_F(KidsE2e, DemoKidsHourLimitsAndRemoval) {
    ASSERT_FALSE(env.url().empty()) << "the service did not start";
    ASSERT_EQ(e2eApp->SignInByEmail("demo@annebaba.test", "Demo1234"), "");
    ASSERT_NE(page.kidSettings, nullptr);
    ASSERT_NE(page.carousel, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Idle() && km()->kidObjs().size() == 3; }));
    EXPECT_EQ(CardNames(), (std::vector<std::string>{"Elif Naz", "Mehmet", "Zeynep"}));
    ASSERT_EQ(app->TapPath("MainMenu/MainPanel/TabBar/Tabs/KidsButton"), "");
    ASSERT_TRUE(RunUntil([&] { return !scene.shell.navigation->isAnimating(); }));

    // The information panel shows the service's hours and devices of the centred kid.
    Centre(0);
    ASSERT_EQ(app->TapPath(kActions + "/InfoButton"), "");
    const protocol::ConnectedKid* elif = Published("Elif Naz Yılmaz");
    ASSERT_NE(elif, nullptr);
    ASSERT_FALSE(elif->DEVICES.empty());
    EXPECT_EQ(km()->view().infoPlayTimeText.get()->text(),
              "● Haftaiçi <color=green>07:00</color> - <color=green>21:00</color> saatleri "
              "arasında toplam <color=red>2</color> saat\n● Haftasonu <color=green>00:00</color> "
              "- <color=green>23:59</color> saatleri arasında toplam <color=red>24</color> saat");
    EXPECT_EQ(km()->view().infoDeviceDescText.get()->text(), kids::DeviceLines(elif->DEVICES));
    ASSERT_EQ(app->TapPath("MainMenu/KidInfoPanel/Header/BackButton"), "");

    // New limits: weekdays 8 to 20 for 3 hours, weekends 9 to 22 without a total.
    ASSERT_EQ(app->TapPath(kActions + "/HourButton"), "");
    Pause(0.3);
    // The pickers in the builder's order: weekday lower, upper, total, then the weekend's.
    auto pick = [&](size_t picker, int index) { page.pickers.at(picker)->GoToIndex(index); };
    pick(0, 3);
    pick(1, 2);
    pick(2, 3);
    pick(3, 4);
    pick(4, 4);
    pick(5, 0);
    Pause(0.3);
    ASSERT_EQ(app->TapPath(kHourPanel + "/Save"), "");
    ASSERT_TRUE(RunUntil([&] {
        const protocol::ConnectedKid* k = Published("Elif Naz Yılmaz");
        return Idle() && k && k->HOURSTART == 8;
    }));
    Pause(0.3);
    ASSERT_EQ(app->TapPath(kActions + "/InfoButton"), "");
    EXPECT_EQ(km()->view().infoPlayTimeText.get()->text(),
              "● Haftaiçi <color=green>08:00</color> - <color=green>20:00</color> saatleri "
              "arasında toplam <color=red>3</color> saat\n● Haftasonu <color=green>09:00</color> "
              "- <color=green>22:00</color> saatleri arasında toplam <color=red>13</color> saat");
    ASSERT_EQ(app->TapPath("MainMenu/KidInfoPanel/Header/BackButton"), "");

    // Removing Zeynep: confirmed, reported, and gone after the refetch.
    Centre(2);
    ASSERT_EQ(app->TapPath(kActions + "/RemoveButton"), "");
    EXPECT_EQ(app->Label("MainMenu/RemoveConfirmation/Card/KidName"), "Zeynep");
    ASSERT_EQ(app->TapPath("MainMenu/RemoveConfirmation/Card/Confirm"), "");
    ASSERT_TRUE(RunUntil([&] { return app->HasText("İşlem başarılı!"); }));
    ASSERT_TRUE(RunUntil([&] { return Idle() && km()->kidObjs().size() == 2; }));
    EXPECT_EQ(CardNames(), (std::vector<std::string>{"Elif Naz", "Mehmet"}));
    EXPECT_EQ(Published("Zeynep"), nullptr);
    EXPECT_TRUE(GameInstanceInformation::currentUser->hasKid);
}

}  // namespace
}  // namespace ab
