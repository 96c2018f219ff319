// The kids page inside the MainMenu scene: fetches, centring, the information panel, device
// refresh, removal and the play-hour settings, against the scripted HTTP backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/service_call.hpp"
#include "kids/kid_behavior.hpp"
#include "kids/kid_connectivity_checker.hpp"
#include "tests/scenes/kids/kids_fixture.hpp"
#include "ui/ui_object_fade_animation.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using test_support::kActions;
using test_support::kDevices;
using test_support::kHourPanel;
using test_support::kHours;
using test_support::kKidList;
using test_support::kPage;
using test_support::kRemove;
using test_support::kThreeKids;

// The tests share one pattern: queue the scripted answer for a route, trigger the request, call
// Settle and then inspect the page. Start queues and consumes the first kid-list answer itself, so
// Sent(kKidList) is already 1 when a test body goes on, and a later count of 2 means one further
// fetch.
class KidsPageTest : public test_support::KidsFixture {
  protected:
    // Reads the labels as drawn, in the order of kidObjs, which follows the order of the answer. A
    // handle whose object is gone is skipped, so a destroyed card shows up as a missing name and
    // not as a crash.
    std::vector<std::string> CardNames() {
        std::vector<std::string> names;
        for (auto& obj : km()->kidObjs())
            if (engine::GameObject* g = obj.get())
                names.push_back(g->GetComponent<KidBehavior>()->view().kidText.get()->text());
        return names;
    }
    HorizontalScrollMenu* carousel() { return page.carousel; }
};

TEST_F(KidsPageTest, FetchShowsOneCardPerKidAndPublishesTheList) {
    Start();
    EXPECT_EQ(Sent(kKidList), 1u);
    EXPECT_EQ(LastParams(kKidList), "");
    // The cards carry shortened names: "Mehmet Ali" becomes "Mehmet" and "Ali Mehmetcan Su"
    // becomes "Ali Su". The information panel and the hour sheet show the full name instead, so
    // the two forms must not be mixed up in expectations.
    EXPECT_EQ(CardNames(), (std::vector<std::string>{"Ali Veli", "Mehmet", "Ali Su"}));
    ASSERT_TRUE((GameInstanceInformation::connectedKids != nullptr));
    ASSERT_EQ(GameInstanceInformation::connectedKids->a.size(), 3u);
    // Published after unpacking: the dashboard reads the typed fields.
    EXPECT_EQ(GameInstanceInformation::connectedKids->a[0].PLAYTIMEAVG, "1 sa");
    EXPECT_EQ(GameInstanceInformation::connectedKids->a[1].HOURLIMIT, 3);
    EXPECT_EQ(CurrentId(), 7);  // the first card is centred
    EXPECT_FALSE(Shown(kPage + "/NoKidWarning"));
    EXPECT_FALSE(Shown(kPage + "/Loading"));
    // The first item of "H" is the avatar number and counts from one: kid 7 has 3 and gets
    // avatarSprites[2]. Kid 8 has 9, which no picture matches, and falls back to avatarSprites[0].
    auto* first = km()->kidObjs()[0].get()->GetComponent<KidBehavior>();
    EXPECT_TRUE(first->view().avatarImage.get()->picture() == km()->view().avatarSprites[2]);
    auto* second = km()->kidObjs()[1].get()->GetComponent<KidBehavior>();
    EXPECT_TRUE(second->view().avatarImage.get()->picture() == km()->view().avatarSprites[0])
        << "avatar 9 is beyond the eight pictures";
}

TEST_F(KidsPageTest, LoadingShowsWhileTheFetchRuns) {
    Start();
    // The delay has to outlast the three frames run below, otherwise the loading indicator would
    // be gone before it is checked.
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids).After(10));
    km()->Refresh();
    app.RunFrames(3);
    EXPECT_TRUE(Shown(kPage + "/Loading"));
    EXPECT_EQ(CardNames(), (std::vector<std::string>{"Ali Veli", "Mehmet", "Ali Su"}))
        << "the old cards stay until the new list is there";
    // The frame the new list arrives in shows its three cards only, each where it belongs.
    ASSERT_TRUE(app.RunUntil([&] { return !km()->waitForJsonResponse(); }, 5));
    // Counted in the very frame the wait ends, without Settle, whose extra 0.3 seconds would hide
    // old cards still lying beside the new ones or a carousel still sliding. Only active children
    // with a KidBehavior count; the third kid's card is inactive because it is not next to the
    // centred one.
    int shownCards = 0;
    engine::GameObject& area = carousel()->gameObject();
    for (int i = 0; i < area.childCount(); ++i)
        if (engine::GameObject* card = area.GetChild(i);
            card->activeInHierarchy() && card->GetComponent<KidBehavior>())
            ++shownCards;
    EXPECT_EQ(shownCards, 2) << "the centred card and its right neighbour";
    EXPECT_FALSE(carousel()->IsMoving()) << "a rebuilt list is placed, not slid";
    Settle();
    EXPECT_FALSE(Shown(kPage + "/Loading"));
    EXPECT_EQ(km()->kidObjs().size(), 3u);
}

TEST_F(KidsPageTest, FetchDuringFetchIsDroppedWithItsCallback) {
    Start();
    int first = 0, second = 0;
    // One delayed answer serves both calls: the first GetKidInfo is still waiting for it when the
    // second arrives. The second is neither sent nor remembered, so the total is Start's fetch
    // plus one, and its callback does not run later either.
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids).After(5));
    km()->GetKidInfo([&] { ++first; });
    km()->GetKidInfo([&] { ++second; });
    Settle();
    EXPECT_EQ(Sent(kKidList), 2u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(km()->kidObjs().size(), 3u);
}

TEST_F(KidsPageTest, MalformedHoursStillShowTheCard) {
    Start(
        R"({"a":[{"I":5,"N":"Deniz","H":"4|6|x","D":"Tablet"},{"I":6,"N":"Ece","H":"2|0|24|24|0|24|24"}]})");
    ASSERT_EQ(km()->kidObjs().size(), 2u);
    // Unpacking goes item by item and keeps what it has already read: "4|6|x" leaves avatar 4 and
    // start hour 6, then stops at the x. The device list stays empty although the answer names
    // "Tablet", while the next kid in the list is unpacked as usual.
    const auto& deniz = GameInstanceInformation::connectedKids->a[0];
    EXPECT_EQ(deniz.AVATAR, 4);
    EXPECT_EQ(deniz.HOURSTART, 6);  // assigned before the bad item
    EXPECT_TRUE(deniz.DEVICES.empty());
    EXPECT_EQ(CardNames(), (std::vector<std::string>{"Deniz", "Ece"}));
}

TEST_F(KidsPageTest, EmptyListWithoutRemovalLeavesThePageAlone) {
    Start();
    GameInstanceInformation::currentUser->hasKid = true;
    // Runs with the notice hidden and then shown, which proves that the fetch does not touch it; a
    // single starting state could match by chance. Without a removal before it, an empty list also
    // leaves hasKid, the tab and the buttons as they are and does not run the callback.
    for (bool warningShown : {false, true}) {
        SCOPED_TRACE(warningShown);
        Obj(kPage + "/NoKidWarning")->SetActive(warningShown);
        int called = 0;
        fake->Queue(kKidList, FakeAnswer::Service(R"({"a":[]})"));
        km()->GetKidInfo([&] { ++called; });
        Settle();
        EXPECT_EQ(called, 0);
        EXPECT_EQ(Shown(kPage + "/NoKidWarning"), warningShown);
        ASSERT_TRUE((GameInstanceInformation::connectedKids != nullptr));
        // The published list is replaced even though the page is left alone, so readers of
        // connectedKids see no kids from here on.
        EXPECT_TRUE(GameInstanceInformation::connectedKids->a.empty());
        EXPECT_TRUE(GameInstanceInformation::currentUser->hasKid);
        EXPECT_EQ(nav()->canvasIndex(), 1);
        EXPECT_TRUE(page.infoButton->interactable());
    }
}

TEST_F(KidsPageTest, CentringAfterRefetchAndOpenKidDesc) {
    Start();
    carousel()->GoToIndex(2);
    app.RunFor(0.3);
    ASSERT_EQ(CurrentId(), 9);
    Refetch(kThreeKids);
    EXPECT_EQ(CurrentId(), 9) << "the kid shown before is centred again";
    EXPECT_EQ(carousel()->currentPanelIndex(), 2);

    // OpenKidDesc only notes the id; the next successful fetch centres that kid and clears the
    // request. It wins over the kid shown before, which was 9 here.
    km()->OpenKidDesc(8);
    Refetch(kThreeKids);
    EXPECT_EQ(CurrentId(), 8);
    EXPECT_FALSE(km()->openKidDesc());

    // The unknown id does not fall back to the kid shown before: kid 8 was centred, yet the
    // refetch ends on kid 7, the first in the list.
    km()->OpenKidDesc(999);
    Refetch(kThreeKids);
    EXPECT_EQ(CurrentId(), 7) << "an unknown id centres the first kid";
}

TEST_F(KidsPageTest, TappingACardCentresIt) {
    Start();
    // With index 1 centred, the third card is its right neighbour and therefore on screen, where a
    // finger can reach it.
    carousel()->GoToIndex(1);
    app.RunFor(0.3);
    // A finger tap on the card to the right of the centred one.
    auto at = app.driver().ScreenCenter(km()->kidObjs()[2].get());
    ASSERT_TRUE(at.has_value());
    app.driver().TapScreen(*at);
    app.RunFor(0.3);
    EXPECT_EQ(CurrentId(), 9);
    EXPECT_FALSE(carousel()->detectInput());
}

TEST_F(KidsPageTest, ServiceErrorShowsItsMessageAndKeepsTheShownList) {
    Start();
    // Leaves a one-shot request pending across both failing fetches. That kid 7 stays centred and
    // openKidDesc stays set shows that an answer with err does not use the request up.
    km()->OpenKidDesc(9);
    // A removal sets checkCount, and its refetch meets the error.
    fake->Queue(kRemove, FakeAnswer::Service("{}"));
    fake->Queue(kKidList, FakeAnswer::Service(R"({"err":"Liste alınamadı."})"));
    // RemoveKidUser records the centred kid and asks for confirmation; VerificationResult(true) is
    // what sends the removal. Its "{}" answer carries no err, so the manager refetches the list by
    // itself, which is why the kid-list answer is queued beforehand.
    km()->RemoveKidUser();
    km()->VerificationResult(true);
    Settle();
    ASSERT_EQ(Sent(kKidList), 2u);
    // This fetch is started directly so that its callback can be watched; the refetch after a
    // removal is started by the manager, with no callback of the test's.
    int called = 0;
    fake->Queue(kKidList, FakeAnswer::Service(R"({"err":"Liste alınamadı."})"));
    km()->GetKidInfo([&] { ++called; });
    Settle();
    EXPECT_TRUE(app.HasText("Liste alınamadı."));
    // The last list stays on screen and the buttons go on acting on the centred card's kid;
    // the no-kid notice is not laid over the cards.
    EXPECT_FALSE(Shown(kPage + "/NoKidWarning"));
    EXPECT_EQ(CardNames(), (std::vector<std::string>{"Ali Veli", "Mehmet", "Ali Su"}));
    EXPECT_EQ(CurrentId(), 7);
    carousel()->GoToIndex(1);
    app.RunFor(0.3);
    EXPECT_EQ(CurrentId(), 8) << "the kept cards keep their kids";
    EXPECT_EQ(GameInstanceInformation::connectedKids->a.size(), 3u);
    EXPECT_TRUE(km()->openKidDesc()) << "one-shot requests wait for an answer without err";
    EXPECT_TRUE(km()->checkCount());
    EXPECT_TRUE(GameInstanceInformation::currentUser->hasKid);
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(km()->waitForJsonResponse());
    EXPECT_FALSE(Shown(kPage + "/Loading"));
}

// The hour sheet names the kid it is for; the removal's confirm button is red.
TEST_F(KidsPageTest, HourSheetNamesItsKidAndRemovalConfirmIsRed) {
    Start();
    carousel()->GoToIndex(1);
    app.RunFor(0.3);
    ASSERT_EQ(app.TapText("Oyun Saatleri"), "");
    app.RunFor(0.3);
    EXPECT_EQ(app.Label(kHourPanel + "/KidName"), "Mehmet Ali");
    ASSERT_EQ(app.TapPath("MainMenu/HourSettingsPanel/Header/BackButton"), "");
    app.RunFor(0.3);
    km()->RemoveKidUser();
    app.Frame();
    engine::GameObject* confirm = nullptr;
    for (auto* b : app.FindPath("MainMenu")->GetComponentsInChildren<ui::Button>())
        if (b->gameObject().name() == "Confirm") confirm = &b->gameObject();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->GetComponent<ui::Image>()->color(), ui::palette::kDanger);
}

// The same err that leaves existing cards untouched brings up the notice here, because no earlier
// list is there to keep.
TEST_F(KidsPageTest, FirstAnswerWithErrShowsTheNoKidNotice) {
    Start(R"({"err":"Liste alınamadı."})");
    EXPECT_TRUE(app.HasText("Liste alınamadı."));
    EXPECT_TRUE(Shown(kPage + "/NoKidWarning"));
    EXPECT_TRUE(km()->kidObjs().empty());
}

TEST_F(KidsPageTest, NoAnswerKeepsTheListAndTheButtonsAndAllowsTheNext) {
    Start();
    carousel()->GoToIndex(1);
    app.RunFor(0.3);
    struct Case {
        FakeAnswer answer;
        std::string_view message;
    };
    // Two ways of getting no usable answer: the request times out, or a reply with status 200
    // arrives whose body cannot be decoded. They differ only in the message shown; both must end
    // the wait and keep the list.
    for (auto& c :
         {Case{FakeAnswer::Failure(platform::HttpOutcome::TimedOut), kNoConnectionMessage},
          Case{FakeAnswer::Body("zz-not-hex", {{"STATUS", "200"}}), kServiceUnavailableMessage}}) {
        fake->Queue(kKidList, c.answer);
        km()->Refresh();
        Settle();
        EXPECT_FALSE(km()->waitForJsonResponse());
        EXPECT_FALSE(Shown(kPage + "/Loading"));
        EXPECT_EQ(GameInstanceInformation::connectedKids->a.size(), 3u);
        EXPECT_TRUE(app.HasText(std::string(c.message)));
        // Closes the message so that the taps on the page below and the second round start without
        // it.
        ASSERT_EQ(app.TapText("Tamam"), "");
        // Nothing lost: the same cards, the centred kid, and the buttons acting on it.
        EXPECT_EQ(CardNames(), (std::vector<std::string>{"Ali Veli", "Mehmet", "Ali Su"}));
        EXPECT_FALSE(Shown(kPage + "/NoKidWarning"));
        EXPECT_EQ(CurrentId(), 8);
        ASSERT_EQ(app.TapText("Çocuk Bilgileri"), "");
        app.RunFor(0.3);
        EXPECT_TRUE(app.HasText("Mehmet Ali"));
        ASSERT_EQ(app.TapPath("MainMenu/KidInfoPanel/Header/BackButton"), "");
        app.RunFor(0.3);
    }
    Refetch(kThreeKids);
    EXPECT_EQ(km()->kidObjs().size(), 3u);
}

// The device list and the removal end their waits too: the flag and the busy indicator are
// reset, nothing else changes, and the next try is sent.
TEST_F(KidsPageTest, DeviceListAndRemovalWithoutAnswer) {
    Start();
    const std::vector<std::string> devices{"Tablet", "Telefon"};
    fake->Queue(kDevices, FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    // The failed request must clear gettingDeviceList, or the second UpdateDeviceList would be
    // dropped as a repeat and Sent(kDevices) would stay at 1. The second answer then replaces the
    // list: two devices become just "Tablet".
    km()->UpdateDeviceList();
    Settle();
    EXPECT_FALSE(km()->gettingDeviceList());
    EXPECT_EQ(km()->currentKid()->DEVICES, devices);
    EXPECT_TRUE(app.HasText(std::string(kNoConnectionMessage)));
    ASSERT_EQ(app.TapText("Tamam"), "");
    fake->Queue(kDevices, FakeAnswer::Service(R"({"b":"Tablet"})"));
    km()->UpdateDeviceList();
    Settle();
    EXPECT_EQ(Sent(kDevices), 2u);
    EXPECT_EQ(km()->currentKid()->DEVICES, std::vector<std::string>{"Tablet"});

    fake->Queue(kRemove, FakeAnswer::Body("zz-not-hex", {{"STATUS", "200"}}));
    km()->RemoveKidUser();
    km()->VerificationResult(true);
    Settle();
    EXPECT_EQ(Sent(kRemove), 1u);
    EXPECT_FALSE(Shown(kPage + "/Loading"));
    EXPECT_TRUE(app.HasText(std::string(kServiceUnavailableMessage)));
    // checkCount belongs to a removal the service has confirmed. Were it set after this
    // undecodable reply, a later empty list would be taken for the loss of the last kid.
    EXPECT_FALSE(km()->checkCount());
    EXPECT_EQ(Sent(kKidList), 1u) << "no refetch without a confirmed removal";
    EXPECT_EQ(km()->kidObjs().size(), 3u);
    EXPECT_FALSE(app.HasText("İşlem başarılı!"));
}

TEST_F(KidsPageTest, InformationPanelShowsHoursAndDevices) {
    Start();
    ASSERT_EQ(app.TapPath(kActions + "/InfoButton"), "");
    EXPECT_TRUE(Shown("MainMenu/KidInfoPanel"));
    EXPECT_FALSE(Shown("MainMenu/MainPanel"));
    const std::string info = "MainMenu/KidInfoPanel/Body/KidInfo";
    EXPECT_EQ(app.Label(info + "/Name"), "Ali Veli Can");
    // Kid 7's hours are "3|6|21|2|0|24|24". After the avatar come start, end and total for
    // weekdays (6, 21, 2) and then for weekends (0, 24, 24). An end hour of 24 is written as
    // 23:59, while a total of 24 is shown as it is.
    EXPECT_EQ(km()->view().infoPlayTimeText.get()->text(),
              "● Haftaiçi <color=green>06:00</color> - <color=green>21:00</color> saatleri "
              "arasında toplam <color=red>2</color> saat\n● Haftasonu <color=green>00:00</color> "
              "- <color=green>23:59</color> saatleri arasında toplam <color=red>24</color> saat");
    EXPECT_EQ(app.Label(info + "/Devices"), "● Tablet\n● Telefon");
    EXPECT_TRUE(km()->view().infoAvatar.get()->picture() == km()->view().avatarSprites[2]);

    // The back button returns to the kids page.
    ASSERT_EQ(app.TapPath("MainMenu/KidInfoPanel/Header/BackButton"), "");
    EXPECT_TRUE(Shown("MainMenu/MainPanel"));
    EXPECT_TRUE(Shown(kPage));
}

TEST_F(KidsPageTest, DeviceRefresh) {
    Start();
    // An empty list keeps the devices; an error is shown and keeps them too.
    for (const char* answer : {R"({"b":""})", R"({"err":"Cihazlar alınamadı."})"}) {
        fake->Queue(kDevices, FakeAnswer::Service(answer));
        km()->UpdateDeviceList();
        Settle();
        EXPECT_EQ(km()->currentKid()->DEVICES, (std::vector<std::string>{"Tablet", "Telefon"}));
    }
    EXPECT_TRUE(app.HasText("Cihazlar alınamadı."));
    EXPECT_EQ(LastParams(kDevices), "a=7");

    // The delay keeps the first request running when UpdateDeviceList is called again. The count
    // of 3 is made up of the two requests from the loop and this one.
    fake->Queue(kDevices, FakeAnswer::Service(R"({"b":"Tablet|Telefon|Yeni Tablet"})").After(4));
    km()->UpdateDeviceList();
    km()->UpdateDeviceList();  // ignored while the first runs
    Settle();
    EXPECT_EQ(Sent(kDevices), 3u);
    const std::vector<std::string> now{"Tablet", "Telefon", "Yeni Tablet"};
    EXPECT_EQ(km()->currentKid()->DEVICES, now);
    // The new devices must appear in the published list as well as on the current kid, and only
    // for the kid that was asked about: kid 8 keeps its "TV".
    EXPECT_EQ(GameInstanceInformation::connectedKids->a[0].DEVICES, now);
    EXPECT_EQ(GameInstanceInformation::connectedKids->a[1].DEVICES, std::vector<std::string>{"TV"});
}

// Follows a removal from tap to end: the button records id 7, confirming sends "a=7", and the
// answer without err sets checkCount and refetches. Because checkCount is set, the empty list now
// counts as the last kid being gone: hasKid is cleared, the buttons go off and the first tab
// opens. The same empty list without a removal changes none of this.
TEST_F(KidsPageTest, RemovalConfirmedRefetchesAndTheLastKidLeavesTheDashboard) {
    Start(R"({"a":[{"I":7,"N":"Ali Veli Can","H":"3|6|21|2|0|24|24"}]})");
    ASSERT_EQ(app.TapPath(kActions + "/RemoveButton"), "");
    EXPECT_TRUE(Shown("MainMenu/RemoveConfirmation"));
    EXPECT_EQ(app.Label("MainMenu/RemoveConfirmation/Card/KidName"), "Ali Veli Can");
    EXPECT_EQ(km()->removalKidID(), 7);

    fake->Queue(kRemove, FakeAnswer::Service("{}"));
    fake->Queue(kKidList, FakeAnswer::Service(R"({"a":[]})"));
    ASSERT_EQ(app.TapPath("MainMenu/RemoveConfirmation/Card/Confirm"), "");
    Settle();
    EXPECT_FALSE(Shown("MainMenu/RemoveConfirmation"));
    EXPECT_EQ(LastParams(kRemove), "a=7");
    EXPECT_TRUE(app.HasText("İşlem başarılı!"));
    EXPECT_EQ(Sent(kKidList), 2u);
    EXPECT_FALSE(GameInstanceInformation::currentUser->hasKid);
    EXPECT_FALSE(page.infoButton->interactable());
    EXPECT_FALSE(page.removeButton->interactable());
    EXPECT_EQ(nav()->canvasIndex(), 0);
    EXPECT_FALSE(km()->checkCount());
    EXPECT_EQ(CurrentId(), -1);
    EXPECT_EQ(km()->removalKidID(), 7) << "kept until the next removal";

    // A new connection turns the buttons back on.
    GameInstanceInformation::currentUser->hasKid = true;
    // One frame after hasKid is set the button is back on, with no fetch in between.
    app.Frame();
    EXPECT_TRUE(page.infoButton->interactable());
}

TEST_F(KidsPageTest, RemovalCancelledOrFailing) {
    Start();
    // Cancel: nothing sent, the name is emptied.
    ASSERT_EQ(app.TapPath(kActions + "/RemoveButton"), "");
    ASSERT_EQ(app.TapPath("MainMenu/RemoveConfirmation/Card/Cancel"), "");
    EXPECT_FALSE(Shown("MainMenu/RemoveConfirmation"));
    EXPECT_EQ(km()->view().removalKidName.get()->text(), "");

    // Confirmed without a recorded id: no kid was centred when the removal was asked for.
    Refetch(R"({"a":[]})");
    km()->RemoveKidUser();
    // With no kid centred RemoveKidUser records 0, and VerificationResult treats 0 as no kid: it
    // shows the general error and sends nothing.
    ASSERT_EQ(km()->removalKidID(), 0);
    km()->VerificationResult(true);
    app.RunFor(0.2);
    EXPECT_TRUE(app.HasText("Beklenmedik bir hata oluştu."));
    EXPECT_EQ(Sent(kRemove), 0u);

    // A service error: shown, no refetch.
    Refetch(kThreeKids);
    fake->Queue(kRemove, FakeAnswer::Service(R"({"err":"Kaldırılamadı."})"));
    km()->RemoveKidUser();
    km()->VerificationResult(true);
    Settle();
    EXPECT_TRUE(app.HasText("Kaldırılamadı."));
    // The three fetches are the one from Start and the two Refetch calls above. A fourth would
    // mean that the refused removal had refetched the list.
    EXPECT_EQ(Sent(kKidList), 3u);
    EXPECT_EQ(km()->kidObjs().size(), 3u);
    EXPECT_FALSE(Shown(kPage + "/Loading"));
}

// The add-device panel plugs in through newDeviceManager; it gets the centred kid's id.
TEST_F(KidsPageTest, AddDeviceButtonHandsTheCentredKidToThePanel) {
    Start();
    EXPECT_TRUE(km()->HasNewDeviceManager()) << "the scene plugs the add-device panel in";
    EXPECT_TRUE(Shown(kActions + "/AddDeviceButton"));
    // An empty function stands for a page without an add-device panel. The recording one below
    // replaces the scene's own, so the final list holding just 8 shows that the button called it
    // once, with the kid at index 1.
    km()->SetNewDeviceManager({});
    km()->OpenAddDevicePanel();  // no panel: nothing happens
    std::vector<int32_t> opened;
    km()->SetNewDeviceManager([&](KidManager& k, int32_t kidId) {
        EXPECT_EQ(&k, km());
        opened.push_back(kidId);
    });
    page.addDeviceButton->gameObject().SetActive(true);
    carousel()->GoToIndex(1);
    app.RunFor(0.3);
    ASSERT_EQ(app.TapPath(kActions + "/AddDeviceButton"), "");
    EXPECT_EQ(opened, std::vector<int32_t>{8});
}

TEST_F(KidsPageTest, PullingTheListDownRefetches) {
    Start();
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids));
    // The answer is queued before the drag because the pull itself starts the fetch. Exactly one
    // more request may come out of one pull.
    ASSERT_EQ(app.driver().DragList("MainMenu/MainPanel/Pages/KidsPanel/Scroll", 900), "");
    Settle();
    EXPECT_EQ(Sent(kKidList), 2u);
    EXPECT_EQ(km()->kidObjs().size(), 3u);
}

TEST_F(KidsPageTest, BackKeyCancelsTheRemoval) {
    Start();
    ASSERT_EQ(app.TapPath(kActions + "/RemoveButton"), "");
    // One press of the key is used up by the removal card. It must not go on to the menu below,
    // where it would also open the exit question.
    app.PressKey(engine::KeyCode::Escape);
    app.RunFor(0.2);
    EXPECT_FALSE(Shown("MainMenu/RemoveConfirmation"));
    EXPECT_FALSE(Shown("MainMenu/ExitConfirmation"));
    EXPECT_EQ(Sent(kRemove), 0u);
}

TEST_F(KidsPageTest, ParentWithoutKidsStartsWithTheButtonsOff) {
    // Set before Start so that the scene already loads for a parent without kids. The panel
    // methods are called directly further down because the buttons are disabled, and each of them
    // has to cope with there being no current kid.
    GameInstanceInformation::currentUser->hasKid = false;
    Start(R"({"a":[]})");
    EXPECT_TRUE(Shown(kPage + "/NoKidWarning"));
    EXPECT_TRUE(km()->kidObjs().empty());
    for (ui::Button* b : {page.infoButton, page.hourButton, page.removeButton})
        EXPECT_FALSE(b->interactable());
    // The carousel's buttons do nothing without a kid.
    km()->OpenKidInfoPanel();
    km()->OpenKidSettingsPanel();
    km()->UpdateDeviceList();
    app.RunFor(0.2);
    EXPECT_TRUE(Shown("MainMenu/MainPanel"));
    EXPECT_EQ(Sent(kDevices), 0u);
}

TEST_F(KidsPageTest, ActionLabelsFadeInOnlyWhenAnotherKidIsCentred) {
    Start();
    // Gives any fade begun during Start time to end, so that IsFading below reflects only the
    // GoToIndex calls. No frame runs between those calls and the checks: the fade and the current
    // kid change within GoToIndex itself.
    app.RunFor(1);
    auto* fade = km()->view().fadeObjs[0].get();
    carousel()->GoToIndex(0);  // the same kid
    EXPECT_FALSE(fade->IsFading());
    carousel()->GoToIndex(1);
    EXPECT_TRUE(fade->IsFading());
    EXPECT_EQ(CurrentId(), 8);
}

TEST_F(KidsPageTest, SwipingTheCarouselChangesTheCurrentKid) {
    Start();
    auto corners = ui::RectOf(&carousel()->gameObject())->GetWorldCorners();
    // World units to canvas units (200 per unit, origin at the screen centre).
    float y = (corners[0].y + corners[1].y) / 2 * 200 + 960;
    app.driver().Swipe({800, y}, {250, y}, 0.3);
    app.RunFor(0.4);
    EXPECT_EQ(CurrentId(), 8);
    app.driver().Swipe({250, y}, {800, y}, 0.3);
    app.RunFor(0.4);
    EXPECT_EQ(CurrentId(), 7);
}

class HourSettingsTest : public test_support::KidsFixture {
  protected:
    // The hour pickers by their row, as the page builder made them.
    HorizontalScrollMenu* Picker(const std::string& row) {
        // The order must match page.pickers: lower, upper and total for weekdays, then the same
        // for weekends. A name outside these six is reported as a failure and gives null, so
        // callers that use the result at once must pass one of them.
        const char* rows[] = {"WdLower", "WdUpper", "WdTotal", "WeLower", "WeUpper", "WeTotal"};
        for (size_t i = 0; i < 6; ++i)
            if (row == rows[i]) return page.pickers.at(i);
        ADD_FAILURE() << "no picker row " << row;
        return nullptr;
    }
};

// A finger swipe over a picker moves it one option on; the tab page behind stays.
TEST_F(HourSettingsTest, SwipingAPickerChoosesTheNextOption) {
    Start(R"({"a":[{"I":42,"N":"Deniz","H":"1|0|24|24|0|24|24"}]})");
    ASSERT_EQ(app.TapPath(kActions + "/HourButton"), "");
    app.RunFor(0.5);
    int before = nav()->canvasIndex();
    auto corners = ui::RectOf(&Picker("WdLower")->gameObject())->GetWorldCorners();
    float y = (corners[0].y + corners[1].y) / 2 * 200 + 960;
    // Corners 0 and 2 lie diagonally opposite, so their mean is the picker's middle. For a picker
    // centred on the screen x is 540 and the finger goes from 740 to 290, which moves it by one
    // option, from 0 to 6.
    float x = (corners[0].x + corners[2].x) / 2 * 200 + 540;
    app.driver().Swipe({x + 200, y}, {x - 250, y}, 0.3);
    app.RunFor(0.6);
    EXPECT_EQ(nav()->canvasIndex(), before);
    EXPECT_EQ(Picker("WdLower")->currentPanelIndex(), 1);
    EXPECT_EQ(ks()->wd_LowerLimit(), 6);
    EXPECT_EQ(ks()->wd_UpperLimit(), 24) << "the other pickers keep their values";
}

TEST_F(HourSettingsTest, StoredValuesOutsideTheTablesOpenAsUnlimited) {
    // After avatar 1, the weekday values 5, 18 and 8 are missing from the picker tables and the
    // weekend values 6, 19 and 1 are in them. Each value is looked up on its own: the weekday
    // pickers open at option 0, the weekend ones at option 1.
    Start(R"({"a":[{"I":42,"N":"Deniz","H":"1|5|18|8|6|19|1"}]})");
    ASSERT_EQ(app.TapPath(kActions + "/HourButton"), "");
    app.RunFor(0.3);
    EXPECT_TRUE(Shown("MainMenu/HourSettingsPanel"));
    EXPECT_EQ(ks()->kidID(), 42);
    EXPECT_EQ(ks()->wd_LowerLimit(), 0);   // 5 is not a start hour
    EXPECT_EQ(ks()->wd_UpperLimit(), 24);  // 18 is not an end hour
    EXPECT_EQ(ks()->wd_TotalLimit(), 24);  // 8 is not a total
    EXPECT_EQ(ks()->we_LowerLimit(), 6);
    EXPECT_EQ(ks()->we_UpperLimit(), 19);
    EXPECT_EQ(ks()->we_TotalLimit(), 1);
    EXPECT_EQ(Picker("WdLower")->currentPanelIndex(), 0);
    EXPECT_EQ(Picker("WeLower")->currentPanelIndex(), 1);
    EXPECT_EQ(Picker("WeUpper")->currentPanelIndex(), 1);
    EXPECT_EQ(Picker("WeTotal")->currentPanelIndex(), 1);
    EXPECT_EQ(app.Label(kHourPanel + "/WdTotal/Picker/Option0"), "Limitsiz");
    // Built from the limits now chosen and not from the stored text, so saving at this point would
    // send 0, 24 and 24 in place of 5, 18 and 8.
    EXPECT_EQ(ks()->ParameterString(), "a=42&b=0&c=24&d=24&e=6&f=19&g=1");
}

TEST_F(HourSettingsTest, ChosenHoursAreSentOnceAndTheListRefetched) {
    Start(R"({"a":[{"I":42,"N":"Deniz","H":"1|0|24|24|0|24|24"}]})");
    ASSERT_EQ(app.TapPath(kActions + "/HourButton"), "");
    app.RunFor(0.3);
    EXPECT_EQ(ks()->ParameterString(), "a=42&b=0&c=24&d=24&e=0&f=24&g=24");
    // The parent taps the options: weekdays from 7 to 21 for 2 hours.
    ASSERT_EQ(app.TapPath(kHourPanel + "/WdLower/Picker/Option1"), "");
    app.RunFor(0.3);
    // Arguments are option indexes, not hours: index 2 of the start hours is 7, index 3 of the end
    // hours is 21 and index 2 of the totals is 2.
    Picker("WdLower")->GoToIndex(2);
    Picker("WdUpper")->GoToIndex(3);
    Picker("WdTotal")->GoToIndex(2);
    app.RunFor(0.3);
    EXPECT_EQ(ks()->wd_LowerLimit(), 7);

    log::Capture logs;
    // The delay keeps the save running while SetHourLimits is called again, so the second call is
    // dropped. The answer's err is only logged; the sheet still closes and the list is refetched,
    // unlike a save that gets no answer at all.
    fake->Queue(kHours, FakeAnswer::Service(R"({"err":"Kaydedilemedi."})").After(4));
    fake->Queue(kKidList,
                FakeAnswer::Service(R"({"a":[{"I":42,"N":"Deniz","H":"1|7|21|2|0|24|24"}]})"));
    ASSERT_EQ(app.TapPath(kHourPanel + "/Save"), "");
    ks()->SetHourLimits();  // a second tap while the first runs
    Settle();
    EXPECT_EQ(Sent(kHours), 1u);
    EXPECT_EQ(LastParams(kHours), "a=42&b=7&c=21&d=2&e=0&f=24&g=24");
    EXPECT_TRUE(logs.Contains(
        "Sending set hour limit request using parameters: a=42&b=7&c=21&d=2&e=0&f=24&g=24"));
    EXPECT_TRUE(logs.Contains("There was an error"));
    EXPECT_TRUE(logs.Contains("Hour limits set successfully"));
    EXPECT_FALSE(app.HasText("Kaydedilemedi.")) << "the parent gets no message";
    EXPECT_EQ(DialogCount(), 0u);
    EXPECT_TRUE(Shown("MainMenu/MainPanel"));
    EXPECT_FALSE(Shown("MainMenu/HourSettingsPanel"));
    EXPECT_EQ(Sent(kKidList), 2u);
    // The 7 comes from the refetched list queued above, not from the picker.
    EXPECT_EQ(GameInstanceInformation::connectedKids->a[0].HOURSTART, 7);
    EXPECT_FALSE(ks()->waitForResponse());
}

TEST_F(HourSettingsTest, SaveWithoutAnswerClearsTheBusyFlag) {
    Start();
    ASSERT_EQ(app.TapPath(kActions + "/HourButton"), "");
    app.RunFor(0.3);
    fake->Queue(kHours, FakeAnswer::Failure(platform::HttpOutcome::ConnectFailed));
    // A save that cannot connect must clear waitForResponse, or the second SetHourLimits would be
    // ignored like a repeated tap. It also skips closing the sheet and refetching, so the chosen
    // hours stay in view for the next try.
    ks()->SetHourLimits();
    Settle();
    EXPECT_FALSE(ks()->waitForResponse());
    EXPECT_TRUE(Shown("MainMenu/HourSettingsPanel")) << "left open for another try";
    EXPECT_EQ(Sent(kKidList), 1u);
    fake->Queue(kHours, FakeAnswer::Service("{}"));
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids));
    ks()->SetHourLimits();
    Settle();
    EXPECT_EQ(Sent(kHours), 2u);
    EXPECT_TRUE(Shown("MainMenu/MainPanel"));
}

}  // namespace
}  // namespace ab

namespace ab {
namespace {

// Pictures of the kids page and its panels with demo-like data; written to
// $ANNEBABA_SCREENSHOT_DIR when set (docs/screenshots is made this way), else to a temp dir.
class KidsScreenshots : public test_support::KidsFixture {};

TEST_F(KidsScreenshots, PageInformationAndHourSettings) {
    const char* env = std::getenv("ANNEBABA_SCREENSHOT_DIR");
    std::string dir = env ? env : ::testing::TempDir();
    Start(R"({"a":[
      {"I":1,"N":"Elif Naz Yılmaz","H":"3|7|21|2|0|24|24","D":"Samsung Galaxy Tab A|Anne'nin telefonu"},
      {"I":2,"N":"Mehmet Ali Yılmaz","H":"1|8|20|3|9|22|4","D":"Huawei MatePad"},
      {"I":3,"N":"Zeynep","H":"5|0|24|24|0|24|24","D":"Samsung Galaxy Tab A"}]})");
    // The middle kid has a neighbour on both sides, which shows the carousel at its fullest.
    // Changing the kid also starts the label fade, hence the long wait before the picture.
    page.carousel->GoToIndex(1);
    app.RunFor(2.5);  // the action labels fade in
    ASSERT_TRUE(app.SavePng(dir + "/kids_page.png"));
    ASSERT_EQ(app.TapPath(test_support::kActions + "/InfoButton"), "");
    app.RunFor(0.5);
    ASSERT_TRUE(app.SavePng(dir + "/kids_info_panel.png"));
    // Each panel is closed again before the next one is opened, because the action buttons are on
    // the main panel, which is hidden while a panel is up.
    ASSERT_EQ(app.TapPath("MainMenu/KidInfoPanel/Header/BackButton"), "");
    ASSERT_EQ(app.TapPath(test_support::kActions + "/HourButton"), "");
    app.RunFor(0.5);
    ASSERT_TRUE(app.SavePng(dir + "/kids_hour_settings.png"));
    ASSERT_EQ(app.TapPath("MainMenu/HourSettingsPanel/Header/BackButton"), "");
    ASSERT_EQ(app.TapPath(test_support::kActions + "/RemoveButton"), "");
    app.RunFor(0.3);
    ASSERT_TRUE(app.SavePng(dir + "/kids_remove_confirmation.png"));
    // A lower bound on the file size catches pictures that were written but hold next to nothing.
    for (const char* name : {"kids_page", "kids_info_panel", "kids_hour_settings"})
        EXPECT_TRUE(std::filesystem::file_size(dir + "/" + name + ".png") > 10000) << name;
}

TEST_F(KidsScreenshots, NoKidNotice) {
    const char* env = std::getenv("ANNEBABA_SCREENSHOT_DIR");
    std::string dir = env ? env : ::testing::TempDir();
    GameInstanceInformation::currentUser->hasKid = false;
    // The first-use guide was seen already: the notice itself is the picture.
    GameInstanceInformation::isNotFirstLogin = true;
    Start(R"({"a":[]})");
    // Asserted before saving, so the picture is not written when the notice is absent.
    ASSERT_TRUE(Shown(test_support::kPage + "/NoKidWarning"));
    ASSERT_TRUE(app.SavePng(dir + "/kids_no_kid.png"));
    EXPECT_TRUE(std::filesystem::file_size(dir + "/kids_no_kid.png") > 10000);
}

}  // namespace
}  // namespace ab
