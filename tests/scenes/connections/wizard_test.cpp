// The kid connection wizard on the scripted backend: the lookup, the device's game users, the
// new-kid pages with the exact create string, connecting an existing user, and every attempt
// ending with the wizard reset, the kid list refetched and the kids page shown.
#include <gtest/gtest.h>

#include "core/service_call.hpp"
#include "kids/avatar_selection_button.hpp"
#include "kids/device_user_behavior.hpp"
#include "tests/scenes/connections/connections_fixture.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using namespace test_support;

const std::string kTwoUsers = R"({"b":[{"USERID":41,"NAME":"Zeynep","CODE":"Z1","ISCONNECTED":1},)"
                              R"({"USERID":42,"NAME":"Ece Su","CODE":"E1","ISCONNECTED":0}]})";

class WizardTest : public ConnectionsFixture {
  protected:
    void SetUp() override { Start(); }
    // Looks up `code` with `answer` and runs the lookup to its end.
    void LookUp(const std::string& code, const std::string& answer) {
        // As every code source does, the scanner is put away before the wizard runs.
        panels().qrPanel->SetActive(false);
        fake->Queue(kDeviceUsers, FakeAnswer::Service(answer));
        wizard()->StartRequests(code);
        SettleConnections();
    }
    void Slide(ui::Slider* s, float v) { s->SetValue(v); }
    // Fills both pages for a boy of 7 named `name`, entered by his mother, with avatar `avatar`.
    void FillPages(const std::string& name, int avatar) {
        ASSERT_EQ(app.TypeInto(kAddKid + "/Page1/Name", name), "");
        Slide(panels().ageField, 7);
        ASSERT_EQ(app.TapPath(kAddKid + "/Page1/Next"), "");
        Slide(panels().genderField, 1);
        Slide(panels().relationField, 2);
        ASSERT_EQ(app.TapPath(kAddKid + "/Page2/AvatarButton"), "");
        ASSERT_TRUE(Shown(kAddKid + "/AvatarPage"));
        ASSERT_EQ(app.TapPath(kAddKid + "/AvatarPage/Row" + std::to_string(avatar / 4) + "/Avatar" +
                              std::to_string(avatar)),
                  "");
        ASSERT_TRUE(Shown(kAddKid + "/Page2")) << "choosing a picture returns to page 2";
        ASSERT_EQ(app.TapPath(kAddKid + "/Page2/Next"), "");
    }
    void ExpectResetAndKidsPage() {
        EXPECT_FALSE(Shown("MainMenu/AddKidPanel"));
        EXPECT_EQ(nav()->canvasIndex(), 1);
        EXPECT_FALSE(wizard()->connectionCode());
        EXPECT_FALSE(wizard()->kidname());
        EXPECT_EQ(wizard()->avatarID(), 5);
        EXPECT_EQ(panels().nameField->text(), "");
        EXPECT_EQ(panels().ageField->value(), 0);
        EXPECT_TRUE(wizard()->deviceUserButtons().empty());
        for (const char* page : {"Page1", "Page2", "Overview", "DeviceUsers", "Existing"})
            EXPECT_FALSE(Obj(kAddKid + "/" + page)->activeSelf()) << page;
        EXPECT_FALSE(Shown(kAddKid + "/Loading"));
    }
};

TEST_F(WizardTest, ANewKidThroughBothPagesSendsTheExactCreateString) {
    OpenAddKid();
    // A device without game users opens page 1; its back button leaves the wizard.
    LookUp("X1", R"({"b":[]})");
    EXPECT_EQ(LastParams(kDeviceUsers), "a=X1");
    ASSERT_TRUE(Shown(kAddKid + "/Page1"));
    EXPECT_FALSE(Shown(kAddKid + "/Hint"));
    ASSERT_EQ(app.TapPath(kAddKid + "/Page1/Back"), "");
    EXPECT_FALSE(Shown("MainMenu/AddKidPanel"));

    OpenAddKid();
    LookUp("X1", R"({"b":[]})");
    // Page 1 wants a name; page 2 a picture.
    ASSERT_EQ(app.TapPath(kAddKid + "/Page1/Next"), "");
    EXPECT_TRUE(app.HasText("Doldurulması gerekli alanlar boş bırakılamaz!"));
    CloseDialog();
    ASSERT_TRUE(Shown(kAddKid + "/Page1"));
    ASSERT_EQ(app.TypeInto(kAddKid + "/Page1/Name", "Ali"), "");
    Slide(panels().ageField, 7);
    ASSERT_EQ(app.TapPath(kAddKid + "/Page1/Next"), "");
    EXPECT_EQ(wizard()->age(), 7);
    ASSERT_EQ(app.TapPath(kAddKid + "/Page2/Next"), "");
    EXPECT_TRUE(app.HasText("Lütfen bir profil resmi seçin."));
    CloseDialog();
    ASSERT_TRUE(Shown(kAddKid + "/Page2"));
    ASSERT_EQ(app.TapPath(kAddKid + "/Page2/Back"), "");
    ASSERT_TRUE(Shown(kAddKid + "/Page1"));
    ASSERT_EQ(app.TapPath(kAddKid + "/Page1/Next"), "");

    Slide(panels().genderField, 1);
    Slide(panels().relationField, 2);
    ASSERT_EQ(app.TapPath(kAddKid + "/Page2/AvatarButton"), "");
    ASSERT_EQ(app.TapPath(kAddKid + "/AvatarPage/Row0/Avatar2"), "");
    EXPECT_TRUE(panels().avatarPicker->view().avatarImage.get()->picture());
    ASSERT_EQ(app.TapPath(kAddKid + "/Page2/Next"), "");
    ASSERT_TRUE(Shown(kAddKid + "/Overview"));
    EXPECT_EQ(app.Label(kAddKid + "/Overview/Name/Value"), "Ali");
    EXPECT_EQ(app.Label(kAddKid + "/Overview/Age/Value"), "7");
    EXPECT_EQ(app.Label(kAddKid + "/Overview/Gender/Value"), "Erkek");
    EXPECT_EQ(app.Label(kAddKid + "/Overview/Relation/Value"), "Anne");

    // Confirm twice while the request runs: one request.
    fake->Queue(kNewKid, FakeAnswer::Service(R"({"i":77})").After(10));
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids));
    GameInstanceInformation::currentUser->hasKid = false;
    ASSERT_EQ(app.TapPath(kAddKid + "/Overview/Confirm"), "");
    app.RunFrames(2);
    EXPECT_TRUE(Shown(kAddKid + "/Loading"));
    wizard()->CreateConnection();
    SettleConnections();
    ASSERT_EQ(Sent(kNewKid), 1u);
    EXPECT_EQ(LastParams(kNewKid), "a=X1&b=2&c=Ali&e=1&f=7&g=3");
    EXPECT_TRUE(GameInstanceInformation::currentUser->hasKid);
    EXPECT_EQ(Sent(kKidList), 2u);
    ExpectResetAndKidsPage();
}

TEST_F(WizardTest, AvatarsAndNamesTravelAsChosenAndTyped) {
    // Picker position 0 is avatar 1; "&" and "=" in a name are encoded like every value.
    OpenAddKid();
    LookUp("X2", R"({"b":[]})");
    FillPages("Ali & Can=1", 0);
    fake->Queue(kNewKid, FakeAnswer::Service(R"({"i":78})"));
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids));
    wizard()->CreateConnection();
    SettleConnections();
    EXPECT_EQ(LastParams(kNewKid), "a=X2&b=2&c=Ali %26 Can%3D1&e=1&f=7&g=1");
}

TEST_F(WizardTest, TheOverviewRefusesMissingChoices) {
    OpenAddKid();
    LookUp("X1", R"({"b":[]})");
    ASSERT_EQ(app.TypeInto(kAddKid + "/Page1/Name", "Ali"), "");
    ASSERT_EQ(app.TapPath(kAddKid + "/Page1/Next"), "");  // age left at 0
    panels().avatarPicker->SelectAvatar(1);
    ASSERT_EQ(app.TapPath(kAddKid + "/Page2/Next"), "");
    EXPECT_EQ(app.Label(kAddKid + "/Overview/Gender/Value"), "Kız") << "not chosen reads as Kız";
    ASSERT_EQ(app.TapPath(kAddKid + "/Overview/Confirm"), "");
    EXPECT_TRUE(app.HasText("Doldurulması gerekli alanlar boş bırakılamaz!"));
    app.RunFor(0.2);
    EXPECT_EQ(Sent(kNewKid), 0u);
    EXPECT_TRUE(Shown(kAddKid + "/Overview"));
    // A picture position outside the list changes nothing.
    panels().avatarPicker->SelectAvatar(99);
    EXPECT_EQ(panels().avatarPicker->avatarID(), 1);
}

TEST_F(WizardTest, AFailedConnectionStillResetsRefetchesAndShowsTheKidsPage) {
    OpenAddKid();
    LookUp("X1", R"({"b":[]})");
    FillPages("Ali", 2);
    fake->Queue(kNewKid, FakeAnswer::Service(R"({"err":"Eşleme kodunun süresi doldu!"})"));
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids));
    nav()->SwitchToCanvas(0);
    app.RunFor(0.5);
    wizard()->CreateConnection();
    SettleConnections();
    EXPECT_TRUE(app.HasText("Eşleme kodunun süresi doldu!"));
    EXPECT_EQ(Sent(kKidList), 2u);
    ExpectResetAndKidsPage();
}

TEST_F(WizardTest, TheDeviceUsersAreListedAndAConnectedOneCannotBeChosen) {
    OpenAddKid();
    LookUp("ECE5QR", kTwoUsers);
    ASSERT_TRUE(Shown(kAddKid + "/DeviceUsers"));
    ASSERT_EQ(wizard()->deviceUserButtons().size(), 2u);
    auto behavior = [&](size_t i) {
        return wizard()->deviceUserButtons()[i].get()->GetComponent<DeviceUserBehavior>();
    };
    EXPECT_EQ(behavior(0)->view().infoText.get()->text(), "Zeynep");
    EXPECT_FALSE(behavior(0)->view().button.get()->interactable());
    EXPECT_EQ(behavior(0)->view().addIcon.get()->color().a, 0);
    EXPECT_TRUE(behavior(0)->view().connectedLabel.get()->activeSelf());
    EXPECT_TRUE(behavior(1)->view().button.get()->interactable());
    EXPECT_FALSE(behavior(1)->view().connectedLabel.get()->activeSelf());
    // Tapping the connected one does nothing.
    ASSERT_NE(app.TapText("Zeynep"), "");
    EXPECT_TRUE(Shown(kAddKid + "/DeviceUsers"));

    // The new-kid button opens page 1 whose back button returns to the list.
    ASSERT_EQ(app.TapPath(kAddKid + "/DeviceUsers/NewKid"), "");
    ASSERT_TRUE(Shown(kAddKid + "/Page1"));
    ASSERT_EQ(app.TapPath(kAddKid + "/Page1/Back"), "");
    ASSERT_TRUE(Shown(kAddKid + "/DeviceUsers"));

    ASSERT_EQ(app.TapText("Ece Su"), "");
    ASSERT_TRUE(Shown(kAddKid + "/Existing"));
    EXPECT_EQ(wizard()->kidID(), 42);
    EXPECT_EQ(app.Label(kAddKid + "/Existing/Kid/Name"), "Ece Su");
    // The existing page's back returns to the list.
    ASSERT_EQ(app.TapPath(kAddKid + "/Existing/Back"), "");
    ASSERT_TRUE(Shown(kAddKid + "/DeviceUsers"));
    ASSERT_EQ(app.TapText("Ece Su"), "");

    panels().existingRelationField->SetValue(2);
    fake->Queue(kConnect, FakeAnswer::Service(R"({"i":42})").After(5));
    fake->Queue(kKidList, FakeAnswer::Service(kThreeKids));
    ASSERT_EQ(app.TapPath(kAddKid + "/Existing/Confirm"), "");
    wizard()->GetExistingRelationInfo();  // a second tap while it runs
    SettleConnections();
    ASSERT_EQ(Sent(kConnect), 1u);
    EXPECT_EQ(LastParams(kConnect), "a=42&b=2");
    EXPECT_TRUE(km()->kidObjs().size() == 3u);
    ExpectResetAndKidsPage();
    // The vanished list's back leaves the wizard on a fresh start.
    OpenAddKid();
    LookUp("ECE5QR", kTwoUsers);
    ASSERT_EQ(app.TapPath(kAddKid + "/DeviceUsers/Cancel"), "");
    EXPECT_FALSE(Shown("MainMenu/AddKidPanel"));
    EXPECT_TRUE(wizard()->deviceUserButtons().empty());
}

TEST_F(WizardTest, ALookupErrorOrNoAnswerLeavesTheWizardWhereItWas) {
    OpenAddKid();
    fake->Queue(kDeviceUsers, FakeAnswer::Service(R"({"err":"Eşleme kodu bulunamadı!"})"));
    panels().qrPanel->SetActive(false);
    wizard()->StartRequests("NOPE");
    wizard()->StartRequests("AGAIN");  // ignored while the lookup runs
    SettleConnections();
    EXPECT_EQ(Sent(kDeviceUsers), 1u);
    EXPECT_TRUE(app.HasText("Eşleme kodu bulunamadı!"));
    EXPECT_TRUE(Shown(kAddKid + "/QRPanel")) << "with nothing else open, the scanner is back";
    EXPECT_TRUE(Shown(kAddKid + "/Hint"));
    EXPECT_EQ(wizard()->connectionCode(), "NOPE");
    CloseDialog();

    // A request that never answers gives the wizard back.
    fake->Queue(kDeviceUsers, FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    wizard()->StartRequests("X1");
    SettleConnections();
    EXPECT_FALSE(wizard()->waitForResponse());
    EXPECT_FALSE(Shown(kAddKid + "/Loading"));
    EXPECT_TRUE(app.HasText(std::string(kNoConnectionMessage)));
    CloseDialog();
    // And so does a create request: the overview stays to try again.
    LookUp("X1", R"({"b":[]})");
    FillPages("Ali", 2);
    fake->Queue(kNewKid, FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    wizard()->CreateConnection();
    SettleConnections();
    EXPECT_FALSE(wizard()->waitForConnection());
    EXPECT_TRUE(Shown(kAddKid + "/Overview"));
}

}  // namespace
}  // namespace ab
