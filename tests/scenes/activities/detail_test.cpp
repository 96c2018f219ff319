// The activity detail panel against the scripted HTTP backend: pages of twelve, date headers
// across pages, refresh abandoning a page, video rows playing and their block question, the
// header toggle, pages and status answers that never arrive.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scenes/activities/activities_fixture.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using namespace test_support;

// Checks the activity detail panel by queueing scripted answers, acting on the panel or its rows,
// and letting frames run until the answers are handled. The list is then compared as plain text
// lines or row by row, and the parameters of the last request show what was asked for. Answers for
// a route are queued before the action that requests them. The helpers read the live object tree,
// so they are called again after the list changes.
class DetailTest : public ActivitiesFixture {
  protected:
    const ActivityDetailManager::View& v() { return detail()->view(); }
    // The list as it reads: "# date" for a header, then its rows indented, "row" at the top.
    std::vector<std::string> Outline() {
        std::vector<std::string> out;
        // Goes through the cards in list order. A header adds its own line and then one for each
        // child of its content, so the result shows both the order and which header a row belongs
        // to.
        for (auto& ref : detail()->detailCards()) {
            engine::GameObject* g = ref.get();
            if (auto* h = g->GetComponent<DropdownHeader>()) {
                out.push_back("# " + h->headerText.get()->text());
                engine::GameObject* content = &h->contentMenu.get()->gameObject();
                for (int i = 0; i < content->childCount(); ++i)
                    out.push_back("  " + Label(content->GetChild(i), "Desc"));
            } else {
                out.push_back(Label(g, "Desc"));
            }
        }
        return out;
    }
    std::vector<ActivityDetailBehavior*> Rows() {
        std::vector<ActivityDetailBehavior*> out;
        // Objects marked for destruction can still be in the tree, so they are skipped; otherwise
        // the rows of a replaced page would be counted with the new ones.
        for (auto* b : v().scrollPanelTransform.get()
                           ->gameObject()
                           .GetComponentsInChildren<ActivityDetailBehavior>(true))
            if (!b->gameObject().destroyPending()) out.push_back(b);
        return out;
    }
    // Returns the first match or null, so a test gives the rows it looks up different
    // descriptions.
    ActivityDetailBehavior* RowNamed(const std::string& desc) {
        for (auto* r : Rows())
            if (r->activityDetail().descInfo.str() == desc) return r;
        return nullptr;
    }
    // Calls the button's listeners directly instead of tapping the screen, so the row does not
    // have to be scrolled into view.
    void Press(ui::Button* b) { b->onClick.Invoke(); }
};

TEST_F(DetailTest, TwelveRowsOfferMoreElevenDoNot) {
    Start();
    for (int n : {12, 11, 0}) {
        OpenDetail(DatedRows(n));
        // Opening the panel starts again from row 0, even though the pass before left the position
        // at 12 or 11.
        EXPECT_EQ(LastParams(kRows), "a=7&b=0&c=12");
        // A full page of twelve is the only sign that more may follow; eleven rows or none mean
        // the end was reached.
        EXPECT_EQ(Shown(v().loadMore), n == 12) << n << " rows";
        EXPECT_EQ(detail()->lastOrderID(), n);
        EXPECT_EQ(Rows().size(), static_cast<size_t>(n));
        EXPECT_EQ(Shown(v().noDetailFoundText), n == 0) << n << " rows";
        EXPECT_FALSE(Shown(v().loading));
    }
}

TEST_F(DetailTest, DateHeadersGroupRowsAndContinueAcrossPages) {
    Start();
    // A first row without a date stands at the top level; a row with one opens a header.
    OpenDetail(RowsPage({
        Row(1, "a", "Önce", "5 dk|09:00"),
        Row(2, "b", "Pazartesi 1", "10 dk|10:00|23.12.2026"),
        Row(4, "c", "Pazartesi 2", "1 sa 5 dk|11:00"),
        Row(3, "d", "Salı 1", "3 dk|08:15|22.12.2026"),
        Row(5, "e", "Salı 2", "7 dk|09:30"),
        Row(6, "f", "Salı 3", "8 dk|10:45"),
        Row(1, "g", "Salı 4", "9 dk|11:00"),
        Row(1, "h", "Salı 5", "9 dk|11:10"),
        Row(1, "i", "Salı 6", "9 dk|11:20"),
        Row(1, "j", "Salı 7", "9 dk|11:30"),
        Row(1, "k", "Salı 8", "9 dk|11:40"),
        Row(1, "l", "Salı 9", "9 dk|11:50"),
    }));
    // The eight undated rows after the last dated one leave the date as it was. The next page
    // relies on this to go on under the same header.
    EXPECT_EQ(detail()->lastDate(), "22.12.2026");
    ASSERT_TRUE(Shown(v().loadMore));
    // The next page starts inside Tuesday: its first rows join Tuesday's header.
    fake->Queue(kRows, FakeAnswer::Service(RowsPage({
                           Row(1, "m", "Salı 10", "4 dk|12:00"),
                           Row(1, "n", "Çarşamba 1", "4 dk|12:00|21.12.2026"),
                       })));
    // The control is the last item in the list, so the list is scrolled to its end and given two
    // frames before the control is tapped.
    scene.activities.detailScroll->SetVerticalNormalizedPosition(0);
    app.RunFrames(2);
    ASSERT_EQ(app.TapPath(kDetailList + "/LoadMore"), "");
    Settle();
    // The second request starts at 12, the number of rows already loaded.
    EXPECT_EQ(LastParams(kRows), "a=7&b=12&c=12");
    std::vector<std::string> want = {
        "Önce",     "# 23.12.2026", "  Pazartesi 1", "  Pazartesi 2", "# 22.12.2026", "  Salı 1",
        "  Salı 2", "  Salı 3",     "  Salı 4",      "  Salı 5",      "  Salı 6",     "  Salı 7",
        "  Salı 8", "  Salı 9",     "  Salı 10",     "# 21.12.2026",  "  Çarşamba 1"};
    EXPECT_EQ(Outline(), want);
    EXPECT_FALSE(Shown(v().loadMore));
    // Twelve rows from the first page and two from the second; headers are not counted.
    EXPECT_EQ(detail()->lastOrderID(), 14);
    engine::GameObject* list = &v().scrollPanelTransform.get()->gameObject();
    EXPECT_EQ(v().loadMore.get()->GetSiblingIndex(), list->childCount() - 1)
        << "the control stays at the end";
    // A row's texts: description, duration and play time.
    ActivityDetailBehavior* row = RowNamed("Pazartesi 2");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->view().durationText.get()->text(), "1 sa 5 dk");
    EXPECT_EQ(row->view().dateText.get()->text(), "11:00");
    EXPECT_EQ(row->categoryID(), 4);
    // The row's first field was \"4|c|Pazartesi 2\", which splits into category 4, key c and the
    // description.
    EXPECT_EQ(row->activityDetail().itemID.str(), "c");
}

TEST_F(DetailTest, RefreshDuringAPageAbandonsItAndStartsOver) {
    Start();
    OpenDetail(DatedRows(12));
    // Holding the answers keeps the page under way, so that Refresh really interrupts a running
    // request.
    fake->Hold(true);
    // This page would bring a header for 10.12.2026 and rows named Oyun, so any trace of it would
    // show in the outline.
    fake->Queue(kRows, FakeAnswer::Service(DatedRows(12, 4, 10)));  // the abandoned page
    detail()->LoadMore();
    app.RunFrames(2);
    ASSERT_TRUE(detail()->waitForResponse());
    detail()->LoadMore();  // ignored while it runs
    fake->Queue(kRows,
                FakeAnswer::Service(RowsPage({Row(1, "z", "Yeni", "1 dk|08:00|24.12.2026")})));
    detail()->Refresh();
    app.RunFrames(2);
    // The three are the opening request, the first LoadMore and the refresh; the second LoadMore
    // sent nothing.
    EXPECT_EQ(Sent(kRows), 3u);
    EXPECT_EQ(LastParams(kRows), "a=7&b=0&c=12");
    fake->Hold(false);
    Settle();
    EXPECT_EQ(Outline(), (std::vector<std::string>{"# 24.12.2026", "  Yeni"}));
    // The position is counted afresh from the refreshed page, with neither the twelve old rows nor
    // the abandoned ones added.
    EXPECT_EQ(detail()->lastOrderID(), 1);
    EXPECT_FALSE(Shown(v().loading));
    EXPECT_FALSE(detail()->waitForResponse());
}

TEST_F(DetailTest, VideoRowsPlayAndShowTheirControlsOthersDoNothing) {
    Start();
    std::vector<std::pair<int, std::string>> played;
    // Replaces the scene's player with a recorder, so a press leaves a category and key to compare
    // and plays nothing.
    detail()->SetPlayVideo([&](int c, std::string key) { played.emplace_back(c, key); });
    std::vector<std::string> rows;
    // Covers categories 1 to 7, each with an icon of its own, and 9 as one the panel does not
    // know.
    for (int c : {1, 2, 3, 4, 5, 6, 7, 9})
        rows.push_back(Row(c, "k" + std::to_string(c), "Tür " + std::to_string(c), "1 dk|10:00"));
    OpenDetail(RowsPage(rows));
    for (int c : {1, 2, 3, 4, 5, 6, 7, 9}) {
        ActivityDetailBehavior* r = RowNamed("Tür " + std::to_string(c));
        ASSERT_NE(r, nullptr) << c;
        bool video = c >= 3 && c <= 5;
        EXPECT_EQ(r->view().playIcon.get()->activeSelf(), video) << c;
        EXPECT_EQ(r->view().hideButton.get()->gameObject().activeSelf(), video) << c;
        const auto& icons = r->view().categoryIcons;
        // Category 4 uses icon 3, one less than its number. Category 9 has no icon and falls back
        // to the first.
        EXPECT_TRUE(r->view().categoryIcon.get()->picture() == icons[c <= 7 ? c - 1 : 0]) << c;
        Press(r->view().activityButton.get());
    }
    // Eight rows were pressed, but only categories 3, 4 and 5 reached the player, in the order of
    // the presses.
    EXPECT_EQ(played, (std::vector<std::pair<int, std::string>>{{3, "k3"}, {4, "k4"}, {5, "k5"}}));
}

TEST_F(DetailTest, AVideoRowAsksTheMediaPlayerForItsClip) {
    Start();
    OpenDetail(RowsPage({Row(4, "sarki-kus", "Mini Mini Bir Kuş", "3 dk|10:00|23.12.2026")}));
    // The player is left as the scene set it up, since that connection is what this test is about.
    ASSERT_TRUE(detail()->HasPlayVideo()) << "the scene wires the media screens' player";
    const std::string clip(protocol::apiKey_GETYOUTUBELINK);
    // An error is answer enough here: the test looks only at the request, which must carry the
    // row's category and key.
    fake->Queue(clip, FakeAnswer::Service(R"({"err":"Video bulunamadı."})"));
    Press(RowNamed("Mini Mini Bir Kuş")->view().activityButton.get());
    Settle();
    EXPECT_EQ(LastParams(clip), "a=4&b=sarki-kus");
}

TEST_F(DetailTest, TheHideButtonAsksTheQuestionForTheStateAndConfirmTellsTheService) {
    Start();
    OpenDetail(RowsPage({Row(4, "sarki-kus", "Mini Mini Bir Kuş", "3 dk|10:00|23.12.2026")}));
    ActivityDetailBehavior* row = RowNamed("Mini Mini Bir Kuş");
    ASSERT_NE(row, nullptr);
    struct Case {
        const char* answer;
        std::string question;
    } cases[] = {
        {R"({"c":0})", " Videoyu engellemek istediğinize emin misiniz? "},
        {R"({"c":1})", " Videonun engelini kaldırmak istediğinize emin misiniz?"},
        {R"({"c":2})", ""},
        {R"({"c":0,"err":"Video bulunamadı."})", ""},
    };
    size_t sets = 0;
    // One row is asked about four times in turn, so each round also shows that the question of the
    // round before does not linger.
    for (const Case& c : cases) {
        fake->Queue(kGetBlock, FakeAnswer::Service(c.answer));
        Press(row->view().hideButton.get());
        Settle();
        EXPECT_EQ(LastParams(kGetBlock), "a=7&b=sarki-kus");
        ASSERT_TRUE(Shown(v().hidePanel)) << c.answer;
        // The fourth answer has c at 0 as well as an error and still gives an empty question, so
        // the error outweighs the state.
        EXPECT_EQ(v().panelText.get()->text(), c.question) << c.answer;
        // Queued before the tap, because confirming sends the request straight away.
        fake->Queue(kSetBlock, FakeAnswer::Service("{}"));
        ASSERT_EQ(app.TapText("Evet"), "");
        EXPECT_FALSE(Shown(v().hidePanel)) << "hidden at once";
        Settle();
        EXPECT_EQ(Sent(kSetBlock), ++sets) << "confirming sends whatever the question said";
        EXPECT_EQ(LastParams(kSetBlock), "a=7&b=sarki-kus");
    }
    // Rejecting sends nothing.
    fake->Queue(kGetBlock, FakeAnswer::Service(R"({"c":1})"));
    Press(row->view().hideButton.get());
    Settle();
    ASSERT_EQ(app.TapText("Vazgeç"), "");
    EXPECT_FALSE(Shown(v().hidePanel));
    Settle();
    EXPECT_EQ(Sent(kSetBlock), sets);
    // Five questions have been asked by now. Had each one added a listener, a single confirm would
    // have sent several requests.
    EXPECT_EQ(v().confirmButton.get()->onClick.listenerCount(), 1) << "bound anew, never added";
}

TEST_F(DetailTest, TheConfirmActsForTheRowWhoseStatusCameLast) {
    Start();
    OpenDetail(RowsPage({Row(3, "kitap-a", "Kitap A", "3 dk|10:00|23.12.2026"),
                         Row(5, "film-b", "Film B", "3 dk|11:00")}));
    // Two quick presses; the first row's answer comes later than the second's.
    fake->Queue(kGetBlock, FakeAnswer::Service(R"({"c":0})").After(6));
    // Answers are matched to requests in the order queued, so Kitap A gets the slow one and Film B
    // the quick one.
    fake->Queue(kGetBlock, FakeAnswer::Service(R"({"c":1})").After(1));
    Press(RowNamed("Kitap A")->view().hideButton.get());
    Press(RowNamed("Film B")->view().hideButton.get());
    Settle();
    // State 0 belongs to Kitap A, so its late answer has replaced the question that Film B's state
    // had put up.
    EXPECT_EQ(v().panelText.get()->text(), kBlockVideoQuestion);
    Press(v().confirmButton.get());
    Settle();
    EXPECT_EQ(LastParams(kSetBlock), "a=7&b=kitap-a");
}

TEST_F(DetailTest, TheHeaderTogglesItsRowsAndTheListFollows) {
    Start();
    // Eight rows with a date on every fourth make two headers, 23.12.2026 and 22.12.2026, with
    // four rows under each.
    OpenDetail(DatedRows(8, 4));
    app.RunFor(0.2);
    auto* first = detail()->detailCards()[0].get()->GetComponent<DropdownHeader>();
    ASSERT_NE(first, nullptr);
    ui::RectTransform* list = v().scrollPanelTransform.get();
    const float open = list->size().y;
    // Eight rows of 170 come to 1360; the headers take space as well, so the open list must be
    // taller than that.
    EXPECT_GT(open, 8 * 170.0f);
    // Whole turns are taken off, so an icon that went on turning to 540 degrees still reads as
    // 180.
    auto angle = [&] { return std::fmod(first->dropDownIcon.get()->localEulerAngles().z, 360.0f); };
    EXPECT_NEAR(angle(), 180, 0.01) << "made open";

    ASSERT_EQ(app.TapPath(kDetailList + "/DateHeader/HeaderButton"), "");
    app.RunFor(0.2);
    EXPECT_FALSE(first->expanded());
    EXPECT_FALSE(first->contentMenu.get()->gameObject().activeSelf());
    EXPECT_NEAR(angle(), 0, 0.01);
    // Four rows were hidden. Asking for a loss of more than three row heights, 510, leaves room
    // for spacing without accepting a list that hardly moved.
    EXPECT_LT(list->size().y, open - 3 * 170.0f) << "the list shrank by the hidden rows";

    // The content is moved away on purpose: toggling has to put it back at the origin at once,
    // before another frame runs.
    first->contentMenu.get()->SetAnchoredPosition({40, -30});
    first->ToggleMenu();
    EXPECT_EQ(first->contentMenu.get()->anchoredPosition(), (ui::Vec2{0, 0}));
    app.RunFor(0.2);
    EXPECT_TRUE(first->expanded());
    EXPECT_NEAR(angle(), 180, 0.01);
    // Closing and opening again must restore the height to within half a unit, so nothing is
    // gained or lost on the way.
    EXPECT_NEAR(list->size().y, open, 0.5);
}

TEST_F(DetailTest, AnswersThatNeverArriveUnlockThePanelAndTheQuestion) {
    Start();
    fake->Queue(kRows, FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    detail()->GetActivityDetails();
    Settle();
    // A flag left set here would make the panel ignore later requests, so the timeout has to clear
    // it just as an answer does.
    EXPECT_FALSE(detail()->waitForResponse());
    EXPECT_FALSE(Shown(v().loading));
    EXPECT_EQ(Dialogs(), (std::vector<std::string>{std::string(kNoConnectionMessage)}));
    // The next request goes out.
    OpenDetail(RowsPage({Row(3, "kitap", "Kitap", "3 dk|10:00|23.12.2026")}));
    ASSERT_EQ(Rows().size(), 1u);

    fake->Queue(kGetBlock, FakeAnswer::Failure(platform::HttpOutcome::ConnectFailed));
    Press(Rows()[0]->view().hideButton.get());
    Settle();
    // The row must stop waiting after a failed query as well, not only after an answer.
    EXPECT_FALSE(Rows()[0]->statusQueryRunning());
    EXPECT_FALSE(Shown(v().hidePanel)) << "no state to ask about";
    // The service's own error on a page: nothing added, the notice stays hidden.
    fake->Queue(kRows, FakeAnswer::Service(R"({"err":"Hata"})"));
    // Called directly because a page of one row does not offer the control. The error must leave
    // that row in place.
    detail()->LoadMore();
    Settle();
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_FALSE(Shown(v().noDetailFoundText));
}

TEST_F(DetailTest, ShortFieldsKeepWhatCouldBeRead) {
    Start();
    std::vector<std::pair<int, std::string>> played;
    detail()->SetPlayVideo([&](int c, std::string key) { played.emplace_back(c, key); });
    // The first entry lacks a description and a play time, the second has no number for its
    // category, and the third has no key. Each still becomes a row with whatever could be read.
    OpenDetail(R"({"d":[{"C":"3|yarim","T":"5 dk"},{"C":"x","T":""},{"C":"4","T":"|"}]})");
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows()[0]->activityDetail().itemID.str(), "yarim");
    EXPECT_EQ(Rows()[0]->view().durationText.get()->text(), "5 dk");
    Press(Rows()[0]->view().activityButton.get());
    Press(Rows()[2]->view().activityButton.get());  // category 4 without a key
    // Category 4 is one that plays, but without a key there is nothing to ask for, so only the
    // first press reaches the player.
    EXPECT_EQ(played, (std::vector<std::pair<int, std::string>>{{3, "yarim"}}));
}

}  // namespace
}  // namespace ab
