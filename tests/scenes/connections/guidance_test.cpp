// The first-use guide, the code entry control, the link control and the kids page's entries.
#include <gtest/gtest.h>

#include "core/load_information.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/links.hpp"
#include "shell/guidance_script.hpp"
#include "shell/open_hyperlink_script.hpp"
#include "shell/request_input.hpp"
#include "tests/scenes/connections/connections_fixture.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using namespace test_support;

// Drives the first-use guide, its shortcuts and the kids page's entries through the loaded main
// menu scene. The guide decides during the load whether to appear, from the current user's kid
// flag and the shown-before flag, both global, so StartFresh sets them before Start. A current
// user must exist by then, as it is dereferenced. The tests then tap or call the guide and read
// back its step stack, its current panel and the visible step panels. The last test works on
// controls it builds by hand.
class GuidanceTest : public ConnectionsFixture {
  protected:
    // Signs in a parent with or without a kid, on an installation that never showed the guide.
    void StartFresh(bool hasKid) {
        GameInstanceInformation::isNotFirstLogin = false;
        GameInstanceInformation::currentUser->hasKid = hasKid;
        // The kid list has to agree with the flag: three kids for a parent who has one, an empty
        // list otherwise.
        Start(hasKid ? kThreeKids : R"({"a":[]})");
    }
    GuidanceScript* guide() { return scene.guidance.script; }
    bool StepShown(int i) { return Shown("MainMenu/Guidance/Step" + std::to_string(i)); }
};

TEST_F(GuidanceTest, AParentWithAKidSeesNoGuideAndTheFlagStaysUnset) {
    StartFresh(true);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(StepShown(i));
    EXPECT_FALSE(GameInstanceInformation::isNotFirstLogin);
    EXPECT_EQ(guide()->currentPanel(), nullptr);
    // Nobody signed in: no guide either.
    GameInstanceInformation::currentUser.reset();
    // The check already ran during the load, so it is called by hand here, now with no user whose
    // kid flag could be read.
    guide()->CheckIfGuidanceIsNecessary();
    EXPECT_EQ(guide()->currentPanel(), nullptr);
    EXPECT_FALSE(GameInstanceInformation::isNotFirstLogin);
}

TEST_F(GuidanceTest, TheFirstSignInWithoutAKidShowsTheGuideOncePerInstallation) {
    StartFresh(false);
    EXPECT_TRUE(StepShown(0));
    // The stack keeps a 0 at the bottom even while the guide is closed; showing step 0 pushes the
    // second one.
    EXPECT_EQ(guide()->stepStack(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(GameInstanceInformation::isNotFirstLogin);
    // Persisted at once.
    GameInstanceInformation::isNotFirstLogin = false;
    // With the flag cleared in memory, this reload can turn it true again only if it had been
    // saved.
    LoadInformation::LoadAllInformation();
    EXPECT_TRUE(GameInstanceInformation::isNotFirstLogin);
    // A later start does not show it again.
    guide()->StopGuidance();
    // The guide is closed first, because a step 0 still open from the first showing would make the
    // check below fail for the wrong reason.
    guide()->CheckIfGuidanceIsNecessary();
    EXPECT_FALSE(StepShown(0));
}

TEST_F(GuidanceTest, StepsGoForwardAndBackAndTheFirstStepsBackClosesTheGuide) {
    StartFresh(false);
    ASSERT_EQ(app.TapText("Nasıl bağlarım?"), "");
    ASSERT_EQ(app.TapText("Oyun Yüklü"), "");
    EXPECT_TRUE(StepShown(2));
    // Going forward pushes the step's index and going back pops one, so {0, 0, 1, 2} becomes {0,
    // 0, 1} and step 1 shows.
    EXPECT_EQ(guide()->stepStack(), (std::vector<int>{0, 0, 1, 2}));
    // Back from step 2 after 0 -> 1 -> 2 shows step 1; the back key does the same.
    ASSERT_EQ(app.TapPath("MainMenu/Guidance/Step2/Card/Back"), "");
    EXPECT_TRUE(StepShown(1));
    EXPECT_FALSE(StepShown(2));
    app.driver().Key(engine::KeyCode::Escape);
    app.Frame();
    EXPECT_TRUE(StepShown(0));
    EXPECT_EQ(guide()->stepStack(), (std::vector<int>{0, 0}));
    // Back from the first step closes it.
    guide()->GoBackOneStep();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(StepShown(i));
    EXPECT_EQ(guide()->stepStack(), (std::vector<int>{0}));
    // A step past the last panel changes nothing.
    guide()->GoToStep(0);
    // Valid steps are 0 to 2. Either index outside that range would leave a third entry on the
    // stack if it were pushed.
    guide()->GoToStep(3);
    guide()->GoToStep(-1);
    EXPECT_EQ(guide()->stepStack(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(StepShown(0));
    // "Daha Sonra" closes it.
    ASSERT_EQ(app.TapText("Daha Sonra"), "");
    EXPECT_FALSE(StepShown(0));
    EXPECT_EQ(guide()->currentPanel(), nullptr);
}

TEST_F(GuidanceTest, TheShortcutsOpenTheQrPanelTheSameDeviceLookupAndTheStorePage) {
    StartFresh(false);
    // A blank picture gives the scanner nothing to read, so the QR panel stays open for the
    // checks.
    UseCamera({BlankFrame()});
    platform::LinkRecorder links;
    guide()->GoToStep(1);
    app.Frame();
    ASSERT_EQ(app.TapText("Oyunu İndir"), "");
    EXPECT_EQ(links.opened(), std::vector<std::string>{"market://details?id=com.Brevalo.Lorvane"});

    guide()->GoToStep(2);
    // The panel is switched off beforehand so that finding it shown later proves the shortcut
    // opened it.
    panels().qrPanel->SetActive(false);
    app.Frame();
    ASSERT_EQ(app.TapText("QR Kod ile Bağla"), "");
    app.Frame();
    EXPECT_TRUE(Shown("MainMenu/AddKidPanel"));
    EXPECT_TRUE(Shown(kAddKid + "/QRPanel"));
    EXPECT_EQ(guide()->currentPanel(), nullptr);
    EXPECT_EQ(guide()->stepStack(), (std::vector<int>{0}));

    // The QR shortcut closed the guide and moved to the wizard, so the main page is brought back
    // before the guide is opened again by hand.
    scene.shell.menu->OpenMainPanel();
    guide()->GoToStep(2);
    app.Frame();
    fake->Queue(kSameDevice, FakeAnswer::Service(R"({"b":""})"));
    ASSERT_EQ(app.TapText("Bu Cihazdaki Oyundan Bağla"), "");
    SettleConnections();
    EXPECT_EQ(Sent(kSameDevice), 1u);
    EXPECT_TRUE(Shown(kAddKid + "/ManualPanel"));
    EXPECT_FALSE(StepShown(2));
}

TEST_F(GuidanceTest, TheKidsPageEntriesOpenAFreshWizardOnTheQrPanel) {
    Start(R"({"a":[]})");
    UseCamera({BlankFrame()});
    // On the no-kid notice and in the header, whatever page the wizard was left on.
    ASSERT_EQ(app.TapPath(kPage + "/NoKidWarning/AddKidButton"), "");
    app.Frame();
    ASSERT_TRUE(Shown(kAddKid + "/QRPanel"));
    fake->Queue(kDeviceUsers, FakeAnswer::Service(R"({"b":[]})"));
    // A code whose device has no game users moves the wizard on to page 1, which leaves a used
    // state for the next entry to clear.
    wizard()->StartRequests("X1");
    SettleConnections();
    ASSERT_TRUE(Shown(kAddKid + "/Page1"));
    ASSERT_EQ(app.TapPath("MainMenu/AddKidPanel/Header/BackButton"), "");
    OpenAddKid();
    EXPECT_TRUE(Shown(kAddKid + "/QRPanel"));
    EXPECT_TRUE(Shown(kAddKid + "/Hint"));
    EXPECT_FALSE(Obj(kAddKid + "/Page1")->activeSelf());
    EXPECT_FALSE(wizard()->connectionCode());
    // The store link of the QR panel opens the game's page.
    platform::LinkRecorder links;
    ASSERT_EQ(app.TapPath(kAddKid + "/QRPanel/StoreLink"), "");
    EXPECT_EQ(links.opened(), std::vector<std::string>{"market://details?id=com.Brevalo.Lorvane"});
}

TEST_F(GuidanceTest, RequestInputEmptiesAFilledFieldAndLinksNeedAnAddress) {
    Start();
    auto* go = scene.shell.root->AddChild("Probe");
    ui::InputField* field = ui::MakeInputField(go, "Field", "Kod");
    ui::Button* ok = ui::MakeButton(go, "Ok", "Tamam");
    auto* input = go->AddComponent<RequestInput>();
    input->SetView({.in_Field = field, .confirmButton = ok});
    input->SetType(0);
    EXPECT_EQ(input->type, ConnectionCode::User);
    input->SetType(2);
    EXPECT_EQ(input->type, ConnectionCode::Device);
    app.Frame();  // Start: the button calls TaskOnClick
    log::Capture capture;
    ok->onClick.Invoke();
    EXPECT_TRUE(capture.Contains("Please fill in the necessary fields"));
    field->SetText("KOD-1");
    // A filled field takes the other branch: the click accepts the text and empties the field
    // instead of logging the notice.
    ok->onClick.Invoke();
    EXPECT_EQ(field->text(), "");

    platform::LinkRecorder links;
    auto* link = go->AddComponent<OpenHyperlinkScript>();
    link->OpenURL();
    EXPECT_TRUE(links.opened().empty());
    link->url = "https://example.com/yardim";
    link->OpenURL();
    EXPECT_EQ(links.opened(), std::vector<std::string>{"https://example.com/yardim"});
}

}  // namespace
}  // namespace ab
