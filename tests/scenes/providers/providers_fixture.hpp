#pragma once
// The Login scene with the provider sign-ins: links are recorded instead of opened, the
// browser's redirect goes to the app's real loopback listener, the providers' endpoints and
// the service answer from FakeHttp.
#include <memory>
#include <string>

#include "platform/facebook_client.hpp"
#include "platform/links.hpp"
#include "platform/twitter_client.hpp"
#include "platform/uri.hpp"
#include "tests/scenes/login/login_fixture.hpp"
#include "tests/support/loopback_browser.hpp"

namespace ab::provider_test {

// The stand-ins' addresses on the origin of the default host URL.
inline const std::string kOrigin = "http://127.0.0.1:8420";
inline const std::string kGoogleToken = kOrigin + "/oauth2/v4/token";
inline const std::string kGoogleUserInfo = kOrigin + "/oauth2/v3/userinfo";
inline const std::string kFbToken = kOrigin + "/facebook/oauth/access_token";
inline const std::string kFbGraphMe = kOrigin + "/facebook/graph/me";
inline const std::string kTwToken = kOrigin + "/twitter/2/oauth2/token";
inline const std::string kTwUser = kOrigin + "/twitter/2/users/me";
inline const std::string kTwEmail = kOrigin + "/twitter/2/users/me/email";

inline constexpr const char* kProviderRow = "LoginCanvas/LoginPanel/Providers/";

class ProvidersTest : public login_test::LoginSceneTest {
  protected:
    ProvidersTest() {
        RegisterLoginScene(app.engine(), &scene);
        platform::FacebookClient::Instance().Reset();
        platform::TwitterClient::Instance().Reset();
    }
    ~ProvidersTest() override {
        platform::FacebookClient::Instance().Reset();
        platform::TwitterClient::Instance().Reset();
    }

    // The browser's redirect for the consent page opened last; "{state}" is replaced by the
    // state that page carried, "{wrong-state}" by that state with its last character changed.
    std::unique_ptr<testing::LoopbackBrowser> Redirect(const std::string& query) {
        if (links.opened().empty()) {
            ADD_FAILURE() << "no consent page was opened";
            return nullptr;
        }
        auto b = std::make_unique<testing::LoopbackBrowser>(links.opened().back());
        std::string q = query;
        std::string wrong = b->state();
        if (!wrong.empty()) wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
        if (auto pos = q.find("{state}"); pos != std::string::npos) q.replace(pos, 7, b->state());
        if (auto pos = q.find("{wrong-state}"); pos != std::string::npos) q.replace(pos, 13, wrong);
        EXPECT_TRUE(b->Send(q)) << "nobody listens on " << b->Param("redirect_uri");
        return b;
    }
    std::string LastLogin() {
        auto n = Logins().size();
        return n == 0 ? "<no login>" : LoginParams(n - 1);
    }
    // Runs frames until `pred` holds (app time).
    template <class Pred>
    bool Until(Pred pred, double seconds = 5) {
        return app.RunUntil(pred, seconds);
    }
    bool NoSecretIn(const log::Capture& lines, std::initializer_list<const char*> secrets) {
        bool clean = true;
        for (const char* s : secrets) {
            if (lines.Contains(s)) {
                ADD_FAILURE() << "\"" << s << "\" in the log:\n" << lines.Text();
                clean = false;
            }
        }
        return clean;
    }

    // Taps a provider button and waits for its consent page (opened at the end of a frame).
    void TapProvider(const std::string& button) {
        size_t before = links.opened().size();
        ASSERT_EQ(app.TapPath(std::string(kProviderRow) + button), "");
        ASSERT_TRUE(Until([&] { return links.opened().size() > before; }));
    }

    platform::LinkRecorder links;
    LoginScene scene;
};

}  // namespace ab::provider_test
