// A whole browser sign-in against the stand-ins: the app's side (consent attempt, code exchange,
// user request) and the automation browser that chooses the account, over real HTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/browser_player.hpp"
#include "platform/http.hpp"
#include "platform/links.hpp"
#include "platform/oauth.hpp"
#include "protocol/json_record.hpp"
#include "protocol/provider_paths.hpp"
#include "protocol/records/providers.hpp"
#include "service/seed.hpp"
#include "signin/browser_page.hpp"
#include "tests/service/core/service_client.hpp"
#include "tests/service/providers/standin_server.hpp"

namespace ab::service::testing {
namespace {

namespace paths = protocol::provider_paths;
using platform::BrowserPlayer;
using platform::Http;
namespace oauth = platform::oauth;

// Where the pictures of the pages go (kept for a look when ANNEBABA_KEEP_PICTURES is set).
std::string Picture(const std::string& name) {
    // An unset variable and an empty one are treated alike: both fall back to the system's
    // temporary directory. Picture("choice.png") then gives browser-choice.png there. The path is
    // only composed; no directory is created.
    const char* keep = std::getenv("ANNEBABA_KEEP_PICTURES");
    std::filesystem::path dir =
        keep && *keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
    return (dir / ("browser-" + name)).string();
}

// Frames of the app: completed transfers are handed over, then everyone polls.
bool Frames(const std::function<void()>& poll, const std::function<bool()>& done) {
    // Up to 5000 rounds with a sleep of 1 ms each, so false comes after five seconds at the
    // earliest. Transfers are handed over before poll runs, and done is asked last, so a result
    // that arrives in a round is seen in that same round.
    for (int i = 0; i < 5000; ++i) {
        Http::PollCompleted();
        poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(ServiceTest, BrowserGoogleSignInThroughTheStandInsEndsWithTheAccountsSub) {
    StartServer();
    StandInServer standIns(dir_);
    const std::string origin = standIns.Origin();
    // The recorder has to exist before Begin, so that the address Begin opens lands in opened()
    // and can be given to the automation browser.
    platform::LinkRecorder links;
    oauth::BrowserAuthorization attempt;
    ASSERT_TRUE(attempt.Begin({origin + std::string(paths::kGoogleAuth), "openid profile email",
                               "annebaba-desktop.apps.local", origin + "/signin/done"}));
    ASSERT_EQ(links.opened().size(), 1u);

    BrowserPlayer browser;
    std::optional<oauth::Redirect> redirect;
    auto poll = [&] {
        browser.Poll();
        // The first redirect is kept. Without the check, a later Poll that returns nothing would
        // overwrite it with an empty value.
        if (!redirect) redirect = attempt.Poll();
    };
    browser.Open(links.opened()[0]);
    ASSERT_TRUE(Frames(poll, [&] { return !browser.busy(); }));
    ASSERT_EQ(browser.status(), 200) << browser.error();
    EXPECT_EQ(browser.Title(), "Google ile oturum açın");
    auto lines = browser.TextLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Google ile oturum açın");
    auto accounts = browser.Links();
    ASSERT_EQ(accounts.size(), 3u);  // two accounts and the cancel link
    EXPECT_EQ(accounts[0].text, "Ayşe Yılmaz ayse.yilmaz@gmail.test");
    EXPECT_TRUE(accounts[0].href.starts_with(origin + "/o/oauth2/v2/auth/choose?consent="));
    EXPECT_TRUE(WriteBrowserPage(browser, Picture("choice.png")));

    // Choosing follows the stand-in's redirect to the app's listener, which answers the page.
    ASSERT_TRUE(browser.Follow("Ayşe Yılmaz"));
    // The same frames drive both ends: the browser asks the app's listener for the redirect
    // address while attempt.Poll takes the redirect in. Leaving attempt.Poll out would lose the
    // value that is checked below.
    ASSERT_TRUE(Frames(poll, [&] { return !browser.busy(); }));
    EXPECT_EQ(browser.status(), 200) << browser.error();
    EXPECT_TRUE(browser.url().starts_with(attempt.redirectUri() + "?code=")) << browser.url();
    EXPECT_EQ(browser.TextLines(), std::vector<std::string>{"Please return to the app."});
    EXPECT_TRUE(WriteBrowserPage(browser, Picture("redirect.png")));
    ASSERT_TRUE(redirect);
    ASSERT_EQ(redirect->kind, oauth::RedirectKind::Code);

    auto token = oauth::PostForm(
        origin + std::string(paths::kGoogleToken),
        oauth::CodeExchangeBody(redirect->code, attempt.codeVerifier(), attempt.redirectUri(),
                                "annebaba-desktop.apps.local"));
    // The empty poll is enough here, because Frames itself hands over completed transfers and
    // neither the browser nor the attempt is needed any more.
    ASSERT_TRUE(Frames([] {}, [&] { return token.done(); }));
    auto access = protocol::FromJson<protocol::GoogleAccessInfo>(token.response().body);
    ASSERT_TRUE(access && !access->access_token.empty()) << token.response().body;
    auto user = oauth::GetWithBearer(origin + std::string(paths::kGoogleUserInfo),
                                     access->access_token.str());
    ASSERT_TRUE(Frames([] {}, [&] { return user.done(); }));
    auto info = protocol::FromJson<protocol::GoogleUserInfo>(user.response().body);
    ASSERT_TRUE(info);
    // The account was chosen by its visible name, so this ties the link on the page to the
    // identity that the token finally yields.
    EXPECT_EQ(info->sub, kDemoGoogleSub);
}

TEST_F(ServiceTest, BrowserCancellingOnTheChoicePageRedirectsWithAccessDenied) {
    StandInServer standIns(dir_);
    platform::LinkRecorder links;
    oauth::BrowserAuthorization attempt;
    ASSERT_TRUE(attempt.Begin({standIns.Origin() + std::string(paths::kTwitterAuth), "users.read",
                               "tw-app", standIns.Origin() + "/signin/done"}));
    BrowserPlayer browser;
    std::optional<oauth::Redirect> redirect;
    auto poll = [&] {
        browser.Poll();
        if (!redirect) redirect = attempt.Poll();
    };
    browser.Open(links.opened().at(0));
    ASSERT_TRUE(Frames(poll, [&] { return !browser.busy(); }));
    std::string why;
    // A text that matches no link fails, names itself in the reason and leaves the page in place,
    // as the next Follow still finds the cancel link on it.
    EXPECT_FALSE(browser.Follow("Nobody", &why));
    EXPECT_NE(why.find("Nobody"), std::string::npos);
    ASSERT_TRUE(browser.Follow("İptal"));
    // This waits for the redirect rather than for an idle browser, since the redirect is what is
    // read next and an empty optional must not be dereferenced.
    ASSERT_TRUE(Frames(poll, [&] { return redirect.has_value(); }));
    EXPECT_EQ(redirect->kind, oauth::RedirectKind::Error);
    EXPECT_EQ(redirect->error, "access_denied");
}

TEST(BrowserFlow, AddressesResolveAsInABrowser) {
    // A leading slash replaces path and query but keeps scheme, host and port, here 8.
    EXPECT_EQ(BrowserPlayer::Resolve("https://a.test:8/x/y?q=1", "/z?b=2"),
              "https://a.test:8/z?b=2");
    // A relative name replaces the last segment: y?q=1 goes, /x/ stays, and w is appended. A base
    // without a path gets the slash added, as the next case shows.
    EXPECT_EQ(BrowserPlayer::Resolve("https://a.test:8/x/y?q=1", "w"), "https://a.test:8/x/w");
    EXPECT_EQ(BrowserPlayer::Resolve("https://a.test", "w"), "https://a.test/w");
    // A full address wins over the base entirely, which is how a page can lead on to a listener on
    // another host and port.
    EXPECT_EQ(BrowserPlayer::Resolve("https://a.test/x", "http://127.0.0.1:5/?code=c"),
              "http://127.0.0.1:5/?code=c");
}

}  // namespace
}  // namespace ab::service::testing
