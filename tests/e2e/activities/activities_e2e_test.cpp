// The demo parent's activities against the running reference service over loopback: the feed
// pages through two weeks of activities, the first kid's detail pages in under its date
// headers, a video row asks for its clip, and blocking then unblocking a video shows the other
// question each next time while the service keeps the state.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "activities/activity_card_manager.hpp"
#include "activities/activity_detail_manager.hpp"
#include "activities/video_info_manager.hpp"
#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "dashboard/dashboard_manager.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/settings.hpp"
#include "scenes/main_menu_scene.hpp"
#include "tests/support/main_menu_e2e.hpp"
#include "ui/dropdown_header.hpp"

namespace ab {
namespace {

class ActivitiesE2e : public e2e::MainMenuE2e {
  protected:
    ActivitiesE2e() : MainMenuE2e("activities-e2e") {}
    void SignIn() {
        ASSERT_EQ(e2eApp->SignInByEmail("demo@annebaba.test", "Demo1234"), "");
        ASSERT_TRUE(RunUntil([&] {
            auto* d = DashboardManager::instance.get();
            return d && d->kidUserSet() && feed() && !feed()->cards().empty() &&
                   !feed()->waitForResponse();
        }));
    }
    ActivityCardManager* feed() { return scene.activities.feed; }
    ActivityDetailManager* detail() { return scene.activities.detail; }
    std::vector<ActivityDetailBehavior*> Rows() {
        std::vector<ActivityDetailBehavior*> out;
        for (auto* b : detail()
                           ->view()
                           .scrollPanelTransform.get()
                           ->gameObject()
                           .GetComponentsInChildren<ActivityDetailBehavior>(true))
            if (!b->gameObject().destroyPending()) out.push_back(b);
        return out;
    }
    bool PanelShown() {
        engine::GameObject* p = detail()->view().hidePanel.get();
        return p && p->activeInHierarchy();
    }
    // The hide button's question for `row`, as the service's state makes it.
    std::string Ask(ActivityDetailBehavior* row) {
        row->view().hideButton.get()->onClick.Invoke();
        if (!RunUntil([&] { return PanelShown() && !row->statusQueryRunning(); })) return "<none>";
        return detail()->view().panelText.get()->text();
    }
};

TEST_F(ActivitiesE2e, TwoWeeksPageInAVideoPlaysAndItsBlockTurnsOverAndStays) {
    ASSERT_FALSE(env.url().empty()) << "the service did not start";
    SignIn();

    // The feed: pages of six until the two weeks of all three kids are in.
    EXPECT_EQ(feed()->cards().size(), 6u);
    int pages = 1;
    while (feed()->view().loadMoreObj.get()->activeSelf() && pages < 40) {
        feed()->GetAdditionalCards();
        ASSERT_TRUE(RunUntil([&] { return !feed()->waitForResponse(); }));
        ++pages;
    }
    const size_t cards = feed()->cards().size();
    EXPECT_GE(cards, 3u * 14 * 2 - 9) << "two or three a day for each kid, today's maybe not yet";
    EXPECT_LE(cards, 3u * 14 * 3);
    EXPECT_EQ(feed()->listIndex(), static_cast<int>(cards));
    std::set<std::string> days;
    for (auto& c : feed()->cards())
        days.insert(
            c.get()->GetComponent<ActivityCardBehavior>()->activity().H.str().substr(0, 10));
    EXPECT_GE(days.size(), 13u);
    EXPECT_LE(days.size(), 14u);

    // The shown kid's detail: pages of twelve under one header per day.
    const int32_t kid = DashboardManager::instance.get()->currentKidID();
    detail()->GetActivityDetails();
    ASSERT_TRUE(RunUntil([&] { return !detail()->waitForResponse() && !Rows().empty(); }));
    EXPECT_EQ(detail()->loadedKidID(), kid);
    EXPECT_EQ(Rows().size(), 12u);
    // A count that is a multiple of twelve ends with an empty page.
    for (int page = 0; detail()->view().loadMore.get()->activeSelf() && page < 10; ++page) {
        detail()->LoadMore();
        ASSERT_TRUE(RunUntil([&] { return !detail()->waitForResponse(); }));
    }
    EXPECT_FALSE(detail()->view().loadMore.get()->activeSelf());
    EXPECT_FALSE(detail()->view().noDetailFoundText.get()->activeSelf());
    app->RunFrames(3);
    const size_t rows = Rows().size();
    EXPECT_GE(rows, 14u * 2 - 3);
    EXPECT_LE(rows, 14u * 3);
    std::set<std::string> headers;
    for (auto& ref : detail()->detailCards()) {
        auto* h = ref.get()->GetComponent<DropdownHeader>();
        ASSERT_NE(h, nullptr) << "every row of the service's pages sits under its day";
        EXPECT_TRUE(headers.insert(h->headerText.get()->text()).second)
            << "one header per day, also across pages: " << h->headerText.get()->text();
    }
    EXPECT_GE(headers.size(), 13u);

    // A video row asks for its clip.
    ActivityDetailBehavior* video = nullptr;
    for (auto* r : Rows())
        if (ActivityDetailBehavior::IsVideoCategory(r->categoryID())) {
            video = r;
            break;
        }
    ASSERT_NE(video, nullptr) << "two weeks hold books, songs or films";
    EXPECT_TRUE(video->view().hideButton.get()->gameObject().activeSelf());
    video->view().activityButton.get()->onClick.Invoke();
    VideoInfoManager* player = VideoInfoManager::instance.get();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !VideoInfoManager::waitForResponse; }));
    EXPECT_TRUE(player->currentVideoInfo().err.empty()) << player->currentVideoInfo().err.str();
    EXPECT_NE(player->currentVideoInfo().url.str().find("demo-klip.mp4"), std::string::npos);
    EXPECT_LT(player->currentVideoInfo().pStart, player->currentVideoInfo().pEnd);
    VideoInfoManager::HaltVideoPlayer();
    app->RunFrames(3);

    // Block, then unblock: the other question each next time, kept by the service.
    EXPECT_EQ(Ask(video), kBlockVideoQuestion);
    detail()->view().confirmButton.get()->onClick.Invoke();
    EXPECT_FALSE(PanelShown());
    // The set request is not awaited; the question turns once the service has it.
    EXPECT_TRUE(RunUntil([&] { return Ask(video) == kUnblockVideoQuestion; }, 20));
    detail()->view().confirmButton.get()->onClick.Invoke();
    EXPECT_TRUE(RunUntil([&] { return Ask(video) == kBlockVideoQuestion; }, 20));
    detail()->CloseHidePanel();
}

}  // namespace
}  // namespace ab
