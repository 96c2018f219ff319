// The Login scene: panels, forms and their checks, the login request of every form, the
// answer paths (busy, refused, broken, accepted), the version check and the analytics events.
#include <filesystem>

#include "core/error_dialog_manager.hpp"
#include "core/service_call.hpp"
#include "engine/core/dev_build.hpp"
#include "login_fixture.hpp"
#include "platform/analytics.hpp"
#include "platform/device_info.hpp"
#include "protocol/params.hpp"
#include "shell/update_prompt_script.hpp"
#include "signin/email_login_manager.hpp"

namespace ab::login_test {
namespace {

constexpr const char* kEmail = "LoginCanvas/EmailPanel";
constexpr const char* kPhone = "LoginCanvas/PhonePanel";

std::string P(const std::string& panel, const std::string& rest) {
    return panel + "/" + rest;
}

// Walks from the provider choice to the e-mail panel, back, and on to the phone panel. At each
// stop the other panels must be hidden and the camera must have taken the colour of the open one.
TEST_F(LoginSceneTest, ProviderChoiceFirstThenPanelsWithTheirColoursAndEmptiedFields) {
    Open();
    auto& m = manager();
    EXPECT_TRUE(Shown("LoginCanvas/LoginPanel"));
    EXPECT_FALSE(Shown(kEmail));
    EXPECT_FALSE(Shown(kPhone));
    EXPECT_FALSE(Shown("LoginCanvas/Loading"));
    EXPECT_EQ(fake->Requests().size(), 0u);  // nothing stored: no automatic sign-in

    // TapPath and TypeInto answer with an empty string on success, so comparing with "" stops the
    // test and prints what came back instead.
    ASSERT_EQ(app.TapPath("LoginCanvas/LoginPanel/EmailButton"), "");
    EXPECT_TRUE(Shown(kEmail));
    EXPECT_FALSE(Shown("LoginCanvas/LoginPanel"));
    EXPECT_EQ(m.view().mainCamera.get()->color(), m.view().emailPanelColor);
    // Typed only so that the last check of this test has something to find emptied.
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignIn/Email"), "anne@example.com"), "");

    ASSERT_EQ(app.TapPath(P(kEmail, "Back")), "");
    EXPECT_TRUE(Shown("LoginCanvas/LoginPanel"));
    EXPECT_EQ(m.view().mainCamera.get()->color(), m.view().loginPanelColor);

    ASSERT_EQ(app.TapPath("LoginCanvas/LoginPanel/PhoneButton"), "");
    EXPECT_TRUE(Shown(kPhone));
    EXPECT_FALSE(Shown(kEmail));
    EXPECT_EQ(m.view().mainCamera.get()->color(), m.view().phonePanelColor);
    // Guards the colour checks above: with equal colours they could not tell the two panels apart.
    EXPECT_NE(m.view().phonePanelColor, m.view().emailPanelColor);

    // Opening the e-mail panel again empties what was typed.
    m.OpenEmailPanel();
    EXPECT_EQ(app.FindPath(P(kEmail, "SignIn/Email"))->GetComponent<ui::InputField>()->text(), "");
}

// Each form names itself in the title, the back key leaves it for the provider choice, and a
// message over the phone forms wears their green.
TEST_F(LoginSceneTest, FormTitlesBackKeyAndMessageColour) {
    Open();
    // Reads the label anew on each call, because the title changes with the tab.
    auto title = [&](const char* panel) { return app.Label(P(panel, "Title")); };
    ASSERT_EQ(app.TapPath("LoginCanvas/LoginPanel/EmailButton"), "");
    EXPECT_EQ(title(kEmail), "E-posta ile giriş");
    ASSERT_EQ(app.TapPath(P(kEmail, "Tabs/SignUpTab")), "");
    EXPECT_EQ(title(kEmail), "E-posta ile kayıt");
    ASSERT_EQ(app.TapPath(P(kEmail, "Tabs/SignInTab")), "");
    EXPECT_EQ(title(kEmail), "E-posta ile giriş");

    app.PressKey(engine::kBackKey);
    app.Frame();
    EXPECT_TRUE(Shown("LoginCanvas/LoginPanel"));
    EXPECT_FALSE(Shown(kEmail));

    ASSERT_EQ(app.TapPath("LoginCanvas/LoginPanel/PhoneButton"), "");
    ASSERT_EQ(app.TapPath(P(kPhone, "Tabs/SignUpTab")), "");
    EXPECT_EQ(title(kPhone), "Telefon ile kayıt");
    ASSERT_EQ(app.TapPath(P(kPhone, "SignUp/Submit")), "");  // empty fields: a message
    app.Frame();
    // Follows the newest dialog to its close button and on to the image that the button tints. If
    // a link in this chain is missing the result is Clear, so the comparison with green fails
    // instead of following a null pointer.
    auto closeColour = [&] {
        ErrorDialogManager* m = ErrorDialogManager::instance.get();
        engine::GameObject* box = m && !m->dialogs().empty() ? m->dialogs().back().get() : nullptr;
        auto* close =
            box ? box->GetComponent<ErrorDialogBehavior>()->view().closeButton.get() : nullptr;
        auto* bg = close ? dynamic_cast<ui::Image*>(close->targetGraphic.get()) : nullptr;
        return bg ? bg->color() : ui::Color::Clear();
    };
    // The expected green is read from the form's own submit button, so the test holds the two
    // together and does not fix a shade.
    const ui::Color green =
        app.FindPath(P(kPhone, "SignUp/Submit"))->GetComponent<ui::Image>()->color();
    EXPECT_EQ(closeColour(), green);
    CloseDialogs();
    app.PressKey(engine::kBackKey);
    app.Frame();
    ASSERT_EQ(app.TapPath("LoginCanvas/LoginPanel/EmailButton"), "");
    ASSERT_EQ(app.TapPath(P(kEmail, "SignIn/Submit")), "");
    app.Frame();
    EXPECT_NE(closeColour(), green) << "the e-mail forms keep the brand colour";
}

// One scene serves the whole table. Each case reopens its panel, picks the tab, types its fields
// and submits; then there must be either exactly one message and no request, or one request and no
// message.
TEST_F(LoginSceneTest, FormChecksShowTheirMessageAndSendNothing) {
    struct Case {
        const char* panel;
        bool signUp;
        // Pairs of field name and text. Opening a panel empties its fields, so a field left out
        // here is an empty one.
        std::vector<std::pair<const char*, const char*>> fields;
        std::string_view message;  // empty: the login is sent
    };
    // The table fixes the rules by their borders. On the phone sign-up form "055500011" has 9
    // characters and is too short, while "0555-00011" has 10 and is sent, so the dash counts
    // towards the length. A single space is enough for a name, and a missing surname never stops a
    // sign-up. The last case has both a short number and no name, and the message about empty
    // fields wins.
    const Case cases[] = {
        {kEmail, false, {{"Email", "anne@example.com"}}, kEmptyFieldsMessage},
        {kEmail, false, {{"Password", "x"}}, kEmptyFieldsMessage},
        {kEmail, false, {{"Email", "not an address"}, {"Password", "x"}}, ""},  // no format check
        {kEmail,
         true,
         {{"Surname", "Y"}, {"Email", "a@b.com"}, {"Password", "x"}},
         kEmptyFieldsMessage},
        {kEmail,
         true,
         {{"Name", "A"}, {"Email", "a..b@example.com"}, {"Password", "x"}},
         kInvalidEmailMessage},
        // The empty check comes first even with a bad address.
        {kEmail, true, {{"Name", "A"}, {"Email", "bad"}}, kEmptyFieldsMessage},
        {kEmail, true, {{"Name", " "}, {"Email", "a@example.com"}, {"Password", "x"}}, ""},
        {kPhone, false, {{"Phone", "05550001122"}}, kEmptyFieldsMessage},
        {kPhone,
         true,
         {{"Name", "A"}, {"Phone", "055500011"}, {"Password", "x"}},
         kShortPhoneMessage},
        {kPhone, true, {{"Name", "A"}, {"Phone", "0555-00011"}, {"Password", "x"}}, ""},
        {kPhone, true, {{"Phone", "0555"}, {"Password", "x"}}, kEmptyFieldsMessage},
    };
    Open();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        CloseDialogs();
        // Forgetting the earlier requests makes the counts below belong to this case alone.
        fake->ClearRequests();
        // With the answer held back, an accepted form stays in flight during the checks, and no
        // refusal can add a dialog to the count.
        fake->Hold(true);
        if (std::string_view(c.panel) == kEmail)
            manager().OpenEmailPanel();
        else
            manager().OpenPhonePanel();
        const std::string form = c.signUp ? "SignUp" : "SignIn";
        ASSERT_EQ(app.TapPath(P(c.panel, std::string("Tabs/") + form + "Tab")), "");
        for (auto [field, text] : c.fields)
            ASSERT_EQ(app.TypeInto(P(c.panel, form + "/" + field), text), "");
        ASSERT_EQ(app.TapPath(P(c.panel, form + "/Submit")), "");
        // Gives the form time to put up its message or to send before either is counted.
        app.RunFrames(2);
        if (c.message.empty()) {
            EXPECT_EQ(Dialogs().size(), 0u);
            EXPECT_EQ(Logins().size(), 1u);
        } else {
            EXPECT_EQ(Dialogs(), std::vector<std::string>{std::string(c.message)});
            EXPECT_EQ(Logins().size(), 0u);
        }
        // Let the held login end (refused) so the next case can send.
        fake->Queue(kLoginRoute, platform::FakeAnswer::Service(R"({"err":"x"})"));
        // The refusal can now arrive and end the login; its dialog is closed at the top of the
        // next round. A case that sent nothing has no login to end, and as all the queued answers
        // are the same refusal, it does not matter which login takes which.
        fake->Hold(false);
        app.RunFrames(3);
    }
}

// Checks the exact parameter text for both sign-up forms and for a provider login, then only the
// names and order of the pairs for two more.
TEST_F(LoginSceneTest, EachFormSendsItsPairsInOrder) {
    Open();
    auto& m = manager();
    // Refusing each login keeps the app on the Login scene, so `m` stays valid and the requests
    // can be numbered from 0 to 4.
    fake->Always(kLoginRoute, platform::FakeAnswer::Service(R"({"err":"Hayır"})"));
    const std::string tail = DeviceTail();

    // Typed through the e-mail sign-up form: b and j are the address, an empty surname is sent.
    m.OpenEmailPanel();
    ASSERT_EQ(app.TapPath(P(kEmail, "Tabs/SignUpTab")), "");
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignUp/Name"), "Ayşe"), "");
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignUp/Email"), "ayse@example.com"), "");
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignUp/Password"), "p&ss=1%"), "");
    ASSERT_EQ(app.TapPath(P(kEmail, "SignUp/Submit")), "");
    app.RunFrames(3);
    CloseDialogs();
    // In the password & becomes %26, = becomes %3D and % becomes %25, so "p&ss=1%" travels as
    // p%26ss%3D1%25 and cannot break the pairs apart. The @ and the Turkish letter stay as they
    // are.
    EXPECT_EQ(LoginParams(0), "a=6&b=ayse@example.com&c=p%26ss%3D1%25&" + tail +
                                  "&j=ayse@example.com&k=Ayşe&l=&n=device-A");
    EXPECT_EQ(Param(LoginParams(0), "c"), "p&ss=1%");  // the service reads the password back

    // Phone sign-up sends the number as b and j.
    m.OpenPhonePanel();
    ASSERT_EQ(app.TapPath(P(kPhone, "Tabs/SignUpTab")), "");
    ASSERT_EQ(app.TypeInto(P(kPhone, "SignUp/Name"), "Ali"), "");
    ASSERT_EQ(app.TypeInto(P(kPhone, "SignUp/Surname"), "Kaya"), "");
    ASSERT_EQ(app.TypeInto(P(kPhone, "SignUp/Phone"), "05550001122"), "");
    ASSERT_EQ(app.TypeInto(P(kPhone, "SignUp/Password"), "gizli"), "");
    ASSERT_EQ(app.TapPath(P(kPhone, "SignUp/Submit")), "");
    app.RunFrames(3);
    CloseDialogs();
    EXPECT_EQ(LoginParams(1),
              "a=7&b=05550001122&c=gizli&" + tail + "&j=05550001122&k=Ali&l=Kaya&n=device-A");

    // The provider forms.
    m.Login(LoginService::Google, "g-123");
    app.RunFrames(3);
    EXPECT_EQ(LoginParams(2), "a=4&b=g-123&" + tail + "&n=device-A");
    // Address and both names are given but no password, so j, k and l appear and c does not.
    m.Login(LoginService::Facebook, "fb-9", "fb@example.com", "Can", "Er");
    app.RunFrames(3);
    EXPECT_EQ(Names(LoginParams(3)),
              (std::vector<std::string>{"a", "b", "e", "f", "g", "h", "i", "j", "k", "l", "n"}));
    // The sign-in counterpart: the password brings c back, and without sign-up data there is no j,
    // k or l, as the address already travels in b.
    m.Login(LoginService::Email, "anne@example.com", "pw");
    app.RunFrames(3);
    EXPECT_EQ(Names(LoginParams(4)),
              (std::vector<std::string>{"a", "b", "c", "e", "f", "g", "h", "i", "n"}));
}

// The e-mail fields send what was typed: spaces, quotes and all.
TEST_F(LoginSceneTest, EmailFormsSendTheAddressExactlyAsTyped) {
    Open();
    fake->Always(kLoginRoute, platform::FakeAnswer::Service(R"({"err":"Hayır"})"));
    manager().OpenEmailPanel();
    ASSERT_EQ(app.TapPath(P(kEmail, "Tabs/SignUpTab")), "");
    // Inside double quotes the part before the @ may contain a space. This address has to pass the
    // sign-up form's format check and still keep its quotes.
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignUp/Name"), "Ayşe"), "");
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignUp/Email"), "\"a b\"@ornek.com"), "");
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignUp/Password"), "Gizli123"), "");
    ASSERT_EQ(app.TapPath(P(kEmail, "SignUp/Submit")), "");
    app.RunFrames(3);
    CloseDialogs();
    ASSERT_EQ(fake->RequestsTo(kLoginRoute).size(), 1u) << "the quoted address is valid";
    // Param gives the decoded value, so the comparison is with what the service reads and not with
    // the escaped text.
    EXPECT_EQ(Param(LoginParams(0), "b"), "\"a b\"@ornek.com");
    EXPECT_EQ(Param(LoginParams(0), "j"), "\"a b\"@ornek.com");

    ASSERT_EQ(app.TapPath(P(kEmail, "Tabs/SignInTab")), "");
    // The sign-in form has no format check, so this address must go out too, with its space
    // neither trimmed nor replaced.
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignIn/Email"), "a b@c"), "");
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignIn/Password"), "pw"), "");
    ASSERT_EQ(app.TapPath(P(kEmail, "SignIn/Submit")), "");
    app.RunFrames(3);
    CloseDialogs();
    ASSERT_EQ(fake->RequestsTo(kLoginRoute).size(), 2u);
    EXPECT_EQ(Param(LoginParams(1), "b"), "a b@c");
}

// A stored login sends c even when the stored secret is empty, whereas a direct call with only a
// token leaves c out.
TEST_F(LoginSceneTest, AutomaticProviderSignInSendsAnEmptyPassword) {
    StoreCredentials(LoginService::Twitter, "tw-77", "");
    // Set before the scene opens, because the automatic sign-in starts with the controller. The
    // held answer keeps the busy screen up for the checks.
    fake->Hold(true);
    Open();
    EXPECT_TRUE(Shown("LoginCanvas/LoginPanel"));
    EXPECT_TRUE(Shown("LoginCanvas/Loading"));
    app.RunFrames(2);
    EXPECT_EQ(LoginParams(0), "a=5&b=tw-77&c=&" + DeviceTail() + "&n=device-A");
}

TEST_F(LoginSceneTest, LoginGoesToTheHostWithoutHeadersAndTheAnswerIsNotLogged) {
    if (!engine::IsDevelopmentBuild())
        GTEST_SKIP() << "reads the log, which only development builds write";
    // Capturing starts before the login, so the checks that something was not logged cover the
    // whole exchange.
    log::Capture logLines;
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
    Open();
    manager().Login(LoginService::Email, "anne@example.com", "Sır-123");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    auto req = Logins().at(0);
    // rfind with position 0 matches only at the very start, so this checks that the address begins
    // with the host, the route and the `ed` parameter.
    EXPECT_EQ(req.url.rfind(std::string(kHostUrl) + "yrdqr?ed=", 0), 0u) << req.url;
    // The session key is what a login is meant to obtain, so the login itself goes out without it.
    EXPECT_EQ(req.headers.Find("velKey"), nullptr);
    // Neither the session key from the answer nor the password typed by the parent may reach the
    // log.
    EXPECT_FALSE(logLines.Contains("sess-42"));
    EXPECT_FALSE(logLines.Contains("Sır-123"));
    // The first accepted login starts the push intake.
    EXPECT_TRUE(logLines.Contains("Initializing onesignal"));
    EXPECT_FALSE(logLines.Contains("Push notifications are not available in this build"));
}

TEST_F(LoginSceneTest, AcceptedLoginStoresEverythingAndOpensTheMainMenu) {
    int pushStarts = 0;
    LoginManager::initializePush = [&] { ++pushStarts; };
    // Answers both logins of this test, the typed one and the automatic one after the scene is
    // loaded again.
    fake->Always(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
    Open();
    // Switched on so that the check for false further down proves that the login turned it off.
    app.engine().screen().SetFullScreen(true);
    manager().Login(LoginService::Phone, "05550001122", "gizli");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    app.Frame();  // the main menu's start

    auto& nc = NetworkConstants::GetInstance();
    EXPECT_EQ(nc.apiUri, "https://svc.test/api/");
    EXPECT_EQ(nc.staticUri, "https://svc.test/static/");
    EXPECT_EQ(nc.velKey, "sess-42");
    ASSERT_TRUE(GameInstanceInformation::currentUser);
    EXPECT_EQ(GameInstanceInformation::currentUser->id, 7);
    // Not the user id checked above, which is 7 by coincidence: this is the number of the Phone
    // service, the same one the phone form sends as a=7.
    EXPECT_EQ(platform::Prefs::App().GetInt("loginType"), 7);
    EXPECT_EQ(platform::SecureStore::App().Get("authToken"), "05550001122");
    EXPECT_EQ(platform::SecureStore::App().Get("secretKey"), "gizli");
    // The password belongs in the secure store and must not be copied into the plain preferences.
    EXPECT_FALSE(platform::Prefs::App().HasKey("secretKey"));
    EXPECT_EQ(kidFetches, 1);
    EXPECT_FALSE(app.engine().screen().fullScreen());
    EXPECT_EQ(pushStarts, 1);

    // A second accepted login in the same run does not start the push intake again.
    app.LoadScene("Login");  // signs in again with the stored credentials
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_EQ(Logins().size(), 2u);
    EXPECT_EQ(pushStarts, 1);
    // The callback is static and refers to the local counter, so it must not outlive this
    // function.
    LoginManager::initializePush = nullptr;
}

// Three different answers count as busy: STATUS 420, an answer without a STATUS, and a failed
// request. After each of them the same login is sent again, 3 seconds later than the time before.
// The single failure here does not end the login; the next test shows that three of them do.
TEST_F(LoginSceneTest, BusyAnswersRetryWithGrowingWaitsWhileBusyStays) {
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service("{}", "420"));
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service("{}", ""));  // no STATUS
    fake->Queue(kLoginRoute, platform::FakeAnswer::Failure());          // no headers at all
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
    Open();
    manager().Login(LoginService::Email, "anne@example.com", "pw");
    // The app time of each send; busy the whole time until the accepted answer.
    std::vector<double> sent;
    const double frame = 1.0 / 20;  // coarse frames: the busy screen redraws every one
    // The waits add up to 3 + 6 + 9 = 18 seconds, so the limit of 60 only ends the loop when a
    // send never comes. Times are taken after each frame and are therefore exact to about one
    // frame.
    while (sent.size() < 4 && app.engine().time().time() < 60) {
        app.Frame(frame);
        while (sent.size() < Logins().size()) sent.push_back(app.engine().time().time());
        if (sent.size() < 4) {
            ASSERT_TRUE(Shown("LoginCanvas/Loading"));
            ASSERT_TRUE(manager().waitForResponse());
        }
    }
    ASSERT_EQ(sent.size(), 4u);
    // Each answer comes one frame after its send, then the wait: 3, 6, 9 s.
    EXPECT_NEAR(sent[1] - sent[0], 3 + frame, 2.5 * frame);
    // With frames of 0.05 s the expected gap is 6.05 s, give or take 0.125 s. That leaves room for
    // a frame or two of delay but not for the neighbouring waits of 3 or 9 seconds.
    EXPECT_NEAR(sent[2] - sent[1], 6 + frame, 2.5 * frame);
    EXPECT_NEAR(sent[3] - sent[2], 9 + frame, 2.5 * frame);
    // A retry repeats the first request unchanged, the device identifiers included.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(LoginParams(i), LoginParams(0));
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_EQ(Logins().size(), 4u);
}

// A service that cannot be reached says nothing about the password, so the stored credentials must
// survive for the next try.
TEST_F(LoginSceneTest, UnreachableServiceEndsTheLoginAfterThreeSendsKeepingTheCredentials) {
    StoreCredentials(LoginService::Email, "anne@example.com", "pw");
    // Five failures are queued but only three are used, so the login stops by its own count and
    // not because the script has run out.
    for (int i = 0; i < 5; ++i) fake->Queue(kLoginRoute, platform::FakeAnswer::Failure());
    Open();  // automatic sign-in, but nothing answers
    ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 30));
    EXPECT_EQ(Logins().size(), 3u);
    EXPECT_EQ(Dialogs(), std::vector<std::string>{std::string(kNoConnectionMessage)});
    EXPECT_FALSE(Shown("LoginCanvas/Loading"));
    EXPECT_FALSE(manager().waitForResponse());
    // Giving up also resets the wait, so a new try would not inherit it.
    EXPECT_EQ(manager().retryDelay(), 0);
    EXPECT_EQ(platform::SecureStore::App().Get("authToken"), "anne@example.com");
    EXPECT_EQ(platform::SecureStore::App().Get("secretKey"), "pw");
    // Longer than the longest wait seen in the busy test, so a retry still pending would be sent
    // within this time.
    app.RunFor(30);
    EXPECT_EQ(Logins().size(), 3u);  // no send after giving up
}

TEST_F(LoginSceneTest, RefusedLoginShowsTheTextClearsTheCredentialsAndFreesTheScreen) {
    // An empty `err` is a refusal too: the key alone decides, and the dialog opens with an empty
    // text.
    for (const std::string err : {"", "Şifre hatalı."}) {
        SCOPED_TRACE("err [" + err + "]");
        // Stored again in each round, because the refusal of the round before has wiped them.
        StoreCredentials(LoginService::Email, "anne@example.com", "eski");
        fake->Queue(kLoginRoute, platform::FakeAnswer::Service(R"({"err":")" + err + "\"}"));
        Open();  // automatic sign-in with the stored credentials
        ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 2));
        EXPECT_EQ(Dialogs(), std::vector<std::string>{err});
        EXPECT_EQ(GameInstanceInformation::loginType, LoginService::None);
        // The type goes back to 0, the number of None, while the two secrets are overwritten with
        // the word "none" and not deleted.
        EXPECT_EQ(platform::Prefs::App().GetInt("loginType"), 0);
        EXPECT_EQ(platform::SecureStore::App().Get("authToken"), "none");
        EXPECT_EQ(platform::SecureStore::App().Get("secretKey"), "none");
        EXPECT_FALSE(Shown("LoginCanvas/Loading"));
        EXPECT_FALSE(manager().waitForResponse());
        EXPECT_EQ(app.engine().ActiveSceneName(), "Login");
        EXPECT_TRUE(Shown("LoginCanvas/LoginPanel"));
    }
}

// The wait grown by busy answers ends with the login: a refusal after a busy answer leaves no
// wait for the parent's next try.
TEST_F(LoginSceneTest, TheSignInAfterARefusalIsSentAtOnce) {
    // The busy answer makes the manager wait and send again, and the second send meets the
    // refusal. That is why two requests are expected before the parent's own next try.
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service("{}", "420"));
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service(R"({"err":"Şifre hatalı."})"));
    Open();
    manager().Login(LoginService::Email, "anne@example.com", "yanlis");
    // Ten seconds leave room for the 3 second wait after the busy answer.
    ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 10));
    ASSERT_EQ(Logins().size(), 2u);
    EXPECT_EQ(manager().retryDelay(), 0);
    CloseDialogs();
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
    manager().Login(LoginService::Email, "anne@example.com", "dogru");
    // Two frames are far shorter than the 3 second wait, so a delay left over from the first login
    // would show as a count of 2.
    app.Frame();
    app.Frame();
    EXPECT_EQ(Logins().size(), 3u) << "the next try waited for the old busy delay";
}

// An answer that arrives but cannot be read ends the login at once with a message. It is neither
// retried like a busy one nor treated as a refusal, so the credentials stay.
TEST_F(LoginSceneTest, BrokenAnswerShowsAMessageAndFreesTheScreenKeepingTheCredentials) {
    // The answers break at different depths: a body that is not hex, a readable body that is not
    // JSON, and valid JSON that is a list instead of an object. The first one names STATUS 200
    // itself, since an answer without a STATUS would count as busy.
    for (auto answer : {platform::FakeAnswer::Body("zz-not-hex", {{"STATUS", "200"}}),
                        platform::FakeAnswer::Service("this is not json"),
                        platform::FakeAnswer::Service("[1,2]")}) {
        StoreCredentials(LoginService::Email, "anne@example.com", "pw");
        fake->Queue(kLoginRoute, std::move(answer));
        Open();
        ASSERT_TRUE(app.RunUntil([&] { return !Dialogs().empty(); }, 2));
        EXPECT_EQ(Dialogs(), std::vector<std::string>{std::string(kServiceUnavailableMessage)});
        EXPECT_FALSE(Shown("LoginCanvas/Loading"));
        EXPECT_FALSE(manager().waitForResponse());
        EXPECT_EQ(platform::SecureStore::App().Get("secretKey"), "pw");
        // The parent can try again at once.
        fake->Queue(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
        manager().Login(LoginService::Email, "anne@example.com", "pw");
        ASSERT_TRUE(WaitForScene("MainMenu"));
    }
}

TEST_F(LoginSceneTest, SecondTapWhileInFlightSendsNothing) {
    // The answer never comes in this test, so the first login stays in flight until the end.
    fake->Hold(true);
    Open();
    manager().OpenEmailPanel();
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignIn/Email"), "anne@example.com"), "");
    ASSERT_EQ(app.TypeInto(P(kEmail, "SignIn/Password"), "pw"), "");
    ASSERT_EQ(app.TapPath(P(kEmail, "SignIn/Submit")), "");
    EXPECT_TRUE(Shown("LoginCanvas/Loading"));
    // The busy layer takes the tap; a direct call is ignored too.
    app.TapPath(P(kEmail, "SignIn/Submit"));
    // Bypasses the busy layer, so this checks the manager's own guard against a second login.
    manager().Login(LoginService::Google, "g-1");
    app.RunFrames(5);
    EXPECT_EQ(Logins().size(), 1u);
    // The ignored call must not leave its type behind either, or the answer to the first login
    // would be stored under the wrong service.
    EXPECT_EQ(manager().loginType(), LoginService::Email);
}

// The e pair carries the current identifier and n the one remembered from before. Over three
// logins the pairs are A and A, then B and A, then B and B, so the service sees old and new
// together exactly once.
TEST_F(LoginSceneTest, ChangedDeviceIdentifierIsSentInNOnce) {
    // Each login is refused, which shows that the remembered identifier moves on without an
    // accepted login.
    fake->Always(kLoginRoute, platform::FakeAnswer::Service(R"({"err":"x"})"));
    Open();
    auto login = [&] {
        manager().Login(LoginService::Email, "anne@example.com", "pw");
        app.RunFrames(3);
    };
    login();
    SetDevice("device-B");
    login();
    login();
    EXPECT_EQ(Param(LoginParams(0), "e"), "device-A");
    EXPECT_EQ(Param(LoginParams(0), "n"), "device-A");
    EXPECT_EQ(Param(LoginParams(1), "e"), "device-B");
    EXPECT_EQ(Param(LoginParams(1), "n"), "device-A");
    EXPECT_EQ(Param(LoginParams(2), "e"), "device-B");
    EXPECT_EQ(Param(LoginParams(2), "n"), "device-B");
    EXPECT_EQ(platform::Prefs::App().GetString("uniqueDeviceID"), "device-B");
}

// The first login that announces version 1300 to an installed 1210 opens the update panel and
// remembers the number. The second brings the same number, which is no longer news, so the request
// to rate gets its turn.
TEST_F(LoginSceneTest, UpdatePanelAtTheFirstNewVersionRatingPanelAtTheNextLogin) {
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service(Accepted(1300, true)));
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service(Accepted(1300, true)));
    Open();
    manager().Login(LoginService::Email, "anne@example.com", "pw");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_EQ(Param(LoginParams(0), "i"), "1210");
    // The prompts outlive the Login scene.
    EXPECT_TRUE(Shown("Prompts/UpdatePanel"));
    EXPECT_FALSE(Shown("Prompts/RatePanel"));
    EXPECT_EQ(platform::Prefs::App().GetInt("lastVersionInfo"), 1300);

    ASSERT_EQ(app.TapPath("Prompts/UpdatePanel/Card/Update"), "");
    // The opener is a real child process: give it wall time, not a few fast frames.
    ASSERT_TRUE(app.RunUntil([&] { return !OpenedLinks().empty(); }, 60));
    // The package in the link is the one from the fixture's settings.
    EXPECT_EQ(OpenedLinks(), std::vector<std::string>{"market://details?id=com.annebaba.test"});
    ASSERT_EQ(app.TapPath("Prompts/UpdatePanel/Card/Later"), "");
    EXPECT_FALSE(Shown("Prompts/UpdatePanel"));

    // No login call is needed here: the credentials stored by the first login sign in on their
    // own.
    app.LoadScene("Login");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_FALSE(Shown("Prompts/UpdatePanel"));
    EXPECT_TRUE(Shown("Prompts/RatePanel"));
}

// Compares the installed version with the announced one just above, at and below it, and then with
// an installed version that is not a number.
TEST_F(LoginSceneTest, VersionCheckEdges) {
    if (!engine::IsDevelopmentBuild())
        GTEST_SKIP() << "reads the log, which only development builds write";
    struct Case {
        const char* installed;
        int curVer;
        bool updatePanel;
        bool handled;  // the "HANDLED EXCEPTION" line
    };
    // Version "1.2.10" counts as 1210: 1211 opens the panel, while 1210 and 900 do not. "1.2.x"
    // gives no number, so the error is logged, no panel opens and the login still goes through.
    const Case cases[] = {
        {"1.2.10", 1211, true, false},
        {"1.2.10", 1210, false, false},
        {"1.2.10", 900, false, false},
        {"1.2.x", 1300, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " vs " + std::to_string(c.curVer));
        // The last announced version is kept in memory and in the preferences. Both are cleared so
        // that each case is a first announcement.
        GameInstanceInformation::lastVersionInfo = 0;
        platform::Prefs::App().DeleteKey("lastVersionInfo");
        // The prompts outlive the Login scene, so a panel opened in one round would still be up in
        // the next.
        if (auto* p = UpdatePromptScript::instance.get()) p->CloseUpdatePanel();
        log::Capture lines;
        fake->Queue(kLoginRoute, platform::FakeAnswer::Service(Accepted(c.curVer, true)));
        Open();
        // Can only be set after the scene is open, because the manager belongs to it, and must be
        // set before the answer is handled.
        manager().appVersion = c.installed;
        manager().Login(LoginService::Email, "anne@example.com", "pw");
        ASSERT_TRUE(WaitForScene("MainMenu"));
        EXPECT_EQ(Shown("Prompts/UpdatePanel"), c.updatePanel);
        EXPECT_FALSE(Shown("Prompts/RatePanel"));  // a first announcement never asks to rate
        EXPECT_EQ(lines.Contains("HANDLED EXCEPTION: "), c.handled);
        // The announced number is remembered in each case, even when no panel opened or the
        // installed version could not be read.
        EXPECT_EQ(GameInstanceInformation::lastVersionInfo, c.curVer);
    }
}

// Both buttons close the panel and report to the service, a=0 for not now and a=1 for rating;
// rating also opens the store page.
TEST_F(LoginSceneTest, RatePanelButtonsTellTheService) {
    fake->Always(kLoginRoute, platform::FakeAnswer::Service(Accepted(1210, true)));
    // Covers the calls after the login, which go to the service address that the accepted answer
    // named.
    fake->Always("https://svc.test/", platform::FakeAnswer::Service("{}"));
    // The announced version is already known, in memory and in the preferences, so this login goes
    // straight to the rating panel.
    GameInstanceInformation::lastVersionInfo = 1210;
    platform::Prefs::App().SetInt("lastVersionInfo", 1210);
    Open();
    manager().Login(LoginService::Email, "anne@example.com", "pw");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    ASSERT_TRUE(Shown("Prompts/RatePanel"));
    const std::string rated(NetworkConstants::GetInstance().apiKey_SETPARENTUSERRATED);

    ASSERT_EQ(app.TapPath("Prompts/RatePanel/Card/NotNow"), "");
    app.RunFrames(3);
    EXPECT_FALSE(Shown("Prompts/RatePanel"));
    ASSERT_EQ(fake->CountTo(rated), 1);
    EXPECT_EQ(platform::FakeHttp::ServiceParams(fake->RequestsTo(rated)[0]), "a=0");
    // Unlike the login, this call carries the session key from the accepted answer.
    EXPECT_EQ(*fake->RequestsTo(rated)[0].headers.Find("velKey"), "sess-42");

    // The first button closed the panel, so it is opened again by hand to reach the other one
    // without a new login.
    UpdatePromptScript::instance.get()->ToggleRatePanel(true);
    ASSERT_EQ(app.TapPath("Prompts/RatePanel/Card/Rate"), "");
    app.RunFrames(3);
    EXPECT_FALSE(Shown("Prompts/RatePanel"));
    ASSERT_EQ(fake->CountTo(rated), 2);
    EXPECT_EQ(platform::FakeHttp::ServiceParams(fake->RequestsTo(rated)[1]), "a=1");
    // The opener is a real child process: give it wall time, not a few fast frames.
    ASSERT_TRUE(app.RunUntil([&] { return !OpenedLinks().empty(); }, 60));
    EXPECT_EQ(OpenedLinks(), std::vector<std::string>{"market://details?id=com.annebaba.test"});
}

// The middle event has a space in its name. It appears in the log like the others but is not
// recorded, and the event after it must still get through.
TEST_F(LoginSceneTest, AnalyticsEventsAreRecordedAndABadOneDoesNotStopTheRest) {
    if (!engine::IsDevelopmentBuild())
        GTEST_SKIP() << "reads the log, which only development builds write";
    log::Capture lines;
    fake->Queue(kLoginRoute,
                platform::FakeAnswer::Service(Accepted(
                    1210, false,
                    R"(,"fbe":[{"m":"first_kid","s":"count","v":1},{"m":"bad name","s":"x","v":2},)"
                    R"({"m":"tip_seen","s":"step","v":3}])")));
    Open();
    manager().Login(LoginService::Email, "anne@example.com", "pw");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_TRUE(lines.Contains("Logging Firebase events!"));
    EXPECT_TRUE(lines.Contains("Logging event: first_kid - count - 1"));
    EXPECT_TRUE(lines.Contains("Logging event: bad name - x - 2"));
    EXPECT_TRUE(lines.Contains("Logging event: tip_seen - step - 3"));
    auto events = platform::Analytics::ReadAll(platform::Analytics::FilePath());
    // Three events were logged and two recorded, so index 1 is the event that followed the bad
    // one.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "first_kid");
    EXPECT_EQ(events[1].name, "tip_seen");
    EXPECT_EQ(events[1].parameter, "step");
    EXPECT_EQ(events[1].value, 3);
}

// An empty list behaves as if there were none: no heading in the log, and not even an empty events
// file on disk.
TEST_F(LoginSceneTest, NoEventListLogsNothingAboutEvents) {
    log::Capture lines;
    fake->Queue(kLoginRoute, platform::FakeAnswer::Service(Accepted(1210, false, R"(,"fbe":[])")));
    Open();
    manager().Login(LoginService::Email, "anne@example.com", "pw");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_FALSE(lines.Contains("Logging Firebase events!"));
    EXPECT_FALSE(std::filesystem::exists(platform::Analytics::FilePath()));
}

}  // namespace
}  // namespace ab::login_test
