#pragma once
// The MainMenu scene with the dashboard built in, headless on the manual clock, with in-memory
// stores and the scripted HTTP backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "dashboard/dashboard_category_behavior.hpp"
#include "dashboard/dashboard_favorites.hpp"
#include "dashboard/dashboard_kid_behavior.hpp"
#include "dashboard/dashboard_manager.hpp"
#include "dashboard/graph_creator.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "kids/kid_manager.hpp"
#include "platform/fake_http.hpp"
#include "platform/http.hpp"
#include "platform/settings.hpp"
#include "protocol/routes.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/main_menu_manager.hpp"
#include "shell/navigation.hpp"
#include "tests/support/scene_fixture.hpp"

namespace ab::test_support {

inline const std::string kKidList(protocol::apiKey_GETCONNECTEDKIDUSERS);
inline const std::string kStatus(protocol::apiKey_GETKIDONLINESTATUS);
inline const std::string kFavorites(protocol::apiKey_GETKIDFAVORITES);
inline const std::string kDetail(protocol::apiKey_GETKIDSKILLGROUPDTL);
inline const std::string kHistory(protocol::apiKey_GETUSERSKILLGROUPLOG);

inline const std::string kView =
    "MainMenu/MainPanel/Pages/DashPanel/Scroll/Viewport/Content/DashboardView";
inline const std::string kKidCard = kView + "/KidCard";
inline const std::string kDetailBody = "MainMenu/DashDetailPanel/Body";

// Three kids as the service sends them.
inline const std::string kThreeKids = R"({"a":[
  {"I":7,"N":"Ayşe Nur Yılmaz","H":"3|6|21|2|0|24|24","A":"1 sa 5 dk|40|60",
   "S":"%12|%30|%8|%41|%2"},
  {"I":8,"N":"Ali Abdurrahman Can","H":"12|7|20|3|9|22|4","A":"","S":"%1|%2|%3"},
  {"I":9,"N":"Zeynep","H":"1|0|24|24|0|24|24","A":"20 dk","S":"a|b|c|d|e"}]})";
inline const std::string kOneKid =
    R"({"a":[{"I":7,"N":"Ayşe Nur Yılmaz","H":"3|6|21|2|0|24|24","A":"1 sa","S":"%12"}]})";
inline const std::string kOnline = R"({"b":1,"c":"Şu an çevrimiçi|Cihaz: Tablet"})";

class DashboardFixture : public SceneFixture {
  protected:
    DashboardFixture() { RegisterMainMenuScene(app.engine(), &scene); }

    // Loads the scene; the first kid-list fetch gets `kids`, the first status request
    // `status`. Runs until both were answered.
    void Start(const std::string& kids = kThreeKids, const std::string& status = kOnline) {
        fake->Queue(kKidList, platform::FakeAnswer::Service(kids));
        if (!status.empty()) fake->Queue(kStatus, platform::FakeAnswer::Service(status));
        app.LoadScene("MainMenu");
        ASSERT_NE(dm(), nullptr);
        Settle();
    }
    // Runs until no request is in flight, then a little longer for the animations to end.
    void Settle(double extra = 2.0) {
        ASSERT_TRUE(app.RunUntil([this] { return fake->InFlight() == 0; }, 5));
        app.RunFor(extra);
    }
    // Fetches the kid list again with `answer` and refreshes the dashboard.
    void Refetch(const std::string& answer) {
        fake->Queue(kKidList, platform::FakeAnswer::Service(answer));
        scene.kids.kidManager->GetKidInfo();
        ASSERT_TRUE(app.RunUntil([this] { return !scene.kids.kidManager->IsFetching(); }, 5));
        dm()->RefreshDashboard();
    }

    DashboardManager* dm() { return scene.dashboard.manager; }
    const DashboardManager::View& v() { return dm()->view(); }
    DashboardCategoryBehavior* detail() { return scene.dashboard.category; }
    std::string Text(const engine::Ref<ui::Text>& t) { return t ? t.get()->text() : "<none>"; }
    std::string Tap(const std::string& path) { return app.TapPath(path); }
    std::string TapCategory(int category) {
        return Tap(kView + "/Categories/Category" + std::to_string(category));
    }
    MainMenuScene scene;  // what the builders made, at each load
};

}  // namespace ab::test_support
