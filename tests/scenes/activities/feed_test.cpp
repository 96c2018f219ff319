// The activity feed on the dashboard page against the scripted HTTP backend: pages of six with
// the load-more control, the notices, refreshes ignored while a page runs, pages that never
// arrive, card icons and the card's tap into the detail.
#include <gtest/gtest.h>

#include "engine/ui/scroll_rect.hpp"
#include "protocol/records/kids.hpp"
#include "tests/scenes/activities/activities_fixture.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using namespace test_support;

// Each test scripts the feed's answers, drives the feed through its own methods or through taps,
// then compares the requests sent with what the panel shows. An answer has to be queued before the
// action that asks for it, and Settle has to run before the result is checked, because a page
// arrives and is laid out over several frames.
class FeedTest : public ActivitiesFixture {
  protected:
    const ActivityCardManager::View& v() { return feed()->view(); }
    std::vector<std::string> CardTexts() {
        std::vector<std::string> out;
        for (auto& c : feed()->cards()) out.push_back(Label(c.get(), "Text"));
        return out;
    }
    // There is no bounds check, so i must be below cards().size(). Don't keep the pointer across a
    // Refresh, which replaces the cards.
    ActivityCardBehavior* Card(size_t i) {
        return feed()->cards()[i].get()->GetComponent<ActivityCardBehavior>();
    }
};

TEST_F(FeedTest, AFullPageOfSixOffersMoreAndAnEmptyNextPageHidesItWithoutANotice) {
    Start(FeedPage(6));
    EXPECT_EQ(LastParams(kFeed), "a=0&b=6");
    ASSERT_EQ(feed()->cards().size(), 6u);
    EXPECT_EQ(CardTexts().front(), "Etkinlik 1");
    EXPECT_EQ(Label(feed()->cards()[1].get(), "Date"), "22.12.2026 16:42");
    // listIndex is the offset of the next page: with six cards listed, the next request below asks
    // with a=6.
    EXPECT_EQ(feed()->listIndex(), 6);
    EXPECT_TRUE(Shown(v().loadMoreObj)) << "exactly six: more may follow";
    // Sibling indices count from 0, so the last child is childCount() - 1. Cards added later must
    // still end up before the control.
    EXPECT_EQ(v().loadMoreObj.get()->GetSiblingIndex(),
              v().activityCardPanel.get()->childCount() - 1)
        << "the control stays at the end of the list";
    EXPECT_FALSE(Shown(v().noActivityFound));
    EXPECT_FALSE(Shown(v().noKidFound));
    EXPECT_FALSE(Shown(v().loadingText));

    // A full page can't tell whether more follow, so only this empty answer reveals that the total
    // was exactly six.
    fake->Queue(kFeed, FakeAnswer::Service(R"({"c":[]})"));
    // Position 0 is the bottom of the list. The two frames let the scroll take effect before the
    // tap looks for the control on screen.
    scene.shell.page(MainMenuPage::Dashboard).scroll->SetVerticalNormalizedPosition(0);
    app.RunFrames(2);
    ASSERT_EQ(app.TapText("Daha fazla göster"), "") << "the control sits at the list's end";
    Settle();
    EXPECT_EQ(LastParams(kFeed), "a=6&b=6");
    EXPECT_EQ(feed()->cards().size(), 6u);
    EXPECT_FALSE(Shown(v().loadMoreObj));
    EXPECT_FALSE(Shown(v().noActivityFound)) << "a later empty page is no notice";
    EXPECT_FALSE(Shown(v().noKidFound));
}

TEST_F(FeedTest, ASecondPageAppendsAndAShortPageHidesTheControl) {
    Start(FeedPage(6));
    // Two cards numbered from 7, so the last is "Etkinlik 8". Two is fewer than the six asked for,
    // which marks the end of the feed.
    fake->Queue(kFeed, FakeAnswer::Service(FeedPage(2, 7)));
    feed()->GetAdditionalCards();
    Settle();
    EXPECT_EQ(CardTexts().size(), 8u);
    EXPECT_EQ(CardTexts().back(), "Etkinlik 8");
    EXPECT_EQ(feed()->listIndex(), 8);
    EXPECT_FALSE(Shown(v().loadMoreObj));
    // A refresh starts over from the first page with a fresh list.
    fake->Queue(kFeed, FakeAnswer::Service(FeedPage(5, 20)));
    feed()->Refresh();
    Settle();
    EXPECT_EQ(LastParams(kFeed), "a=0&b=6");
    EXPECT_EQ(CardTexts(), (std::vector<std::string>{"Etkinlik 20", "Etkinlik 21", "Etkinlik 22",
                                                     "Etkinlik 23", "Etkinlik 24"}));
    EXPECT_EQ(feed()->listIndex(), 5);
    app.RunFrames(2);  // the old cards are destroyed at the end of their frame
    // If the eight old cards were still there, the count would be 8 + 5 + 1 = 14.
    EXPECT_EQ(v().activityCardPanel.get()->childCount(), 6) << "five cards and the control";
}

// The no-kid notice needs both a false hasKid and a kid list that is known and empty. Every other
// combination here gives the no-activity notice, and a null list counts as unknown, not as empty.
TEST_F(FeedTest, AnEmptyFirstPageChoosesItsNotice) {
    Start(R"({"c":[]})");
    auto none = std::make_shared<protocol::ConnectedKids>();
    auto one = std::make_shared<protocol::ConnectedKids>();
    one->a.emplace_back();
    struct Case {
        const char* what;
        bool hasKid;
        std::shared_ptr<protocol::ConnectedKids> kids;
        bool noActivity, noKid;
    } cases[] = {
        {"a parent with a kid", true, none, true, false},
        {"no kid, an empty kid list", false, none, false, true},
        {"no kid flag, a kid in the list", false, one, true, false},
        {"no kid flag, no list known", false, nullptr, true, false},
    };
    // The cases share one scene, so each refresh must also hide the notice left by the case before
    // it.
    for (const Case& c : cases) {
        GameInstanceInformation::currentUser->hasKid = c.hasKid;
        GameInstanceInformation::connectedKids = c.kids;
        fake->Queue(kFeed, FakeAnswer::Service(R"({"c":[]})"));
        feed()->Refresh();
        Settle();
        EXPECT_EQ(Shown(v().noActivityFound), c.noActivity) << c.what;
        EXPECT_EQ(Shown(v().noKidFound), c.noKid) << c.what;
        EXPECT_FALSE(Shown(v().loadMoreObj)) << c.what;
    }
}

TEST_F(FeedTest, TheServicesErrorShowsTheNoActivityNoticeAndKeepsTheCards) {
    Start(FeedPage(6));
    // Unlike an empty further page, an error on a further page does show the notice. The offset
    // stays at 6 because nothing was added.
    fake->Queue(kFeed, FakeAnswer::Service(R"({"err":"Bir hata oluştu."})"));
    feed()->GetAdditionalCards();
    Settle();
    EXPECT_EQ(feed()->cards().size(), 6u);
    EXPECT_TRUE(Shown(v().noActivityFound));
    EXPECT_FALSE(Shown(v().noKidFound));
    EXPECT_FALSE(Shown(v().loadMoreObj));
    EXPECT_FALSE(feed()->waitForResponse());
    EXPECT_EQ(feed()->listIndex(), 6);
}

TEST_F(FeedTest, ARefreshOrLoadMoreWhileAPageRunsIsIgnored) {
    Start(FeedPage(6));
    // Holding the answers keeps the page in flight, so the calls below really do meet a busy feed.
    fake->Hold(true);
    fake->Queue(kFeed, FakeAnswer::Service(FeedPage(6, 7)));
    feed()->GetAdditionalCards();
    app.RunFrames(3);
    ASSERT_TRUE(feed()->waitForResponse());
    EXPECT_TRUE(Shown(v().loadingText));
    feed()->Refresh();
    feed()->GetAdditionalCards();
    feed()->LoadActivityCards(3);
    app.RunFrames(3);
    // The first page and one further page make two; the three calls made while busy add none.
    EXPECT_EQ(Sent(kFeed), 2u) << "one page at a time";
    EXPECT_EQ(feed()->cards().size(), 6u) << "the refresh did not clear the list";
    fake->Hold(false);
    Settle();
    // 6 + 6: the held page is still appended once it is released.
    EXPECT_EQ(feed()->cards().size(), 12u);
    EXPECT_FALSE(Shown(v().loadingText));
}

TEST_F(FeedTest, CardsAppearOneAfterAnotherAndStayBusyUntilTheLast) {
    Start(FeedPage(1));
    fake->Queue(kFeed, FakeAnswer::Service(FeedPage(6, 10)));
    feed()->Refresh();
    // Stops at the first card, while the rest of the page is still to be laid out.
    ASSERT_TRUE(app.RunUntil([this] { return !feed()->cards().empty(); }, 5));
    EXPECT_LT(feed()->cards().size(), 6u);
    // The busy flag outlasts the answer: the loading text is already gone, but the flag clears
    // only after the last card.
    EXPECT_TRUE(feed()->waitForResponse()) << "a refresh now would clear a page being laid out";
    EXPECT_FALSE(Shown(v().loadingText));
    app.RunFor(0.5);
    EXPECT_EQ(feed()->cards().size(), 6u);
    EXPECT_FALSE(feed()->waitForResponse());
}

TEST_F(FeedTest, APageThatNeverArrivesLeavesTheFeedReady) {
    // Queued by hand rather than through Start, because the very first page has to fail while the
    // kids list still loads.
    fake->Queue(kFeed, FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    fake->Queue(kKids, FakeAnswer::Service(kTwoKids));
    app.LoadScene("MainMenu");
    Settle();
    EXPECT_FALSE(feed()->waitForResponse());
    EXPECT_FALSE(Shown(v().loadingText));
    EXPECT_TRUE(Shown(v().loadFailed));
    EXPECT_FALSE(Shown(v().noKidFound));
    EXPECT_TRUE(Dialogs().empty()) << "the first page's failure is the notice, not a message";

    fake->Queue(kFeed, FakeAnswer::Service(FeedPage(6)));
    feed()->Refresh();
    Settle();
    EXPECT_FALSE(Shown(v().loadFailed));
    EXPECT_EQ(feed()->cards().size(), 6u);

    // A further page the parent asked for: a message, and the control to try again.
    fake->Queue(kFeed, FakeAnswer::Failure(platform::HttpOutcome::ConnectFailed));
    feed()->GetAdditionalCards();
    Settle();
    EXPECT_EQ(Dialogs(), (std::vector<std::string>{std::string(kNoConnectionMessage)}));
    EXPECT_TRUE(Shown(v().loadMoreObj));
    // The offset has not moved, so another try asks for the same page.
    EXPECT_EQ(feed()->listIndex(), 6);
}

TEST_F(FeedTest, ACardShowsItsCategorysPictureAndTheFirstOutsideTheList) {
    Start(R"({"c":[{"T":"Kitap","C":3,"H":"dün"},{"T":"Yeni tür","C":12,"H":"bugün"},
                   {"T":"Sıfır","C":0,"H":"bugün"},{"T":"Sanat","C":6,"H":"bugün"}]})");
    ASSERT_EQ(feed()->cards().size(), 4u);
    const auto& icons = Card(0)->view().categoryIcons;
    auto shown = [&](size_t i) { return Card(i)->view().icon.get()->picture(); };
    // Categories count from 1, so the picture is icons[C - 1]: 3 gives icons[2] and 6 gives
    // icons[5]. Both 12 and 0 fall outside the list and get icons[0].
    EXPECT_TRUE(shown(0) == icons[2]);
    EXPECT_TRUE(shown(1) == icons[0]);
    EXPECT_TRUE(shown(2) == icons[0]);
    EXPECT_TRUE(shown(3) == icons[5]);
    // Only the picture falls back; the card's record keeps the category it was sent.
    EXPECT_EQ(Card(1)->activity().C, 12);
    EXPECT_EQ(Label(feed()->cards()[1].get(), "Text"), "Yeni tür");
}

TEST_F(FeedTest, TappingACardOpensTheShownKidsDetailAndLoadsItOnce) {
    Start(FeedPage(2));
    ASSERT_EQ(scene.dashboard.manager->currentKidID(), 7);
    scene.shell.page(MainMenuPage::Dashboard).scroll->SetVerticalNormalizedPosition(0);
    app.RunFrames(2);
    fake->Queue(kRows, FakeAnswer::Service(DatedRows(3)));
    auto center = app.driver().ScreenCenter(feed()->cards()[1].get());
    // The centre is optional and must be checked before it is dereferenced below.
    ASSERT_TRUE(center);
    app.driver().TapScreen(*center);
    Settle();
    EXPECT_TRUE(Shown(scene.shell.panel(MainMenuPanel::ActivityDetail).root));
    EXPECT_EQ(LastParams(kRows), "a=7&b=0&c=12");
    EXPECT_EQ(app.Label("MainMenu/ActivityDetailPanel/Body/ActivityDetail/KidName"),
              "Elif Naz Yılmaz");
    // Again for the same kid: the panel as it is, nothing asked.
    scene.shell.menu->OpenMainPanel();
    // Calls the card's handler directly, with no further answer queued, since the kid's rows are
    // already loaded.
    Card(0)->TaskOnClick();
    app.RunFrames(3);
    EXPECT_EQ(Sent(kRows), 1u);
    EXPECT_TRUE(Shown(scene.shell.panel(MainMenuPanel::ActivityDetail).root));
}

}  // namespace
}  // namespace ab
