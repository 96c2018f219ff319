// The provider sign-ins, linking and the feedback form against the running reference service
// and its provider stand-ins over loopback; the automation browser chooses the accounts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/log.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "core/login_manager.hpp"
#include "core/network_constants.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/browser_player.hpp"
#include "platform/facebook_client.hpp"
#include "platform/http.hpp"
#include "platform/links.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "platform/twitter_client.hpp"
#include "scenes/login_scene.hpp"
#include "scenes/main_menu_scene.hpp"
#include "signin/account_merger.hpp"
#include "tests/support/service_env.hpp"

namespace ab {
namespace {

// Drives the real login and main menu scenes frame by frame while the reference service answers
// over HTTP. A tap on a provider button makes the app open a link, which the recorder catches; the
// fixture then plays the browser on that link, picks an account, and waits for the app to change
// scene. Results are read from the global user state and from read-only queries on the service's
// database. The service and its settings must be up before the app is built, and a shared counter
// keeps one sign-in from reusing the link of the one before.
const std::string kProviders = "LoginCanvas/LoginPanel/Providers/";

class ProvidersE2e : public ::testing::Test {
  protected:
    // The order matters: the service is started before its settings are taken, the globals and
    // stores are put in a known state next, and StartApp comes last because it reads the host URL
    // from the settings and loads Login at once.
    ProvidersE2e() {
        log::SetEnabled(true);
        env.Start();
        settings.emplace(env.settings());
        GameInstanceInformation::ResetStateForTests();
        LoginManager::pushStarted = false;
        platform::FacebookClient::Instance().Reset();
        platform::TwitterClient::Instance().Reset();
        platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
        // This installation showed the first-use guide already: new parents land on the menu.
        platform::Prefs::App().SetInt("isNotFirstLogin", 1);
        // StartApp and StopApp leave both stores alone, so what a sign-in saved is still there
        // after a restart inside one test.
        platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
        StartApp();
    }
    // The app is shut down while the stores are still installed; taking them away first would
    // leave its last frame without them.
    ~ProvidersE2e() override {
        StopApp();
        platform::FacebookClient::Instance().Reset();
        platform::TwitterClient::Instance().Reset();
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(nullptr);
        platform::SecureStore::SetApp(nullptr);
    }
    // Also serves as the second half of a restart: the base URL and session key are cleared, so a
    // restarted app has to get them from a new sign-in.
    void StartApp() {
        auto& nc = NetworkConstants::GetInstance();
        nc.hostUrl = platform::Settings::Get().hostUrl;
        nc.apiUri.clear();
        nc.velKey.clear();
        app = std::make_unique<ui::UiTestApp>();
        // Completed requests are collected in the Poll phase of a frame, so answers come in only
        // while a test keeps running frames.
        poll = app->engine().AddPhaseHook(engine::Phase::Poll,
                                          [] { platform::Http::PollCompleted(); });
        RegisterLoginScene(app->engine());
        RegisterMainMenuScene(app->engine(), &scene);
        app->LoadScene("Login");
        app->Frame();
    }
    // Quit gets one more frame to be carried out. The hook's subscription is then dropped before
    // the app that owns the engine it was added to.
    void StopApp() {
        app->engine().Quit();
        app->Frame();
        poll.Reset();
        app.reset();
    }
    // Frames with real pauses between them: the HTTP client answers in real time.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 30) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the clock, so one that already holds costs no frame, and
        // the result of the last frame still counts when the time is up.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool InScene(const std::string& name) { return app->engine().ActiveSceneName() == name; }
    bool Shown(const std::string& text) { return app->HasText(text); }
    void CloseDialog() {
        if (auto* d = ErrorDialogManager::instance.get()) d->CloseErrorPanel();
        app->Frame();
    }

    // The parent in the browser: the consent page the app opened, the account, the redirect
    // back to the app. True when the app answered with its page.
    bool ChooseInBrowser(const std::string& account) {
        // Waits for a link beyond those already used. For a second sign-in `used` is 1, so the
        // wait ends at the second link and cannot pick up the first one again.
        if (!RunUntil([&] { return links.opened().size() > used; })) return false;
        used = links.opened().size();
        platform::BrowserPlayer b;
        b.Open(links.opened().back());
        // Polls the browser while RunUntil keeps the app's frames going. Both have to advance,
        // because the page after the redirect comes from the app itself.
        auto loaded = [&] {
            b.Poll();
            return !b.busy();
        };
        if (!RunUntil(loaded) || b.status() != 200) return false;
        if (!b.Follow(account)) return false;
        if (!RunUntil(loaded) || b.status() != 200) return false;
        // A status of 200 alone does not show who answered; the exact sentence tells the app's own
        // page from one of the provider's.
        for (const auto& line : b.TextLines()) {
            if (line == "Please return to the app.") return true;
        }
        return false;
    }
    void TapProvider(const std::string& button) {
        // TapPath returns the reason a tap failed, or an empty string when it worked. The
        // assertion leaves only this helper, so after a failure the test body goes on to its next
        // wait.
        ASSERT_EQ(app->TapPath(kProviders + button), "");
    }
    // Runs `n` frames of app time (with real pauses): animations end however slow the machine.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            app->Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Opens a settings row. A panel the main menu opened by itself (a parent without a kid)
    // is closed with the back key first.
    void OpenSettingsRow(const std::string& label) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string last;
        // Repeats the whole way to the row until it works or thirty seconds pass, since a panel
        // may open over the menu at a moment the test cannot foresee.
        while (std::chrono::steady_clock::now() < deadline) {
            auto* main = app->FindPath("MainMenu/MainPanel");
            if (!main || !main->activeInHierarchy()) {
                app->PressKey(engine::KeyCode::Escape);
                Frames(10);
                continue;
            }
            // The sixty frames give the settings tab time to come in before its row is looked up.
            last = app->TapPath("MainMenu/MainPanel/TabBar/Tabs/SettButton");
            Frames(60);
            // The row is tried only when the tab tap worked; otherwise `last` keeps the tab's
            // error for the failure message and the loop starts again.
            if (last.empty() && (last = app->TapText(label)).empty()) return;
        }
        FAIL() << "could not open \"" << label << "\": " << last;
    }
    void LogOut() {
        OpenSettingsRow("Çıkış Yap");
        // The scene name alone is not enough: the greeting shows that the login panel is there for
        // the next tap.
        ASSERT_TRUE(RunUntil([&] { return InScene("Login") && Shown("Hoş geldiniz!"); }));
        Frames(30);
    }
    // Gives -1 when nobody is signed in.
    int ParentId() const {
        const auto& user = GameInstanceInformation::currentUser;
        return user ? user->id : -1;
    }

    // One text of the service's database (the service writes; this reads alongside).
    std::string Query(const std::string& sql) {
        sqlite3* db = nullptr;
        std::string out;
        // Opened read-only, so a query can neither change the service's data nor create a missing
        // database. A failed open, a bad statement, no row and a NULL value all give an empty
        // string.
        if (sqlite3_open_v2((env.dir() / "db.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW) {
                // The text belongs to the statement, so it is copied before the statement is
                // finalized.
                if (auto* t = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(t);
            }
            sqlite3_finalize(st);
        }
        // Runs after a failed open too, because SQLite usually hands back a handle even then. The
        // statement has to be finalized first, or the close would be refused.
        sqlite3_close(db);
        return out;
    }

    // Declared first and so destroyed last: the service outlives the app, the recorder and the
    // settings taken from it.
    e2e::ServiceEnv env{"providers-e2e", "providers-e2e-device"};
    std::optional<platform::ScopedSettings> settings;
    platform::LinkRecorder links;
    size_t used = 0;
    std::unique_ptr<ui::UiTestApp> app;
    engine::Subscription poll;
    MainMenuScene scene;
};

TEST_F(ProvidersE2e, GoogleSignInOpensTheDemoParentAndTheNextStartSignsInByItself) {
    ASSERT_FALSE(env.url().empty());
    TapProvider("GoogleButton");
    ASSERT_TRUE(ChooseInBrowser("Ayşe Yılmaz"));
    ASSERT_TRUE(RunUntil([&] { return InScene("MainMenu"); }));
    ASSERT_TRUE(GameInstanceInformation::currentUser);
    EXPECT_TRUE(GameInstanceInformation::currentUser->hasKid);  // the demo parent's kids
    const int demo = ParentId();

    // The stored token proves the automatic sign-in.
    StopApp();
    StartApp();
    ASSERT_TRUE(RunUntil([&] { return InScene("MainMenu"); }));
    EXPECT_EQ(ParentId(), demo);
    // ChooseInBrowser set `used` to the number of links at the first sign-in, so an equal count
    // means the restart opened none.
    EXPECT_EQ(links.opened().size(), used);  // no browser this time
}

TEST_F(ProvidersE2e, FacebookAndTwitterSignInsMakeTheirOwnParents) {
    TapProvider("FacebookButton");
    ASSERT_TRUE(ChooseInBrowser("Zeynep Demir"));
    ASSERT_TRUE(RunUntil([&] { return InScene("MainMenu"); }));
    const int facebook = ParentId();
    // In SQL, joining text with a NULL gives NULL, which Query returns as an empty string; one
    // missing field is enough to fail the comparison.
    EXPECT_EQ(
        Query("SELECT first_name || ' ' || last_name || ' ' || email FROM parents WHERE id = " +
              std::to_string(facebook)),
        "Zeynep Demir zeynep.demir@facebook.test");
    // The provider buttons are on the login panel, so the first parent has to leave before the
    // second can sign in.
    LogOut();

    // Deniz does not share the address: signed in with the user id alone.
    TapProvider("TwitterButton");
    ASSERT_TRUE(ChooseInBrowser("Deniz Koç"));
    ASSERT_TRUE(RunUntil([&] { return InScene("MainMenu"); }));
    const int twitter = ParentId();
    EXPECT_NE(twitter, facebook);
    // Looks the identifier up by the new parent's id, which ties it to this parent and not merely
    // to some row in the table.
    EXPECT_EQ(Query("SELECT identifier FROM sign_in_methods WHERE kind = 5 AND parent_id = " +
                    std::to_string(twitter)),
              "1500000000000000002");
}

TEST_F(ProvidersE2e, AnEmailLinkedToAGoogleAccountSignsInToTheSameParent) {
    TapProvider("GoogleButton");
    ASSERT_TRUE(ChooseInBrowser("Mehmet Kaya"));
    ASSERT_TRUE(RunUntil([&] { return InScene("MainMenu"); }));
    const int mehmet = ParentId();

    OpenSettingsRow("Hesap Bağlama");
    // The panel takes taps only when the merger reports that it detects input, so the form is not
    // touched before that.
    ASSERT_TRUE(RunUntil([&] { return scene.linking.merger->detectInput(); }));
    const std::string methods = "MainMenu/MergerPanel/Body/Methods/";
    const std::string form = "MainMenu/MergerPanel/InputPanel/Card/Form/";
    ASSERT_EQ(app->TapPath(methods + "EmailRow/EmailButton"), "");
    ASSERT_EQ(app->TypeInto(form + "Key", "mehmet.kaya@example.com"), "");
    // The password contains &, which also separates request parameters, and the same text is typed
    // again at the sign-in below.
    ASSERT_EQ(app->TypeInto(form + "Secret", "Mehmet&2024"), "");
    ASSERT_EQ(app->TapPath(form + "Confirm"), "");
    ASSERT_TRUE(RunUntil([&] { return Shown("Hesap ekleme başarılı!"); }));
    CloseDialog();
    LogOut();

    ASSERT_EQ(app->TapPath("LoginCanvas/LoginPanel/EmailButton"), "");
    ASSERT_EQ(app->TypeInto("LoginCanvas/EmailPanel/SignIn/Email", "mehmet.kaya@example.com"), "");
    ASSERT_EQ(app->TypeInto("LoginCanvas/EmailPanel/SignIn/Password", "Mehmet&2024"), "");
    ASSERT_EQ(app->TapPath("LoginCanvas/EmailPanel/SignIn/Submit"), "");
    ASSERT_TRUE(RunUntil([&] { return InScene("MainMenu"); }));
    // The same id as after the Google sign-in shows that the email was attached to that parent and
    // did not make a new one.
    EXPECT_EQ(ParentId(), mehmet);
}

TEST_F(ProvidersE2e, AFeedbackMessageIsStoredByTheService) {
    ASSERT_EQ(app->TapPath("LoginCanvas/LoginPanel/EmailButton"), "");
    ASSERT_EQ(app->TypeInto("LoginCanvas/EmailPanel/SignIn/Email", "demo@annebaba.test"), "");
    ASSERT_EQ(app->TypeInto("LoginCanvas/EmailPanel/SignIn/Password", "Demo1234"), "");
    ASSERT_EQ(app->TapPath("LoginCanvas/EmailPanel/SignIn/Submit"), "");
    ASSERT_TRUE(RunUntil([&] { return InScene("MainMenu"); }));

    OpenSettingsRow("Görüş ve Öneriler");
    const std::string form = "MainMenu/FeedbackPanel/Body/Form/";
    // The text has characters with a meaning of their own in a parameter string. Sent unescaped,
    // the & would end the value early and the %10 of %100 could be read as one escaped byte.
    const std::string message = "Harika bir uygulama & %100 memnunuz = teşekkürler";
    ASSERT_EQ(app->TypeInto(form + "Message", message), "");
    ASSERT_EQ(app->TapPath(form + "Send"), "");
    ASSERT_TRUE(RunUntil([&] { return Shown("İletiniz başarıyla gönderildi!"); }));
    // The newest row is the one just sent, so messages stored earlier do not matter.
    EXPECT_EQ(Query("SELECT message FROM contact_messages ORDER BY id DESC LIMIT 1"), message);
}

}  // namespace
}  // namespace ab
