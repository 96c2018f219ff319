// The demo parent's dashboard against the running reference service over loopback: the first
// kid with its service data, the kid selector, a skill category with its gauges and games, the
// two weeks of history in the graph, and a favourites page.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "dashboard/dashboard_category_behavior.hpp"
#include "dashboard/dashboard_favorites.hpp"
#include "dashboard/dashboard_format.hpp"
#include "dashboard/dashboard_manager.hpp"
#include "dashboard/graph_creator.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "scenes/main_menu_scene.hpp"
#include "tests/support/main_menu_e2e.hpp"

namespace ab {
namespace {

const std::string kView =
    "MainMenu/MainPanel/Pages/DashPanel/Scroll/Viewport/Content/DashboardView";

class DashboardE2e : public e2e::MainMenuE2e {
  protected:
    DashboardE2e() : MainMenuE2e("dashboard-e2e") {}
    // `frames` frames of app time (1/60 s each), for animations.
    void Frames(int frames) { app->RunFrames(frames); }
    DashboardManager* dm() { return DashboardManager::instance.get(); }
    const protocol::ConnectedKid* Listed(const std::string& name) {
        if (!GameInstanceInformation::connectedKids) return nullptr;
        for (auto& k : GameInstanceInformation::connectedKids->a)
            if (k.N == name) return &k;
        return nullptr;
    }
    static float AngleZ(ui::RectTransform* rt) {
        float z = rt->localEulerAngles().z;
        return z > 180 ? z - 360 : z;
    }
};

TEST_F(DashboardE2e, DemoKidSelectorCategoryGraphAndFavourites) {
    ASSERT_FALSE(env.url().empty()) << "the service did not start";
    ASSERT_EQ(e2eApp->SignInByEmail("demo@annebaba.test", "Demo1234"), "");

    // The first kid with its service data, and its online status.
    ASSERT_TRUE(RunUntil([&] { return dm() && dm()->kidUserSet(); }));
    const protocol::ConnectedKid* elif = Listed("Elif Naz Yılmaz");
    ASSERT_NE(elif, nullptr);
    EXPECT_EQ(dm()->currentKidID(), elif->I);
    const auto& v = dm()->view();
    EXPECT_EQ(v.kidNameText.get()->text(), "Elif Naz");
    EXPECT_EQ(v.playtimeText.get()->text(), elif->PLAYTIMEAVG.str());
    ASSERT_EQ(elif->RANKS.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(v.rankTexts[i].get()->text(), elif->RANKS[i]);
    ASSERT_TRUE(RunUntil([&] { return !v.statusText.get()->text().empty(); }));
    EXPECT_EQ(v.statusText.get()->text().rfind("<color=red>●</color> Son görülme: ", 0), 0u)
        << v.statusText.get()->text();
    EXPECT_TRUE(v.multUserIcon.get()->activeInHierarchy());

    // The selector switches to the kid who is online.
    Frames(120);
    ASSERT_EQ(app->TapPath(kView + "/KidCard/Avatar"), "");
    Frames(10);
    ASSERT_EQ(app->TapText("Mehmet Ali Yılmaz"), "");
    const protocol::ConnectedKid* mehmet = Listed("Mehmet Ali Yılmaz");
    ASSERT_NE(mehmet, nullptr);
    EXPECT_EQ(dm()->currentKidID(), mehmet->I);
    EXPECT_EQ(v.kidNameText.get()->text(), "Mehmet Ali");
    ASSERT_TRUE(RunUntil([&] {
        return v.statusText.get()->text().rfind("<color=green>●</color> Şu an çevrimiçi", 0) == 0;
    }));

    // A category: rank, both gauges at their angles, the three games.
    Frames(120);
    ASSERT_EQ(app->TapPath(kView + "/Categories/Category1"), "");
    DashboardCategoryBehavior* detail = v.dashPanel.get();
    ASSERT_TRUE(RunUntil([&] { return detail->view().panel.get()->activeInHierarchy(); }));
    Frames(120);
    ASSERT_TRUE(detail->skillDetail().has_value());
    const protocol::UserSkillDetail& answer = *detail->skillDetail();
    EXPECT_EQ(detail->view().rankTitleText.get()->text(), mehmet->RANKS[0]);
    EXPECT_NEAR(AngleZ(detail->view().accuracyArrow.get()),
                dashboard::GaugeAngle(answer.skillAccuracy), 0.01f);
    EXPECT_NEAR(AngleZ(detail->view().competitiveArrow.get()),
                dashboard::GaugeAngle(answer.competitiveness), 0.01f);
    EXPECT_EQ(detail->objList().size(), 3u);
    EXPECT_FALSE(detail->view().criteriaText.get()->text().empty());

    // The graph draws the two weeks.
    ASSERT_EQ(app->TapText("Kullanmaya Başla!"), "") << "the one-time tip";
    ASSERT_EQ(app->TapText("Gelişim Grafiği"), "");
    GraphCreator* graph = detail->view().graphCreator.get();
    ASSERT_TRUE(RunUntil([&] { return graph->view().graphPanel.get()->activeInHierarchy(); }));
    EXPECT_EQ(graph->view().line.get()->positionCount(), 14);
    EXPECT_EQ(graph->view().dateDescText.get()->text(), "Son 14 günün verisi");
    EXPECT_EQ(graph->view().dateStart.get()->text().size(), 5u);  // "dd.MM"
    EXPECT_EQ(graph->view().dateEnd.get()->text().size(), 5u);

    // Favourite songs: three rows that play.
    graph->view().graphPanel.get()->SetActive(false);
    dm()->GetFavorites(4);
    ASSERT_TRUE(RunUntil(
        [&] { return !dm()->FavoritesRequestRunning() && !dm()->favoriteObjs().empty(); }));
    EXPECT_EQ(dm()->favoriteObjs().size(), 3u);
    auto* row = dm()->favoriteObjs()[0].get()->GetComponent<DashboardFavorites>();
    EXPECT_FALSE(row->favInfo().empty());
    EXPECT_TRUE(row->button.get()->interactable());
    EXPECT_EQ(v.favoriteTitle.get()->text(), "Favori Şarkıları");
}

}  // namespace
}  // namespace ab
