#pragma once
// The MainMenu scene with the activity feed and detail built in, headless on the manual clock,
// with in-memory stores and the scripted HTTP backend. The dashboard shows kid 7 once the kid
// list came.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activities/activity_card_manager.hpp"
#include "activities/activity_detail_manager.hpp"
#include "core/game_instance_information.hpp"
#include "core/service_call.hpp"
#include "dashboard/dashboard_manager.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "protocol/routes.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/main_menu_manager.hpp"
#include "tests/support/scene_fixture.hpp"
#include "ui/dropdown_header.hpp"

namespace ab::test_support {

inline const std::string kKids(protocol::apiKey_GETCONNECTEDKIDUSERS);
inline const std::string kOnlineStatus(protocol::apiKey_GETKIDONLINESTATUS);
inline const std::string kFeed(protocol::apiKey_GETKIDACTIONLIST);
inline const std::string kRows(protocol::apiKey_GETKIDACTIONS);
inline const std::string kGetBlock(protocol::apiKey_GETVIDEODISABLESTATUS);
inline const std::string kSetBlock(protocol::apiKey_SETVIDEODISABLESTATUS);

inline const std::string kTwoKids = R"({"a":[
  {"I":7,"N":"Elif Naz Yılmaz","H":"3|7|21|2|0|24|24","A":"54 dk","S":"%26"},
  {"I":8,"N":"Mehmet Ali","H":"1|8|20|3|9|22|4","A":"","S":""}]})";

inline const std::string kFeedRoot =
    "MainMenu/MainPanel/Pages/DashPanel/Scroll/Viewport/Content/ActivityFeed";
inline const std::string kDetailList =
    "MainMenu/ActivityDetailPanel/Body/ActivityDetail/List/Viewport/Content";

// A feed page of `n` activities numbered from `first`, categories 1..6 in turn.
inline std::string FeedPage(int n, int first = 1) {
    std::string items;
    for (int i = first; i < first + n; ++i) {
        if (!items.empty()) items += ",";
        items += R"({"U":7,"ORDERID":)" + std::to_string(i) + R"(,"T":"Etkinlik )" +
                 std::to_string(i) + R"(","C":)" + std::to_string((i - 1) % 6 + 1) + R"(,"H":"2)" +
                 std::to_string(i % 10) + R"(.12.2026 16:4)" + std::to_string(i % 10) +
                 R"(","D":15})";
    }
    return R"({"c":[)" + items + "]}";
}

// One detail row: category, item key, description, and T's fields.
inline std::string Row(int category, const std::string& key, const std::string& desc,
                       const std::string& t) {
    return R"({"C":")" + std::to_string(category) + "|" + key + "|" + desc + R"(","T":")" + t +
           R"("})";
}
inline std::string RowsPage(const std::vector<std::string>& rows) {
    std::string all;
    for (const auto& r : rows) all += (all.empty() ? "" : ",") + r;
    return R"({"d":[)" + all + "]}";
}
// `n` rows of category 1, the first of each `perDay` carrying a date.
inline std::string DatedRows(int n, int perDay = 4, int day = 23) {
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i) {
        std::string t = "1" + std::to_string(i % 6) + " dk|1" + std::to_string(i % 10) + ":00";
        if (i % perDay == 0) t += "|" + std::to_string(day - i / perDay) + ".12.2026";
        rows.push_back(Row(1, "oyun-" + std::to_string(i), "Oyun " + std::to_string(i), t));
    }
    return RowsPage(rows);
}

class ActivitiesFixture : public SceneFixture {
  protected:
    ActivitiesFixture() {
        RegisterMainMenuScene(app.engine(), &scene);
        fake->Always(kOnlineStatus, platform::FakeAnswer::Service(R"({"b":0,"c":"Dün"})"));
    }

    // Loads the scene with the kid list and the feed's first page, and runs until every answer
    // was handled and the cards are in.
    void Start(const std::string& firstPage = FeedPage(3), const std::string& kids = kTwoKids) {
        fake->Queue(kKids, platform::FakeAnswer::Service(kids));
        fake->Queue(kFeed, platform::FakeAnswer::Service(firstPage));
        app.LoadScene("MainMenu");
        ASSERT_NE(feed(), nullptr);
        Settle();
    }
    void Settle(double extra = 0.5) {
        ASSERT_TRUE(app.RunUntil(
            [this] {
                return fake->InFlight() == 0 && !feed()->waitForResponse() &&
                       !detail()->waitForResponse();
            },
            5));
        app.RunFor(extra);
    }
    // Opens the detail of the shown kid with `page` as its first page.
    void OpenDetail(const std::string& page) {
        fake->Queue(kRows, platform::FakeAnswer::Service(page));
        detail()->GetActivityDetails();
        Settle();
    }

    ActivityCardManager* feed() { return scene.activities.feed; }
    ActivityDetailManager* detail() { return scene.activities.detail; }
    using SceneFixture::Shown;
    bool Shown(engine::GameObject* g) { return g && g->activeInHierarchy(); }
    static std::string Label(engine::GameObject* g, const std::string& child) {
        engine::GameObject* c = g ? g->FindChild(child) : nullptr;
        auto* t = c ? c->GetComponent<ui::Text>() : nullptr;
        return t ? t->text() : "<none>";
    }

    MainMenuScene scene;
};

}  // namespace ab::test_support
