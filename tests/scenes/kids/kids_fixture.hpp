#pragma once
// The MainMenu scene with the kids page built in, headless on the manual clock, with in-memory
// stores and the scripted HTTP backend. Every start answers the first kid-list fetch.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "kids/kid_manager.hpp"
#include "kids/kid_settings_manager.hpp"
#include "kids/kids_page.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "protocol/routes.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/horizontal_scroll_menu.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"
#include "tests/support/scene_fixture.hpp"

namespace ab::test_support {

inline const std::string kKidList(protocol::apiKey_GETCONNECTEDKIDUSERS);
inline const std::string kDevices(protocol::apiKey_GETUSERDEVICESSTR);
inline const std::string kRemove(protocol::apiKey_REMOVEKIDUSERFROMPARENT);
inline const std::string kHours(protocol::apiKey_SETKIDUSERHOURLIMITS);

inline const std::string kPage =
    "MainMenu/MainPanel/Pages/KidsPanel/Scroll/Viewport/Content/KidsView";
inline const std::string kActions = kPage + "/Actions";
inline const std::string kHourPanel = "MainMenu/HourSettingsPanel/Body/HourSettings";

// Three kids as the service sends them.
inline const std::string kThreeKids = R"({"a":[
  {"I":7,"N":"Ali Veli Can","H":"3|6|21|2|0|24|24","D":"Tablet|Telefon","A":"1 sa|40|60"},
  {"I":8,"N":"Mehmet Ali","H":"9|7|20|3|9|22|4","D":"TV"},
  {"I":9,"N":"Ali Mehmetcan Su","H":"1|0|24|24|0|24|24","D":""}]})";

class KidsFixture : public SceneFixture {
  protected:
    KidsFixture() { RegisterMainMenuScene(app.engine(), &scene); }

    // Loads the scene with `firstAnswer` for the first fetch and shows the kids page.
    void Start(const std::string& firstAnswer = kThreeKids) {
        fake->Queue(kKidList, platform::FakeAnswer::Service(firstAnswer));
        app.LoadScene("MainMenu");
        ASSERT_NE(page.kidManager, nullptr);
        Settle();
        nav()->SwitchToCanvas(1);
        app.RunFor(0.4);
    }
    // Runs until no kid request is waiting and every carousel has stopped moving.
    void Settle() {
        ASSERT_TRUE(app.RunUntil(
            [this] {
                return !km()->waitForJsonResponse() && !km()->gettingDeviceList() &&
                       !page.kidSettings->waitForResponse() && fake->InFlight() == 0;
            },
            5));
        app.RunFor(0.3);
    }
    // Answers the next kid-list fetch and runs it to its end.
    void Refetch(const std::string& answer) {
        fake->Queue(kKidList, platform::FakeAnswer::Service(answer));
        km()->Refresh();
        Settle();
    }

    KidManager* km() { return page.kidManager; }
    KidSettingsManager* ks() { return page.kidSettings; }
    Navigation* nav() { return scene.shell.navigation; }
    engine::GameObject* Obj(const std::string& path) { return app.FindPath(path); }
    int32_t CurrentId() { return km()->currentKid() ? km()->currentKid()->I : -1; }

    // What the scene's builders made, written at each load.
    MainMenuScene scene;
    const KidsPage& page = scene.kids;
};

}  // namespace ab::test_support
