// The dashboard inside the MainMenu scene against the scripted HTTP backend: the shown kid,
// the selector, the online status, the entry animation, the first-use guidance, favourites,
// the skill detail with its gauges and games, and the history graph.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/prefs.hpp"
#include "tests/scenes/dashboard/dashboard_fixture.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using namespace test_support;

// Exercises the dashboard from request to screen: answers are scripted, the scene is loaded or a
// tile tapped, the manual clock runs until the requests are answered, and the resulting texts,
// colours, angles and sent parameters are compared. An answer has to be queued before the action
// that sends its request. After a normal start kid 7 is the shown kid, and the expected request
// parameters build on that id. The helpers open the selector or a category through taps, as a user
// would, and read rows back as plain pairs. The tip flags are globals, so tests that want no tip
// over the detail set its flag before Start.
class DashboardTest : public DashboardFixture {
  protected:
    // Reads the rank labels in view order, so that one comparison covers all of them, including
    // labels left over from the kid shown before.
    std::vector<std::string> Ranks() {
        std::vector<std::string> r;
        for (const auto& t : v().rankTexts) r.push_back(Text(t));
        return r;
    }
    // The angle about the axis out of the screen, in degrees in (-180, 180].
    static float AngleZ(const engine::Ref<ui::RectTransform>& rt) {
        // An arrow swung to the negative side reads as a large positive angle: 291.2 becomes
        // -68.8, which can be compared with the expected value directly.
        float z = rt.get()->localEulerAngles().z;
        return z > 180 ? z - 360 : z;
    }
    // Opens category `category` with `answer` and runs until the rows and the gauges are done.
    void OpenCategory(int category, const std::string& answer) {
        // An earlier category leaves its detail page open in place of the main page, so the main
        // page is restored before a tile is tapped. A failed ASSERT in this helper ends the helper
        // alone; the calling test carries on.
        dm()->view().menu.get()->OpenMainPanel();
        fake->Queue(kDetail, FakeAnswer::Service(answer));
        ASSERT_EQ(TapCategory(category), "");
        // The arrows swing for 1.5 seconds after the answer, so 2 seconds let them come to rest.
        Settle(2.0);
    }
    // Labels are taken by position, the game's name first and its count second. Changing the order
    // of the texts inside a row breaks this helper, and a row with fewer than two labels would be
    // read out of bounds.
    std::vector<std::pair<std::string, std::string>> GameRows() {
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto& r : detail()->objList()) {
            auto labels = r.get()->GetComponentsInChildren<ui::Text>(true);
            rows.emplace_back(labels[0]->text(), labels[1]->text());
        }
        return rows;
    }
    // Opens the selector and taps the entry that reads `name`.
    void ShowKid(const std::string& name) {
        // The avatar on the kid card is what opens the selector. With a single kid it does not
        // open, so this helper needs a list of several kids.
        ASSERT_EQ(Tap(kKidCard + "/Avatar"), "");
        ASSERT_TRUE(Shown(v().selectKidPanel));
        app.RunFor(0.3);  // lays the entries out
        ASSERT_EQ(app.TapText(name), "");
        app.RunFor(2.0);
    }
    // Rows are created while the test runs, so their paths are not known up front. This walks up
    // the parents and puts each name in front, giving a path from the root that Tap accepts.
    static std::string PathOf(engine::GameObject* g) {
        std::string p = g->name();
        for (engine::GameObject* a = g->parent(); a; a = a->parent()) p = a->name() + "/" + p;
        return p;
    }
    // Follows the references without checks, so the scene must be loaded first.
    ui::Polyline* Line() { return detail()->view().graphCreator.get()->view().line.get(); }
};

TEST_F(DashboardTest, ShowsTheFirstKidWithItsTextsAndStatus) {
    Start();
    EXPECT_EQ(dm()->currentKidID(), 7);
    EXPECT_EQ(dm()->GetCurrentKidID(), 7);
    EXPECT_TRUE(dm()->kidUserSet());
    // The middle name still fits, but adding the surname does not, so the surname is dropped.
    EXPECT_EQ(Text(v().kidNameText), "Ayşe Nur");  // "Ayşe NurYılmaz" has 14 characters
    EXPECT_EQ(Text(v().playtimeText), "1 sa 5 dk");
    EXPECT_EQ(Ranks(), (std::vector<std::string>{"%12", "%30", "%8", "%41", "%2"}));
    // Avatar numbers count from 1 and the icons from 0: the first field of this kid's record is 3,
    // which picks icon 2.
    EXPECT_TRUE(v().kidAvatar.get()->picture() == v().avatarIcons[2]);
    // The first status field picks the dot's colour, 1 for green and 0 for red, and the bar inside
    // the text becomes a line break.
    EXPECT_EQ(Text(v().statusText), "<color=green>●</color> Şu an çevrimiçi\nCihaz: Tablet");
    EXPECT_EQ(LastParams(kStatus), "a=7");
    EXPECT_TRUE(Shown(v().multUserIcon));
    EXPECT_FALSE(Shown(v().noKidFound));
    EXPECT_FALSE(Shown(v().loading));
    EXPECT_FALSE(Shown(v().selectKidPanel));
}

TEST_F(DashboardTest, SelectorShowsTheTappedKidKeepingRanksItDoesNotHave) {
    Start();
    ASSERT_EQ(Tap(kKidCard + "/Avatar"), "");
    EXPECT_TRUE(Shown(v().selectKidPanel));
    EXPECT_EQ(v().kidAvatar.get()->color().a, 0) << "the avatar hides while the selector is open";
    EXPECT_EQ(Text(v().kidNameText), "");
    ASSERT_EQ(dm()->selectKidObjs().size(), 3u);
    // Entries follow the order of the kid list, so index 1 is kid 8.
    auto* second = dm()->selectKidObjs()[1].get()->GetComponent<DashboardKidBehavior>();
    EXPECT_EQ(second->nameText.get()->text(), "Ali Abdurrahman Can") << "the full name";
    EXPECT_TRUE(second->avatarImg.get()->picture() == v().avatarIcons[0])
        << "avatar 12 is beyond the eight pictures";

    // Choosing another kid asks for that kid's status at once, so the answer is queued before the
    // tap.
    fake->Queue(kStatus, FakeAnswer::Service(R"({"b":0,"c":"Son görülme: dün"})"));
    ShowKid("Ali Abdurrahman Can");
    EXPECT_EQ(dm()->currentKidID(), 8);
    EXPECT_FALSE(Shown(v().selectKidPanel));
    EXPECT_EQ(v().kidAvatar.get()->color(), ui::Color::White());
    EXPECT_EQ(Text(v().kidNameText), "Ali Can");  // the long word is skipped
    EXPECT_EQ(Text(v().playtimeText), "...");
    EXPECT_TRUE(v().kidAvatar.get()->picture() == v().avatarIcons[0]);
    // This kid has three ranks, %1 to %3. The fourth and fifth labels are not written and still
    // show %41 and %2 from the kid shown before.
    EXPECT_EQ(Ranks(), (std::vector<std::string>{"%1", "%2", "%3", "%41", "%2"}));
    EXPECT_EQ(LastParams(kStatus), "a=8");
    EXPECT_EQ(Text(v().statusText), "<color=red>●</color> Son görülme: dün");

    // Showing the same kid again sends no new status request.
    size_t statusBefore = Sent(kStatus);
    // The scripted backend has no status answer left at this point; the count and the unchanged
    // label show that none was needed.
    ShowKid("Ali Abdurrahman Can");
    EXPECT_EQ(Sent(kStatus), statusBefore);
    EXPECT_EQ(Text(v().statusText), "<color=red>●</color> Son görülme: dün");
}

TEST_F(DashboardTest, ARefetchedListShowsTheFirstKidAgain) {
    Start();
    // The test changes kids more than once, so a standing answer serves the status requests
    // instead of one queued answer per change.
    fake->Always(kStatus, FakeAnswer::Service(kOnline));
    ShowKid("Zeynep");
    ASSERT_EQ(dm()->currentKidID(), 9);
    // The same kids in new record objects: the chosen kid's record is no longer listed.
    Refetch(kThreeKids);
    // The choice is tied to the record object and not to the id. Kid 9 is in the new list too, yet
    // the dashboard falls back to the first entry.
    EXPECT_EQ(dm()->currentKidID(), 7);
    EXPECT_EQ(Text(v().kidNameText), "Ayşe Nur");
    // A refresh with the list unchanged keeps the kid and only replays the entry animation.
    size_t status = Sent(kStatus);
    // The status count was taken before this wait, so a late request from the refetch would also
    // show up as a difference below.
    app.RunFor(2);
    dm()->RefreshDashboard();
    EXPECT_TRUE(dm()->EntryAnimationRunning());
    EXPECT_EQ(dm()->currentKidID(), 7);
    app.RunFor(1);
    EXPECT_EQ(Sent(kStatus), status);
}

TEST_F(DashboardTest, OneKidHasNoSelectorAndNoKidsShowTheNotice) {
    Start(kOneKid);
    EXPECT_FALSE(Shown(v().multUserIcon));
    // Called directly, as there is no selector icon. The call must leave the card as it was:
    // opening the panel would hide the avatar and clear the name.
    dm()->ShowSelectKidPanel();
    EXPECT_FALSE(Shown(v().selectKidPanel));
    EXPECT_TRUE(dm()->selectKidObjs().empty());
    EXPECT_EQ(v().kidAvatar.get()->color(), ui::Color::White());
    EXPECT_EQ(Text(v().kidNameText), "Ayşe Nur");
    // A refetch of the single kid: the default choice sees the same id and resumes.
    Refetch(kOneKid);
    EXPECT_EQ(dm()->currentKidID(), 7);
    // The single request is the one from Start. Since the refetched kid has the id already shown,
    // its status is not asked for again.
    EXPECT_EQ(Sent(kStatus), 1u);

    Refetch(R"({"a":[]})");
    EXPECT_TRUE(Shown(v().noKidFound));
    // Losing the last kid has to stop both the timer and any running request, or the dashboard
    // would go on asking about a kid that is gone.
    EXPECT_FALSE(dm()->doRefresh());
    EXPECT_FALSE(dm()->StatusRequestRunning());
    // Runs 400 seconds at 2 frames per second, long enough for two 180 second intervals to pass if
    // the timer were still alive.
    app.RunFor(400, 2);
    EXPECT_EQ(Sent(kStatus), 1u) << "no kid, no status request";
}

TEST_F(DashboardTest, WaitsForTheKidListAndIgnoresCategoryTapsUntilAKidIsShown) {
    // The list takes 120 frames to arrive, which leaves time to look at the dashboard and tap it
    // before any kid is known.
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids).After(120));
    fake->Queue(kStatus, FakeAnswer::Service(kOnline));
    app.LoadScene("MainMenu");
    app.RunFor(0.5);
    EXPECT_TRUE(Shown(v().loading));
    EXPECT_FALSE(Shown(v().noKidFound)) << "the parent has kids; they are on the way";
    EXPECT_FALSE(dm()->kidUserSet());
    // The empty result means the tap itself went through. It is the dashboard that ignores it, as
    // the missing detail request shows.
    EXPECT_EQ(TapCategory(1), "");
    app.RunFor(0.2);
    EXPECT_EQ(Sent(kDetail), 0u);
    // An ignored tap must not use up the tip or the tutorial, which are shown once and would then
    // be lost to the user.
    EXPECT_FALSE(GameInstanceInformation::displayedDashTip);
    EXPECT_FALSE(GameInstanceInformation::displayedDashTutorial);
    EXPECT_FALSE(Shown(v().dashLockPanel));
    Settle();
    EXPECT_FALSE(Shown(v().loading));
    EXPECT_EQ(dm()->currentKidID(), 7);
}

TEST_F(DashboardTest, StatusIsAskedAgainOnlyAfterMoreThan180Seconds) {
    Start();
    ASSERT_TRUE(dm()->doRefresh());
    // The timer value is the scene time at which the status answer was handled, so it serves as
    // the base for the limits below.
    const double first = dm()->refreshTimer();
    auto& time = app.engine().time();
    auto runTo = [&](double t) {
        // At 4 frames per second a step is 0.25 seconds, so the checks half a second either side
        // of 180 lie two frames away from the limit.
        ASSERT_TRUE(app.RunUntil([&] { return time.time() >= t; }, 400, 4));
    };
    runTo(first + 179.5);
    EXPECT_EQ(Sent(kStatus), 1u);
    // The answer to the second request takes 20 s (80 frames at 4 per second) and carries err.
    fake->Queue(kStatus, FakeAnswer::Service(R"({"err":"Durum alınamadı"})").After(80));
    runTo(first + 180.5);
    EXPECT_EQ(Sent(kStatus), 2u);
    ASSERT_TRUE(app.RunUntil([&] { return dm()->doRefresh(); }, 60, 4));
    const double second = dm()->refreshTimer();
    // The request goes out about 180 seconds after the first answer and takes 20 more, so the new
    // base lies near first + 200.
    EXPECT_GT(second, first + 199) << "the timer restarts when the answer is handled";
    // An answer with err keeps the label and still runs the timer.
    EXPECT_EQ(Text(v().statusText), "<color=green>●</color> Şu an çevrimiçi\nCihaz: Tablet");
    EXPECT_TRUE(dm()->doRefresh());
    EXPECT_TRUE(Dialogs().empty());
    // An answer that never comes starts no timer.
    fake->Hold(true);
    // If the interval ran from the second request, the third would be due about 160 seconds after
    // this answer and would already have been sent here.
    runTo(second + 179.5);
    EXPECT_EQ(Sent(kStatus), 2u) << "counted from the answer, not from the request";
    runTo(second + 180.5);
    EXPECT_EQ(Sent(kStatus), 3u);
    // While the third request hangs, the timer is off, so even 400 more seconds bring no fourth
    // request.
    app.RunFor(400, 2);
    EXPECT_EQ(Sent(kStatus), 3u);
    EXPECT_FALSE(dm()->doRefresh());
    // StopRefresher drops the request and the timer.
    dm()->StopRefresher();
    EXPECT_FALSE(dm()->StatusRequestRunning());
}

TEST_F(DashboardTest, EntryAnimationFadesTheTilesInOneAfterAnotherThenTheRanks) {
    Start();
    ASSERT_FALSE(dm()->EntryAnimationRunning());
    // Start has already let the first run of the animation end, so it is replayed here to be
    // watched from its first frame.
    dm()->RefreshDashboard();
    app.Frame();
    auto alpha = [&](int i) { return v().buttonImages[static_cast<size_t>(i)].get()->color().a; };
    auto rankAlpha = [&] { return v().rankTexts[0].get()->color().a; };
    EXPECT_LT(alpha(0), 0.5f);
    EXPECT_EQ(alpha(1), 0);
    EXPECT_EQ(rankAlpha(), 0);
    EXPECT_GE(v().buttonImages[0].get()->color().r, 1) << "hidden white, only alpha moves";
    // The checks sample the animation at about 0.3, 1.1 and 1.7 seconds. At the first of them tile
    // 0 is done, tile 1 is under way and tile 4 has not begun.
    app.RunFor(0.3);  // second tile: the avatar grows toward 1.1
    EXPECT_EQ(alpha(0), 1);
    EXPECT_GT(alpha(1), 0);
    EXPECT_EQ(alpha(4), 0);
    EXPECT_GT(v().avatarButton.get()->localScale().x, 1.0f);
    EXPECT_EQ(rankAlpha(), 0);
    app.RunFor(0.8);  // all five tiles shown; the ranks fade in together
    for (int i = 0; i < 5; ++i) EXPECT_EQ(alpha(i), 1) << i;
    EXPECT_GT(rankAlpha(), 0);
    EXPECT_LT(rankAlpha(), 1);
    // An equal alpha on the first and last rank shows that the ranks share one fade, unlike the
    // tiles.
    EXPECT_EQ(v().rankTexts[4].get()->color().a, rankAlpha());
    app.RunFor(0.6);
    EXPECT_FALSE(dm()->EntryAnimationRunning());
    EXPECT_EQ(rankAlpha(), 1);
    // The avatar's growth must be undone by the end, or repeated refreshes would leave it
    // enlarged.
    EXPECT_EQ(v().avatarButton.get()->localScale(), (ui::Vec3{1, 1, 1}));
}

TEST_F(DashboardTest, TipShowsOnceAndTheHintStopsBouncingForGood) {
    Start();
    EXPECT_TRUE(dm()->HintBounceRunning());
    app.RunFor(0.5);
    EXPECT_GT(v().buttonToBounce.get()->localScale().x, 1.0f);
    // Opening the first category does two things at once: it shows the tip and ends the bouncing
    // hint, and both flags are set.
    OpenCategory(1, R"({"c":"%12|30|80|Dikkatli","d":""})");
    EXPECT_TRUE(Shown(v().dashLockPanel));
    EXPECT_EQ(Text(v().dashLockButtonText), "Kullanmaya Başla!");
    EXPECT_TRUE(GameInstanceInformation::displayedDashTip);
    EXPECT_TRUE(GameInstanceInformation::displayedDashTutorial);
    // Reading the stored settings as well shows that the flags were written out and not just
    // changed in memory.
    EXPECT_EQ(platform::Prefs::App().GetInt("displayedDashTip"), 1);
    EXPECT_EQ(platform::Prefs::App().GetInt("displayedDashTutorial"), 1);
    EXPECT_FALSE(dm()->HintBounceRunning());
    // Stopping the bounce midway must also reset the scale, or the button would keep whatever size
    // it had at that moment.
    EXPECT_EQ(v().buttonToBounce.get()->localScale(), (ui::Vec3{1, 1, 1}));

    ASSERT_EQ(app.TapText("Kullanmaya Başla!"), "");
    EXPECT_FALSE(Shown(v().dashLockPanel));
    dm()->view().menu.get()->OpenMainPanel();
    // A refresh replays the entry animation, which must not start the hint again once its flag is
    // set.
    dm()->RefreshDashboard();
    EXPECT_FALSE(dm()->HintBounceRunning());
    OpenCategory(2, R"({"c":"","d":""})");
    EXPECT_FALSE(Shown(v().dashLockPanel)) << "shown at the first category only";
}

TEST_F(DashboardTest, FavouritesRowsPlayOnlyBooksSongsAndFilms) {
    Start();
    std::vector<std::pair<int32_t, std::string>> played;
    // The callback stands in for the player and records the category and the key, so the test can
    // tell which row was started and how often.
    dm()->SetPlayVideo([&](int32_t c, const std::string& key) { played.emplace_back(c, key); });
    // Entries are separated by bars. In an entry the key ends at the first colon and the text at
    // the next one, so "s-2:Şarkı: Uzun" shows just "Şarkı".
    fake->Queue(kFavorites, FakeAnswer::Service(R"({"c":"12:Masal|s-2:Şarkı: Uzun"})"));
    dm()->GetFavorites(4);
    EXPECT_TRUE(Shown(v().favoriteLoading));
    Settle(0.2);
    EXPECT_EQ(LastParams(kFavorites), "a=7&b=4");
    EXPECT_TRUE(Shown("MainMenu/DashFavoritesPanel"));
    EXPECT_EQ(Text(v().favoriteTitle), "Favori Şarkıları");
    // These sprites are indexed by the category number itself, 4 for category 4, while the detail
    // page's icons start at 0 for category 1.
    EXPECT_TRUE(v().favoriteImage.get()->picture() == v().categorySprites[4]);
    EXPECT_FALSE(Shown(v().favoriteLoading));
    EXPECT_FALSE(Shown(v().noFavoriteFound));
    ASSERT_EQ(dm()->favoriteObjs().size(), 2u);
    auto* first = dm()->favoriteObjs()[0].get()->GetComponent<DashboardFavorites>();
    EXPECT_EQ(first->rankText.get()->text(), "1");
    EXPECT_EQ(first->descText.get()->text(), "Masal");
    EXPECT_EQ(first->favInfo(), "12");
    auto* second = dm()->favoriteObjs()[1].get()->GetComponent<DashboardFavorites>();
    EXPECT_EQ(second->descText.get()->text(), "Şarkı");  // cut before its own ":"
    EXPECT_TRUE(first->button.get()->interactable());
    ASSERT_EQ(Tap(PathOf(&first->button.get()->gameObject())), "");
    EXPECT_EQ(played, (std::vector<std::pair<int32_t, std::string>>{{4, "12"}}));

    // Category 7: the header stays, the request still goes, the rows do not play.
    fake->Queue(kFavorites, FakeAnswer::Service(R"({"c":"k:Bir"})"));
    dm()->GetFavorites(7);
    Settle(0.2);
    EXPECT_EQ(LastParams(kFavorites), "a=7&b=7");
    // Category 7 has no title of its own, so the one from category 4 stays on screen.
    EXPECT_EQ(Text(v().favoriteTitle), "Favori Şarkıları");
    ASSERT_EQ(dm()->favoriteObjs().size(), 1u);
    auto* row = dm()->favoriteObjs()[0].get()->GetComponent<DashboardFavorites>();
    EXPECT_FALSE(row->button.get()->interactable());
    EXPECT_FALSE(row->playIcon.get()->activeSelf());
    // Calling the handler directly gets past the disabled button and shows that the row itself
    // also refuses to play.
    row->TaskOnClick();
    EXPECT_EQ(played.size(), 1u);

    fake->Queue(kFavorites, FakeAnswer::Service(R"({"c":""})"));
    dm()->GetFavorites(1);
    Settle(0.2);
    EXPECT_TRUE(dm()->favoriteObjs().empty());
    EXPECT_TRUE(Shown(v().noFavoriteFound));
    EXPECT_EQ(Text(v().favoriteTitle), "Favori Oyunları");
}

TEST_F(DashboardTest, FavouritesErrorGoesBackToTheMainPageWithTheMessage) {
    Start();
    fake->Queue(kFavorites, FakeAnswer::Service(R"({"c":"x:y","err":"Hata"})"));
    dm()->GetFavorites(3);
    Settle(0.2);
    // The answer's own error text, "Hata", is replaced by a general message here, and the row it
    // carries is not listed. The skill detail page differs: it shows the text it was sent.
    EXPECT_EQ(Dialogs(), (std::vector<std::string>{"Beklenmedik bir hata oluştu!"}));
    EXPECT_TRUE(dm()->favoriteObjs().empty());
    EXPECT_FALSE(Shown(v().favoriteLoading));
    EXPECT_FALSE(Shown("MainMenu/DashFavoritesPanel"));
    EXPECT_TRUE(Shown("MainMenu/MainPanel"));
    // A transport failure also ends the busy indicator.
    fake->Queue(kFavorites, FakeAnswer::Failure());
    // The first call ended back on the main page, so this one starts over and sets the busy
    // indicator again before the failure has to clear it.
    dm()->GetFavorites(3);
    Settle(0.2);
    EXPECT_FALSE(Shown(v().favoriteLoading));
}

TEST_F(DashboardTest, SkillDetailShowsRankGaugesGamesAndCriteria) {
    GameInstanceInformation::displayedDashTip = true;  // no tip over the detail
    Start();
    fake->Queue(kDetail,
                FakeAnswer::Service(R"({"c":"%12|30|80|Dikkatli","d":"Oyun A:3|Oyun B:0"})"));
    ASSERT_EQ(TapCategory(1), "");
    EXPECT_TRUE(Shown("MainMenu/DashDetailPanel"));
    // Until the answer arrives, the title, icon and description come from the category number
    // alone, and placeholders stand where the rank and criteria will go.
    EXPECT_TRUE(Shown(detail()->view().loading));
    EXPECT_FALSE(Shown(detail()->view().panel));
    EXPECT_EQ(Text(detail()->view().rankTitleText), "%-");
    EXPECT_EQ(Text(detail()->view().criteriaText), "...");
    EXPECT_EQ(Text(detail()->view().panelTitleText), "Dikkat");
    EXPECT_EQ(Text(detail()->view().skillDescTitle), "Dikkat");
    EXPECT_TRUE(detail()->view().categoryImage.get()->picture() ==
                detail()->view().categoryIcons[0]);
    EXPECT_TRUE(detail()->view().skillDescTexts[0].get()->activeSelf());
    EXPECT_FALSE(detail()->view().skillDescTexts[1].get()->activeSelf());
    ASSERT_TRUE(app.RunUntil([&] { return fake->InFlight() == 0; }, 5));
    app.RunFor(0.75);  // halfway through the swing
    // The bounds are loose because the swing need not be linear; they just show that the arrow has
    // left 0 and has not yet arrived.
    float half = AngleZ(detail()->view().accuracyArrow);
    EXPECT_GT(half, 5.0f);
    EXPECT_LT(half, 25.8f);
    app.RunFor(1.0);
    EXPECT_EQ(LastParams(kDetail), "a=7&b=1");
    EXPECT_FALSE(Shown(detail()->view().loading));
    EXPECT_TRUE(Shown(detail()->view().panel));
    EXPECT_EQ(Text(detail()->view().rankTitleText), "%12");
    // The four fields are rank, accuracy, comparison value and criteria text. The arrows turn 0.86
    // degrees per percent: 30 gives 30 x 0.86 = 25.8, and 80 gives 80 x 0.86 = 68.8 to the other
    // side, hence -68.8.
    EXPECT_NEAR(AngleZ(detail()->view().accuracyArrow), 25.8f, 0.01f);
    EXPECT_NEAR(AngleZ(detail()->view().competitiveArrow), -68.8f, 0.01f);
    EXPECT_FALSE(detail()->GaugeAnimationRunning());
    EXPECT_TRUE(Shown(detail()->view().skillList[0]));
    EXPECT_FALSE(Shown(detail()->view().notEnoughDataObj));
    // A game with a count of 0 is marked with a star and coloured red, and the note explaining the
    // star appears as soon as one such row exists.
    EXPECT_EQ(GameRows(), (std::vector<std::pair<std::string, std::string>>{{"Oyun A", "3"},
                                                                            {"Oyun B", "0*"}}));
    auto red = detail()->objList()[1].get()->GetComponentsInChildren<ui::Text>(true)[1]->color();
    EXPECT_EQ(red, (ui::Color{1, 0, 0, 1}));
    EXPECT_TRUE(detail()->view().gameListZeroDesc.get()->activeSelf());
    EXPECT_EQ(Text(detail()->view().criteriaText), "Dikkatli");
    ASSERT_EQ(app.TapText("Oynanan Oyunlar"), "");
    EXPECT_TRUE(Shown(detail()->view().gameListPanel));
}

TEST_F(DashboardTest, CategoryWithoutDataHidesTheGauges) {
    GameInstanceInformation::displayedDashTip = true;  // no tip over the page
    Start();
    OpenCategory(5, R"({"c":"%5|50|0|x","d":"Oyun C:2"})");
    EXPECT_NEAR(AngleZ(detail()->view().accuracyArrow), 0, 0.01f);     // 50 % points up
    EXPECT_NEAR(AngleZ(detail()->view().competitiveArrow), 0, 0.01f);  // and so does 0 %
    OpenCategory(2, R"({"c":"","d":"Oyun C:2"})");
    EXPECT_FALSE(Shown(detail()->view().skillList[0]));
    EXPECT_TRUE(Shown(detail()->view().notEnoughDataObj));
    EXPECT_EQ(Text(detail()->view().rankTitleText), "%-");
    // The game list does not depend on the gauges: it is filled even when there is not enough data
    // to show them.
    EXPECT_EQ(GameRows(), (std::vector<std::pair<std::string, std::string>>{{"Oyun C", "2"}}));
    EXPECT_FALSE(detail()->view().gameListZeroDesc.get()->activeSelf());
    EXPECT_EQ(Text(detail()->view().criteriaText), "");
}

TEST_F(DashboardTest, DetailErrorReturnsToTheMainPage) {
    Start();
    fake->Queue(kDetail, FakeAnswer::Service(R"({"err":"Bu çocuk bulunamadı."})"));
    ASSERT_EQ(TapCategory(3), "");
    Settle(0.2);
    // The message from the service is shown word for word, and the detail page closes because it
    // has nothing to display.
    EXPECT_EQ(Dialogs(), (std::vector<std::string>{"Bu çocuk bulunamadı."}));
    EXPECT_FALSE(Shown("MainMenu/DashDetailPanel"));
    EXPECT_TRUE(Shown("MainMenu/MainPanel"));
    EXPECT_FALSE(Shown(detail()->view().panel));
}

TEST_F(DashboardTest, ASecondCategoryDropsTheFirstRequestAndOddNumbersKeepTheHeader) {
    Start();
    fake->Queue(kDetail, FakeAnswer::Service(R"({"c":"%1|90|90|Birinci","d":"Bir:1"})").After(30));
    // This answer needs 5 frames and the first one 30. Were the first request not dropped, its
    // late answer would overwrite the second category's results.
    fake->Queue(kDetail, FakeAnswer::Service(R"({"c":"%2|10|10|İkinci","d":"İki:2"})").After(5));
    ASSERT_EQ(TapCategory(1), "");
    app.RunFor(0.1);
    // The detail page covers the tiles by now, so the second category is opened by a direct call
    // with the kid's id and the category number.
    detail()->AdjustPanel(7, 2);
    Settle(2.0);
    EXPECT_EQ(Sent(kDetail), 2u);
    EXPECT_EQ(Text(detail()->view().rankTitleText), "%2");
    EXPECT_EQ(Text(detail()->view().criteriaText), "İkinci");
    EXPECT_EQ(GameRows(), (std::vector<std::pair<std::string, std::string>>{{"İki", "2"}}));
    // An accuracy of 10 gives 10 x 0.86 = 8.6 degrees; the dropped answer had 90, so a mix-up
    // would show in the angle as well.
    EXPECT_NEAR(AngleZ(detail()->view().accuracyArrow), 8.6f, 0.01f);

    // A number outside 1 to 5 keeps the title and icon, clears the description title and
    // hides every description, and still asks.
    fake->Queue(kDetail, FakeAnswer::Service(R"({"c":"","d":""})"));
    detail()->AdjustPanel(7, 9);
    EXPECT_EQ(Text(detail()->view().panelTitleText), "Hafıza");
    EXPECT_TRUE(detail()->view().categoryImage.get()->picture() ==
                detail()->view().categoryIcons[1]);
    EXPECT_EQ(Text(detail()->view().skillDescTitle), "");
    for (const auto& d : detail()->view().skillDescTexts) EXPECT_FALSE(d.get()->activeSelf());
    Settle(0.2);
    EXPECT_EQ(LastParams(kDetail), "a=7&b=9");
}

TEST_F(DashboardTest, GraphDrawsTheHistoryOnAFixedScale) {
    Start();
    OpenCategory(1, R"({"c":"%12|30|80|Dikkatli","d":""})");
    const auto& gv = detail()->view().graphCreator.get()->view();
    ui::Vec2 size = gv.rTransform.get()->size();
    // Each case pairs a raw history string with the expected points, end labels and caption.
    // Points are spread evenly over the width and the height is value / 100, so 40 lies at 0.4 of
    // the panel. A value of 150 is not cut off and lands at 1.5 times the height. An entry without
    // a colon is a value with no date, and a single point sits at x = 0 with its date at both
    // ends.
    struct Case {
        const char* c;
        std::vector<ui::Vec3> points;
        const char *start, *end, *caption;
    } cases[] = {
        {"12.03:40|13.03:55|14.03:70",
         {{0, 0.4f * size.y, 0}, {size.x / 2, 0.55f * size.y, 0}, {size.x, 0.7f * size.y, 0}},
         "12.03",
         "14.03",
         "Son 3 günün verisi"},
        {"12.03:40", {{0, 0.4f * size.y, 0}}, "12.03", "12.03", "Son 1 günün verisi"},
        {"55|13.03:150",
         {{0, 0.55f * size.y, 0}, {size.x, 1.5f * size.y, 0}},
         "",
         "13.03",
         "Son 2 günün verisi"},
    };
    for (const Case& c : cases) {
        fake->Queue(kHistory, FakeAnswer::Service(std::string(R"({"c":")") + c.c + "\"}"));
        detail()->OpenGraphPanel();
        // From the second case on there is an old line to remove, and it has to go before the new
        // answer arrives.
        EXPECT_EQ(Line()->positionCount(), 0) << "cleared at once";
        Settle(0.2);
        EXPECT_EQ(LastParams(kHistory), "a=7&b=1");
        EXPECT_TRUE(Shown(gv.graphPanel)) << c.c;
        // The loop below indexes the expected points by the line's own count, so a mismatch must
        // end the test here.
        ASSERT_EQ(Line()->positionCount(), static_cast<int>(c.points.size())) << c.c;
        for (int i = 0; i < Line()->positionCount(); ++i) {
            EXPECT_NEAR(Line()->GetPosition(i).x, c.points[i].x, 0.01f) << c.c << " " << i;
            EXPECT_NEAR(Line()->GetPosition(i).y, c.points[i].y, 0.01f) << c.c << " " << i;
        }
        EXPECT_EQ(Text(gv.dateStart), c.start) << c.c;
        EXPECT_EQ(Text(gv.dateEnd), c.end) << c.c;
        EXPECT_EQ(Text(gv.dateDescText), c.caption) << c.c;
        // Closing the panel makes the next case prove that its own answer opened it again.
        gv.graphPanel.get()->SetActive(false);
    }
}

TEST_F(DashboardTest, EmptyHistoryShowsTheMessageAndAnErrorShowsNothing) {
    Start();
    OpenCategory(1, R"({"c":"%12|30|80|Dikkatli","d":""})");
    const auto& gv = detail()->view().graphCreator.get()->view();
    fake->Queue(kHistory, FakeAnswer::Service(R"({"c":""})"));
    detail()->OpenGraphPanel();
    Settle(0.2);
    EXPECT_EQ(Dialogs(), (std::vector<std::string>{"Yeterli veri bulunamadı!"}));
    EXPECT_FALSE(Shown(gv.graphPanel));
    EXPECT_EQ(Line()->positionCount(), 0);

    // The answer carries a usable point next to the error, so an empty line shows that the error
    // takes precedence over the data.
    fake->Queue(kHistory, FakeAnswer::Service(R"({"c":"1:2","err":"Yok"})"));
    detail()->OpenGraphPanel();
    Settle(0.2);
    // The one dialog counted here is still the message from the first half of the test.
    EXPECT_EQ(Dialogs().size(), 1u) << "no further message";
    EXPECT_FALSE(Shown(gv.graphPanel));
    EXPECT_EQ(Line()->positionCount(), 0);
}

}  // namespace
}  // namespace ab
