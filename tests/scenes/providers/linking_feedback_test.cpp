// The account-linking panel and the feedback form of the main menu, reached from the settings
// page, against FakeHttp (and the providers' clients with their real loopback redirect).
#include <gtest/gtest.h>

#include <locale>

#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/facebook_client.hpp"
#include "platform/fake_http.hpp"
#include "platform/links.hpp"
#include "platform/settings.hpp"
#include "platform/twitter_client.hpp"
#include "protocol/routes.hpp"
#include "scenes/main_menu_scene.hpp"
#include "shell/feedback_script.hpp"
#include "signin/account_merger.hpp"
#include "tests/scenes/providers/providers_fixture.hpp"
#include "tests/support/app_state.hpp"
#include "tests/support/dialog_texts.hpp"
#include "tests/support/loopback_browser.hpp"

namespace ab::provider_test {
namespace {

using platform::FakeAnswer;
namespace p = protocol;

const std::string kList(p::apiKey_GETUSERAUTHTYPELIST);
const std::string kLink(p::apiKey_ADDAUTHBYSERVICE);
const std::string kContact(p::apiKey_ADDCONTACTMESSAGE);
const std::string kMethods = "MainMenu/MergerPanel/Body/Methods/";

// Both provider clients are singletons that outlive a test, so they are reset before the scene
// loads and again in the destructor body, while the fake backend, a member, is still installed.
// The kid-user route gets a standing empty list, so tests queue only the answers they are about.
class MainMenuProvidersTest : public ::testing::Test {
  protected:
    MainMenuProvidersTest() {
        log::SetEnabled(true);
        platform::FacebookClient::Instance().Reset();
        platform::TwitterClient::Instance().Reset();
        fake->Always(std::string(p::apiKey_GETCONNECTEDKIDUSERS),
                     FakeAnswer::Service(R"({"a":[]})"));
        RegisterMainMenuScene(app.engine(), &scene);
        app.LoadScene("MainMenu");
        app.RunFor(0.5);
    }
    ~MainMenuProvidersTest() override {
        platform::FacebookClient::Instance().Reset();
        platform::TwitterClient::Instance().Reset();
    }

    // Opens the linking panel from the settings page; the linked methods are `answer`.
    void OpenLinking(const std::string& answer = R"({"a":""})") {
        // The answer has to be queued before the panel opens, because opening it sends the
        // request. The helper returns once detectInput() turns true, so tests start with the list
        // already handled. A failed ASSERT here leaves only this helper, not the calling test.
        fake->Queue(kList, FakeAnswer::Service(answer));
        ASSERT_EQ(app.TapPath("MainMenu/MainPanel/TabBar/Tabs/SettButton"), "");
        app.RunFor(0.6);
        ASSERT_EQ(app.TapText("Hesap Bağlama"), "");
        ASSERT_TRUE(app.RunUntil([&] { return merger().detectInput(); }, 5));
    }
    AccountMerger& merger() { return *scene.linking.merger; }
    // A path that finds no object also gives false, so a negative check does not tell a hidden
    // object from an absent one.
    bool Shown(const std::string& path) {
        auto* go = app.FindPath(path);
        return go && go->activeInHierarchy();
    }
    bool Interactable(ui::Button* b) { return b && b->interactable(); }
    std::vector<std::string> Dialogs() { return test_support::OpenDialogTexts(); }
    void CloseDialogs() {
        if (auto* d = ErrorDialogManager::instance.get()) d->CloseErrorPanel();
        app.RunFrames(2);
    }
    // The two placeholder texts match no expected parameter string, so a comparison fails with a
    // readable reason when no request was sent or its body could not be decoded.
    std::string LastParams(const std::string& route) {
        auto reqs = fake->RequestsTo(route);
        if (reqs.empty()) return "<none>";
        return platform::FakeHttp::ServiceParams(reqs.back()).value_or("<undecodable>");
    }
    // Plays the browser's part for the consent page opened last. The wait ends at once if an
    // earlier sign-in in the same test already recorded a link, so a second provider's page must
    // be open before this is called. Returns null, with a failure recorded, when no page was
    // opened.
    std::unique_ptr<testing::LoopbackBrowser> Redirect(const std::string& query) {
        EXPECT_TRUE(app.RunUntil([&] { return !links.opened().empty(); }, 5));
        if (links.opened().empty()) return nullptr;
        auto b = std::make_unique<testing::LoopbackBrowser>(links.opened().back());
        std::string q = query;
        // The state is known only after the page was opened, so callers write a marker and it is
        // filled in here; 7 is the length of "{state}". Only the first marker is replaced.
        if (auto pos = q.find("{state}"); pos != std::string::npos) q.replace(pos, 7, b->state());
        EXPECT_TRUE(b->Send(q));
        return b;
    }

    // Declaration order matters: useFake is built from fake, and poll hooks into app's engine.
    // Destruction runs backwards, so scene and poll go before app, and app before the scoped
    // backend and settings.
    test_support::ScopedAppState state{"https://svc.test/api/", "scene-session-key"};
    platform::ScopedSettings settings{platform::Settings{}};
    std::shared_ptr<platform::FakeHttp> fake = std::make_shared<platform::FakeHttp>();
    platform::ScopedHttpBackend useFake{fake};
    platform::LinkRecorder links;
    ui::UiTestApp app;
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
    MainMenuScene scene;
};

// The list is a comma-separated string of method ids: 3 is Facebook, 5 Twitter, 6 email and 7
// phone. "3,7" therefore marks Facebook and phone, while "4" belongs to none of the four rows. An
// absent field behaves like an empty one.
TEST_F(MainMenuProvidersTest, LinkedMethodsAreMarkedAndTheirButtonsDisabled) {
    struct Case {
        const char* answer;
        bool facebook, twitter, email, phone;  // marked
    } cases[] = {
        {R"({"a":"3,7"})", true, false, false, true},
        {R"({"a":"4"})", false, false, false, false},
        {R"({"a":"6, 5"})", false, false, true, false},  // a piece with a space marks nothing
        {R"({"a":""})", false, false, false, false},
        {R"({})", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Reloading gives each case a fresh panel, which reads its list anew.
        app.LoadScene("MainMenu");
        app.RunFor(0.5);
        OpenLinking(c.answer);
        const AccountLinking& l = scene.linking;
        EXPECT_EQ(Shown(kMethods + "FacebookRow/Check"), c.facebook);
        EXPECT_EQ(Shown(kMethods + "TwitterRow/Check"), c.twitter);
        EXPECT_EQ(Shown(kMethods + "EmailRow/Check"), c.email);
        EXPECT_EQ(Shown(kMethods + "PhoneRow/Check"), c.phone);
        EXPECT_EQ(Interactable(l.facebook), !c.facebook);
        EXPECT_EQ(Interactable(l.twitter), !c.twitter);
        EXPECT_EQ(Interactable(l.email), !c.email);
        EXPECT_EQ(Interactable(l.phone), !c.phone);
        EXPECT_TRUE(Dialogs().empty());
    }
    // The list is read once, when the panel starts.
    EXPECT_EQ(fake->CountTo(kList), 5);
}

TEST_F(MainMenuProvidersTest, ButtonsWaitForTheListAndAnUnreadableListLeavesThemAllUsable) {
    // The delay leaves frames in which the request is still running. The answer holds both a valid
    // list and an error, and the error wins: email (6) is not marked. OpenLinking cannot be used
    // here, since it waits until the list is handled.
    fake->Queue(kList, FakeAnswer::Service(R"({"a":"6","err":"x"})").After(30));
    ASSERT_EQ(app.TapPath("MainMenu/MainPanel/TabBar/Tabs/SettButton"), "");
    app.RunFor(0.6);
    ASSERT_EQ(app.TapText("Hesap Bağlama"), "");
    app.RunFrames(2);
    EXPECT_FALSE(merger().detectInput());
    ASSERT_EQ(app.TapPath(kMethods + "EmailRow/EmailButton"), "");
    EXPECT_FALSE(Shown("MainMenu/MergerPanel/InputPanel"));  // inert while the list is read
    ASSERT_TRUE(app.RunUntil([&] { return merger().detectInput(); }, 5));
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"Beklenmedik bir hata oluştu!"});
    EXPECT_FALSE(Shown(kMethods + "EmailRow/Check"));
    CloseDialogs();
    ASSERT_EQ(app.TapPath(kMethods + "EmailRow/EmailButton"), "");
    EXPECT_TRUE(Shown("MainMenu/MergerPanel/InputPanel"));
}

TEST_F(MainMenuProvidersTest, EmailAndPhoneThroughTheKeyAndSecretCard) {
    OpenLinking();
    const AccountLinking& l = scene.linking;
    const std::string form = "MainMenu/MergerPanel/InputPanel/Card/Form/";

    ASSERT_EQ(app.TapPath(kMethods + "PhoneRow/PhoneButton"), "");
    EXPECT_TRUE(Shown("MainMenu/MergerPanel/InputPanel"));
    EXPECT_EQ(merger().connectionID(), 7);
    EXPECT_EQ(l.key->keyboardType, ui::KeyboardType::NumberPad);
    EXPECT_TRUE(app.HasText("Telefon Numarası..."));
    // 20 digits are typed and the first 15 are kept. Opening the card for email must replace this
    // limit, or long addresses would be cut.
    ASSERT_EQ(app.TypeInto(form + "Key", "05551112233445566778"), "");
    EXPECT_EQ(l.key->text(), "055511122334455");  // 15 characters at most
    ASSERT_EQ(app.TapPath(form + "Cancel"), "");
    EXPECT_FALSE(Shown("MainMenu/MergerPanel/InputPanel"));

    ASSERT_EQ(app.TapPath(kMethods + "EmailRow/EmailButton"), "");
    EXPECT_EQ(l.key->text(), "");  // emptied on every open
    EXPECT_EQ(merger().connectionID(), 6);
    EXPECT_EQ(l.key->characterLimit, 100);
    EXPECT_EQ(l.key->keyboardType, ui::KeyboardType::EmailAddress);
    EXPECT_TRUE(app.HasText("E-Posta..."));
    // Only the key is filled in, so confirming is refused before any request is made. The card
    // stays open and keeps the address, which is why only the secret is typed next.
    ASSERT_EQ(app.TypeInto(form + "Key", "veli@example.com"), "");
    ASSERT_EQ(app.TapPath(form + "Confirm"), "");
    EXPECT_EQ(Dialogs(),
              std::vector<std::string>{"Lütfen doldurulması gereken alanları boş bırakmayınız!"});
    EXPECT_EQ(fake->CountTo(kLink), 0);
    CloseDialogs();

    // Refused by the service: its text, the button stays usable.
    fake->Queue(kLink, FakeAnswer::Service(R"({"err":"Bu hesap başka bir kullanıcıya bağlı."})"));
    // The secret contains the characters that separate parameters. They must arrive escaped,
    // "p&ss=1%" as "p%26ss%3D1%25", or the service would read a further parameter out of the
    // password.
    ASSERT_EQ(app.TypeInto(form + "Secret", "p&ss=1%"), "");
    ASSERT_EQ(app.TapPath(form + "Confirm"), "");
    // The card closes on confirming, before the answer is there; a refusal shows up only as a
    // dialog.
    EXPECT_FALSE(Shown("MainMenu/MergerPanel/InputPanel"));
    ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 5));
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"Bu hesap başka bir kullanıcıya bağlı."});
    EXPECT_EQ(LastParams(kLink), "a=6&b=veli@example.com&c=p%26ss%3D1%25");
    EXPECT_TRUE(Interactable(l.email));
    EXPECT_FALSE(Shown("MainMenu/MergerPanel/Loading"));
    CloseDialogs();

    // Linked: marked at once, without reading the list again.
    fake->Queue(kLink, FakeAnswer::Service("{}"));
    ASSERT_EQ(app.TapPath(kMethods + "EmailRow/EmailButton"), "");
    ASSERT_EQ(app.TypeInto(form + "Key", "veli@example.com"), "");
    ASSERT_EQ(app.TypeInto(form + "Secret", "gizli123"), "");
    ASSERT_EQ(app.TapPath(form + "Confirm"), "");
    EXPECT_TRUE(Shown("MainMenu/MergerPanel/Loading"));
    ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 5));
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"Hesap ekleme başarılı!"});
    EXPECT_TRUE(Shown(kMethods + "EmailRow/Check"));
    EXPECT_FALSE(Interactable(l.email));
    EXPECT_FALSE(Shown("MainMenu/MergerPanel/Loading"));
    EXPECT_EQ(fake->CountTo(kList), 1);
}

TEST_F(MainMenuProvidersTest, FacebookAndTwitterLinkWithTheProvidersTokenOrEndQuietly) {
    OpenLinking();
    log::Capture lines;
    // Three answers for the three steps after the redirect: the code is exchanged for a token, the
    // token's user id is read, and both go to the link route as b and t. The secret, c, stays
    // empty for providers.
    fake->Queue(kFbToken, FakeAnswer::Body(R"({"access_token":"fb-access-1"})"));
    fake->Queue(kFbGraphMe + "?fields=id", FakeAnswer::Body(R"({"id":"10150001"})"));
    fake->Queue(kLink, FakeAnswer::Service("{}"));
    ASSERT_EQ(app.TapPath(kMethods + "FacebookRow/FacebookButton"), "");
    EXPECT_TRUE(Shown("MainMenu/MergerPanel/Loading"));
    auto fb = Redirect("code=code-1&state={state}");
    ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 10));
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"Hesap ekleme başarılı!"});
    EXPECT_EQ(LastParams(kLink), "a=3&b=10150001&c=&t=fb-access-1");
    EXPECT_TRUE(Shown(kMethods + "FacebookRow/Check"));
    EXPECT_TRUE(lines.Contains("FACEBOOK CALLBACK SUCCESSFUL!"));
    CloseDialogs();

    // Twitter refused in the browser: nothing shown, the busy card goes.
    ASSERT_EQ(app.TapPath(kMethods + "TwitterRow/TwitterButton"), "");
    EXPECT_TRUE(Shown("MainMenu/MergerPanel/Loading"));
    auto refused = Redirect("error=access_denied&state={state}");
    // A refusal opens no dialog, so the end of the attempt is seen by the busy card going away.
    ASSERT_TRUE(app.RunUntil([&] { return !Shown("MainMenu/MergerPanel/Loading"); }, 10));
    EXPECT_TRUE(Dialogs().empty());

    fake->Queue(kTwToken, FakeAnswer::Body(R"({"access_token":"tw-access-1"})"));
    fake->Queue(kTwUser, FakeAnswer::Body(R"({"data":{"id":"77","username":"deniz"}})"));
    fake->Queue(kLink, FakeAnswer::Service("{}"));
    ASSERT_EQ(app.TapPath(kMethods + "TwitterRow/TwitterButton"), "");
    auto tw = Redirect("code=code-2&state={state}");
    ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 10));
    EXPECT_EQ(LastParams(kLink), "a=5&b=77&c=&t=tw-access-1");
    EXPECT_TRUE(Shown(kMethods + "TwitterRow/Check"));
    CloseDialogs();

    // Shown again: no busy card, no open input card (the back key closed it with the card open).
    ASSERT_EQ(app.TapPath(kMethods + "PhoneRow/PhoneButton"), "");
    app.PressKey(engine::KeyCode::Escape);
    EXPECT_FALSE(Shown("MainMenu/MergerPanel"));
    ASSERT_EQ(app.TapText("Hesap Bağlama"), "");
    EXPECT_TRUE(Shown("MainMenu/MergerPanel"));
    EXPECT_FALSE(Shown("MainMenu/MergerPanel/InputPanel"));
    // Neither tokens nor authorization codes may reach the log. The callback line found earlier
    // shows that the capture was recording during the sign-in.
    for (const char* secret : {"fb-access-1", "tw-access-1", "code-1", "code-2"})
        EXPECT_FALSE(lines.Contains(secret)) << secret;
}

// The cool-down is 300 seconds, counted from the start of a send. A send still in progress is a
// separate reason for refusal, so the test brings about each one without the other.
TEST_F(MainMenuProvidersTest, FeedbackSendsOnceThenWaitsItsCoolDown) {
    FeedbackScript& f = *scene.feedback.script;
    const std::string form = "MainMenu/FeedbackPanel/Body/Form/";
    ASSERT_EQ(app.TapPath("MainMenu/MainPanel/TabBar/Tabs/SettButton"), "");
    app.RunFor(0.6);
    ASSERT_EQ(app.TapText("Görüş ve Öneriler"), "");
    EXPECT_TRUE(Shown("MainMenu/FeedbackPanel"));

    ASSERT_EQ(app.TapPath(form + "Send"), "");
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"İleti alanı boş bırakılamaz!"});
    CloseDialogs();

    // The first send is allowed at once; any answer text counts as sent.
    fake->Queue(kContact, FakeAnswer::Service(R"({"whatever":1})").After(20));
    ASSERT_EQ(app.TypeInto(form + "Message", "Çok güzel & hızlı = %100"), "");
    ASSERT_EQ(app.TapPath(form + "Send"), "");
    EXPECT_TRUE(f.sendingFeedback());
    EXPECT_TRUE(Shown("MainMenu/FeedbackPanel/Loading"));
    ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 5));
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"İletiniz başarıyla gönderildi!"});
    EXPECT_EQ(LastParams(kContact), "a=Çok güzel %26 hızlı %3D %25100");
    EXPECT_FALSE(f.sendingFeedback());
    EXPECT_FALSE(Shown("MainMenu/FeedbackPanel"));  // back on the main panel
    EXPECT_EQ(scene.feedback.message->text(), "");
    CloseDialogs();

    // 100 seconds after the send started: 200 seconds to go, with two decimals.
    f.ToggleFeedbackMenu(true);
    ASSERT_EQ(app.TypeInto(form + "Message", "Bir daha"), "");
    // One frame is made just long enough to put the clock 100 seconds after the send began. If 0.4
    // seconds have already passed, it lasts 99.6, and 300 - 100 leaves exactly 200.00. The direct
    // call that follows lets no further frame change that figure.
    app.RunFrames(1, 100.0 - (engine::Time::time() - f.timer()));
    f.SendFeedbackToServer();
    EXPECT_EQ(Dialogs(), std::vector<std::string>{
                             "İleti gönderebilmek için lütfen 200.00 saniye bekleyiniz!"});
    EXPECT_EQ(fake->CountTo(kContact), 1);
    CloseDialogs();

    // A send that is still running when the cool-down is over.
    // Long waits in a few big frames: the cool-down is read once per frame.
    app.RunFrames(10, 20.1);
    fake->Hold(true);
    ASSERT_EQ(app.TapPath(form + "Send"), "");
    // Another 301 seconds pass while the answer is held back, so the cool-down can no longer be
    // what refuses the next call.
    app.RunFrames(10, 30.1);
    // The busy card keeps taps off the button; a call still gets its refusal.
    ASSERT_EQ(app.TapPath(form + "Send"), "");
    EXPECT_TRUE(Dialogs().empty());
    f.SendFeedbackToServer();
    EXPECT_EQ(Dialogs(),
              std::vector<std::string>{
                  "Şuanda gönderilmekte olan bir iletiniz bulunmaktadır! Lütfen bekleyiniz."});
    // The first send and the held one; none of the refused attempts reached the service.
    EXPECT_EQ(fake->CountTo(kContact), 2);
}

TEST_F(MainMenuProvidersTest, AFeedbackThatDoesNotArriveKeepsTheMessageAndFreesTheForm) {
    FeedbackScript& f = *scene.feedback.script;
    f.ToggleFeedbackMenu(true);
    const std::string form = "MainMenu/FeedbackPanel/Body/Form/";
    fake->Queue(kContact, FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    ASSERT_EQ(app.TypeInto(form + "Message", "Uzun bir ileti"), "");
    ASSERT_EQ(app.TapPath(form + "Send"), "");
    // The wait is on the sending flag, which must be cleared on failure too, or the form would
    // stay blocked.
    ASSERT_TRUE(app.RunUntil([&] { return !f.sendingFeedback(); }, 60));
    EXPECT_FALSE(Shown("MainMenu/FeedbackPanel/Loading"));
    EXPECT_TRUE(Shown("MainMenu/FeedbackPanel"));
    EXPECT_EQ(scene.feedback.message->text(), "Uzun bir ileti");
    // A failed send starts no cool-down, so the user can try again at once with the text still in
    // place.
    EXPECT_TRUE(f.feedbackRequestAvailable());
    EXPECT_EQ(Dialogs().size(), 1u);
}

struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(FeedbackScriptText, SecondsAreWrittenWithTwoDecimalsAndAPointInAnyLocale) {
    std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(FeedbackScript::FormatF2(200), "200.00");
    EXPECT_EQ(FeedbackScript::FormatF2(199.996), "200.00");
    EXPECT_EQ(FeedbackScript::FormatF2(12.3456), "12.35");
    EXPECT_EQ(FeedbackScript::FormatF2(0.5), "0.50");
    EXPECT_EQ(FeedbackScript::FormatF2(-1.5), "-1.50");
    // The global locale belongs to the whole process, so it must be put back for later tests. The
    // checks above are EXPECTs, which let the test reach this line even when one fails.
    std::locale::global(previous);
}

}  // namespace
}  // namespace ab::provider_test
