// The notification feed: pages and their notices, paging by the key of the last card, the
// cards' texts, icons and actions, feed failures, and the badge with its polls.
#include "tests/scenes/notifications/notifications_fixture.hpp"

namespace ab::test_support {
namespace {

using Dialog = std::pair<std::string, std::string>;

// Turkish text of exactly `n` characters (each "ç" is two bytes).
std::string Chars(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i % 2) ? "ç" : "a";
    return out;
}

class FeedTest : public NotificationsFixture {
  protected:
    // One polling period, then the frames in which its answer comes.
    void Period() {
        app.RunFor(300, 1);
        app.RunFor(0.5);
    }
    engine::GameObject* notice() { return scene.notifications.noNotification; }
    engine::GameObject* loadMore() { return scene.notifications.loadMore; }
    ui::Button* loadMoreButton() { return list()->loadMoreButton(); }
    std::string CardText(NotificationCardBehavior* c) { return c->view().ntfText.get()->text(); }
};

TEST_F(FeedTest, PagesShowTheNoticeAndTheLoadMoreButtonByTheirSize) {
    struct Case {
        int count;
        bool notice, more;
    };
    for (Case c : {Case{0, true, false}, Case{5, false, false}, Case{6, false, true}}) {
        SCOPED_TRACE(c.count);
        SignIn();
        OpenFeed(Page(c.count, 90));
        EXPECT_EQ(Cards().size(), static_cast<size_t>(c.count));
        EXPECT_EQ(Shown(notice()), c.notice);
        EXPECT_EQ(Shown(loadMore()), c.more);
        EXPECT_FALSE(Shown(scene.notifications.loading));
        EXPECT_EQ(SentParams(kFeed).back(), "a=0&b=6");
        app.LoadScene("Login");  // the next case signs in afresh
        fake->ClearRequests();
    }
}

TEST_F(FeedTest, LoadMoreContinuesAfterTheLastKeyAndARefreshStartsOver) {
    SignIn();
    // Keys are the service's, not positions: the next page goes on after the last one shown.
    OpenFeed(Page(6, 90));
    ASSERT_EQ(Cards().size(), 6u);
    EXPECT_EQ(list()->listIndex(), 85);

    fake->Queue(kFeed, platform::FakeAnswer::Service(Page(6, 40)));
    loadMoreButton()->onClick.Invoke();
    EXPECT_FALSE(Shown(loadMore()));
    Settle();
    EXPECT_EQ(SentParams(kFeed).back(), "a=85&b=6");
    ASSERT_EQ(Cards().size(), 12u);
    EXPECT_EQ(CardText(Cards()[0]), "Bildirim 90");
    EXPECT_EQ(CardText(Cards()[6]), "Bildirim 40");
    EXPECT_TRUE(Shown(loadMore()));

    // An empty later page: the notice stays hidden, the button goes, the cards stay.
    fake->Queue(kFeed, platform::FakeAnswer::Service(Page(0, 0)));
    list()->GetAdditionalCards();
    Settle();
    EXPECT_EQ(SentParams(kFeed).back(), "a=35&b=6");
    EXPECT_EQ(Cards().size(), 12u);
    EXPECT_FALSE(Shown(notice()));
    EXPECT_FALSE(Shown(loadMore()));
    EXPECT_EQ(list()->listIndex(), 35);

    // Pull-to-refresh: from the first page again, with the old cards gone.
    fake->Queue(kFeed, platform::FakeAnswer::Service(Page(2, 99)));
    list()->Refresh();
    Settle();
    EXPECT_EQ(SentParams(kFeed).back(), "a=0&b=6");
    ASSERT_EQ(Cards().size(), 2u);
    EXPECT_EQ(CardText(Cards()[0]), "Bildirim 99");
    EXPECT_EQ(scene.notifications.cards->childCount(), 2);
}

TEST_F(FeedTest, ALoadInFlightIgnoresRefreshesAndLoadMore) {
    SignIn();
    OpenFeed(Page(6, 90));
    fake->Hold(true);
    fake->Queue(kFeed, platform::FakeAnswer::Service(Page(1, 10)));
    list()->GetAdditionalCards();
    app.RunFor(0.2);
    ASSERT_TRUE(list()->waitForResponse());
    EXPECT_TRUE(Shown(scene.notifications.loading));
    list()->Refresh();
    list()->GetAdditionalCards();
    fake->Hold(false);
    Settle();
    EXPECT_EQ(SentParams(kFeed).size(), 2u);
    EXPECT_EQ(Cards().size(), 7u);
}

TEST_F(FeedTest, CardTextsAreCutAtFiftyCharactersAndLongOnesOpenTheLargeBox) {
    struct Case {
        int chars;
        bool cut, interactive;
        const char* dialog;  // the box the card opens, none for ""
    };
    const Case cases[] = {{49, false, false, ""},
                          {50, true, true, "ErrorDialog"},
                          {99, true, true, "ErrorDialog"},
                          {100, true, true, "LargeErrorDialog"}};
    std::vector<Note> notes;
    for (const Case& c : cases) notes.push_back({1, 100 - c.chars, Chars(c.chars)});
    SignIn();
    OpenFeed(FeedPage(notes));
    auto cards = Cards();
    ASSERT_EQ(cards.size(), std::size(cases));
    for (size_t i = 0; i < cards.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.chars);
        std::string full = Chars(c.chars);
        EXPECT_EQ(CardText(cards[i]), c.cut ? Chars(50) + "..." : full);
        EXPECT_EQ(cards[i]->shortened(), c.cut);
        ui::Button* action = cards[i]->view().actionButton.get();
        EXPECT_EQ(action->interactable(), c.interactive);
        EXPECT_EQ(Shown(cards[i]->view().actionHint.get()), c.interactive);
        EXPECT_EQ(cards[i]->view().dateText.get()->text(), "12.03.2026 15:00");
        action->onClick.Invoke();
        app.Frame();
        if (*c.dialog) {
            EXPECT_EQ(Dialogs(), (std::vector<Dialog>{{c.dialog, full}}));
        } else {
            EXPECT_TRUE(Dialogs().empty());
        }
        ErrorDialogManager::instance.get()->CloseErrorPanel();
        app.Frame();
    }
}

TEST_F(FeedTest, EachKindGetsItsIconAndItsAction) {
    SignIn();
    OpenFeed(FeedPage({{0, 9, "Yeni sürüm yayında"},
                       {3, 8, "Zeynep'in ekranından bir görüntü", "shots/zeynep 1.png"},
                       {7, 7, "Bilinmeyen tür"}}));
    auto cards = Cards();
    ASSERT_EQ(cards.size(), 3u);
    const auto icons = NotificationIcons();
    const ui::Picture templateIcon = icons[0];

    // An update notice: the bell, and its action only logs.
    EXPECT_EQ(cards[0]->view().icon.get()->picture(), icons[0]);
    cards[0]->view().actionButton.get()->onClick.Invoke();
    EXPECT_TRUE(logLines.Contains("Opening update prompt!"));
    EXPECT_FALSE(Shown(cards[0]->view().actionHint.get()));

    // A kind this app does not know: the template's icon and no action.
    EXPECT_EQ(cards[2]->view().icon.get()->picture(), templateIcon);
    EXPECT_EQ(cards[2]->view().actionButton.get()->onClick.listenerCount(), 0);

    // A screenshot: the camera, and the viewer on the picture's location.
    EXPECT_EQ(cards[1]->view().icon.get()->picture(), icons[2]);
    fake->Queue(kImages, platform::FakeAnswer::Body(Png(20, 30), {{"Content-Type", "image/png"}}));
    cards[1]->view().actionButton.get()->onClick.Invoke();
    EXPECT_TRUE(ViewerOpen());
    ASSERT_TRUE(app.RunUntil([&] { return static_cast<bool>(viewer()->currentTexture()); }, 5));
    EXPECT_EQ(fake->RequestsTo(kImages).back().url, kImages + "shots/zeynep%201.png");
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(FeedTest, AFeedErrorShowsTheNoticeWithoutADialogAndKeepsTheCards) {
    SignIn();
    OpenFeed(R"({"c":[],"err":"Bildirimler alınamadı."})");
    EXPECT_TRUE(Shown(notice()));
    EXPECT_TRUE(Cards().empty());
    EXPECT_TRUE(Dialogs().empty());

    fake->Queue(kFeed, platform::FakeAnswer::Service(Page(6, 50)));
    list()->Refresh();
    Settle();
    fake->Queue(kFeed, platform::FakeAnswer::Service(R"({"err":"Bildirimler alınamadı."})"));
    list()->GetAdditionalCards();
    Settle();
    EXPECT_EQ(Cards().size(), 6u);
    EXPECT_TRUE(Shown(notice()));
    EXPECT_FALSE(Shown(scene.notifications.loading));

    // The transport gives up without an answer: the list is not left loading.
    fake->Queue(kFeed, platform::FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    list()->Refresh();
    Settle();
    EXPECT_FALSE(list()->waitForResponse());
    EXPECT_FALSE(Shown(scene.notifications.loading));
}

TEST_F(FeedTest, TheBadgeShowsTheLoginCountRisesWithPollsAndClearsWhenThePageOpens) {
    SignIn(3);
    engine::GameObject* badge = app.FindPath(kBadge);
    EXPECT_TRUE(Shown(badge));
    EXPECT_EQ(scene.notifications.badgeCount->text(), "3");
    EXPECT_EQ(fake->CountTo(kCount), 0);

    // Every 300 s; a count of 0 or an error never lowers the badge.
    fake->Queue(kCount, platform::FakeAnswer::Service(R"({"a":0})"));
    app.RunFor(299, 1);
    EXPECT_EQ(fake->CountTo(kCount), 0);
    app.RunFor(2, 1);
    app.RunFor(0.5);
    EXPECT_EQ(fake->CountTo(kCount), 1);
    EXPECT_EQ(scene.notifications.badgeCount->text(), "3");
    fake->Queue(kCount, platform::FakeAnswer::Service(R"({"a":9,"err":"Sayı alınamadı."})"));
    Period();
    EXPECT_EQ(fake->CountTo(kCount), 2);
    EXPECT_EQ(scene.notifications.badgeCount->text(), "3");
    fake->Queue(kCount, platform::FakeAnswer::Service(R"({"a":5})"));
    Period();
    EXPECT_EQ(scene.notifications.badgeCount->text(), "5");
    EXPECT_TRUE(Shown(badge));
    EXPECT_TRUE(Dialogs().empty());

    // Opening the page clears it and loads the first page.
    size_t feeds = SentParams(kFeed).size();
    OpenFeed(Page(2, 20));
    EXPECT_FALSE(Shown(badge));
    EXPECT_EQ(SentParams(kFeed).size(), feeds + 1);
    EXPECT_EQ(SentParams(kFeed).back(), "a=0&b=6");
    // ... and a later 0 leaves it hidden.
    fake->Queue(kCount, platform::FakeAnswer::Service(R"({"a":0})"));
    Period();
    EXPECT_FALSE(Shown(badge));
}

TEST_F(FeedTest, BuildingTheMainMenuDoesNotCountAsOpeningTheFeed) {
    SignIn(2);
    app.RunFor(1);
    // Its request would tell the service every notification was seen.
    EXPECT_EQ(fake->CountTo(kFeed), 0);
    EXPECT_EQ(checker()->shownCount(), 2);
}

}  // namespace
}  // namespace ab::test_support
