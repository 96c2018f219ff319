// The request object against the running reference service: a real session key from the login
// route is answered with STATUS 200; an unknown key sends the app back to Login.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "core/codec_script.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/network_proxy.hpp"
#include "core/save_information.hpp"
#include "core/service_call.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "protocol/params.hpp"
#include "protocol/records/client_info.hpp"
#include "protocol/records/error_checker.hpp"
#include "scenes/login_scene.hpp"
#include "tests/support/app_state.hpp"
#include "tests/support/reference_service.hpp"

namespace ab {
namespace {

using Service = e2e::ReferenceService;

// Sends requests through the transport to a service started by the test, first with a session key
// obtained from the login route and then with one the service does not know. SignIn must come
// first: it puts the base URLs, the key and the user into the globals that later requests read.
// Requests run as tasks on a component that survives scene changes, and RunUntil runs the frames
// in which answers are collected and tasks move on.
class TransportE2e : public ::testing::Test {
  protected:
    TransportE2e() {
        log::SetEnabled(true);
        RegisterLoginScene(app.engine());
        app.LoadScene("Login");
        auto* host = app.engine().CreateObject("Host");
        // The rejected request reloads Login. The host has to survive that, or the test would lose
        // the component whose task it is still waiting for.
        host->MarkDontDestroy();
        owner = host->AddComponent<Owner>();
    }
    // Has no behaviour of its own; it exists so that tasks have a component to run on.
    class Owner : public engine::Component {};

    // Frames with real pauses between them, since the real HTTP client answers in real time.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 15) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Signs the demo parent in through the login route and hands its base URL and session
    // key to the transport, as the login controller does.
    std::optional<protocol::ClientInfo> SignIn(const std::string& hostUrl) {
        const std::string params = protocol::ParamBuilder()
                                       .Add("a", 6)
                                       .Add("b", "demo@annebaba.test")
                                       .Add("c", "Demo1234")
                                       .Add("e", "e2e-device")
                                       .Add("f", "test model")
                                       .Add("g", "Linux")
                                       .Add("h", 1)
                                       .Add("i", "1210")
                                       .Add("n", "e2e-device")
                                       .Str();
        auto request = platform::Http::Get(NetworkProxy::BuildUrl(hostUrl, "yrdqr", params));
        // Gives up with no value on a timeout, an undecodable body, an error from the service or
        // an unreadable record, so the caller needs only one check.
        if (!RunUntil([&] { return request.done(); })) return std::nullopt;
        auto body = CodecScript::Decode(request.response().body);
        if (!body.ok() || !body.text) return std::nullopt;
        // The same text is read twice: first for an error, which ends the sign-in, and only then
        // as the client record.
        auto err = protocol::FromJson<protocol::ErrorChecker>(*body.text);
        if (!err || !err->err.isNone()) return std::nullopt;
        auto info = protocol::FromJson<protocol::ClientInfo>(*body.text);
        if (info) {
            // Reached only with a readable record, so a failed sign-in leaves the globals as they
            // were.
            auto& nc = NetworkConstants::GetInstance();
            nc.apiUri = info->apiUri.str();
            nc.staticUri = info->staticUri.str();
            nc.velKey = info->velKey.str();
            GameInstanceInformation::currentUser = *info;
        }
        return info;
    }

    // Members are destroyed in reverse order, so the hook goes before the app, and the app before
    // the settings and the saved state it runs on.
    test_support::ScopedAppState state;
    platform::ScopedSettings settings{platform::Settings{}};
    ui::UiTestApp app;
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
    Owner* owner = nullptr;
};

TEST_F(TransportE2e, RealSessionKeyIsAnsweredWith200AndAnUnknownKeyReturnsToLogin) {
    Service service;
    ASSERT_FALSE(service.url().empty()) << "the service did not announce its URL";
    auto user = SignIn(service.url());
    ASSERT_TRUE(user) << "the demo parent could not sign in";
    ASSERT_FALSE(user->velKey.empty());
    // A search limited to position 0 tests for a prefix, so the result 0 means the API address
    // begins with the service's URL less its last five characters.
    EXPECT_EQ(user->apiUri.str().rfind(service.url().substr(0, service.url().size() - 5), 0), 0u)
        << user->apiUri;

    // Capturing starts after the sign-in and lasts to the end of the test, so it covers the
    // heartbeat requests as well as the rejected one.
    log::Capture cap;
    NetworkProxy proxy;
    auto h = owner->StartTask(
        proxy.GetResponseFromRequest(NetworkConstants::GetInstance().apiKey_HEARTBEAT, "", false));
    ASSERT_TRUE(RunUntil([&] { return !owner->IsTaskRunning(h); }));
    // Position 0 means the status starts with 200. With no status the text is \"(none)\", where
    // the search finds nothing and the check fails.
    EXPECT_EQ(proxy.lastStatus.value_or("(none)").find("200"), 0u) << proxy.lastStatus.value_or("");
    EXPECT_TRUE(proxy.isDone);
    EXPECT_EQ(proxy.outcome, NetworkProxy::Outcome::Answered);
    ASSERT_TRUE(proxy.jsonResponse);
    auto answer = protocol::FromJson<protocol::ErrorChecker>(*proxy.jsonResponse);
    ASSERT_TRUE(answer) << *proxy.jsonResponse;
    EXPECT_TRUE(answer->err.empty()) << answer->err;
    EXPECT_FALSE(cap.Contains(user->velKey.str()));
    EXPECT_FALSE(cap.Contains("ed="));

    // The same through the shared caller helper.
    {
        bool finished = false;
        // The references are passed as parameters because a coroutine keeps those in its own
        // frame; the captures of a lambda would be gone with the lambda object. The locals they
        // point to stay alive, as the wait below is in the same block.
        struct Caller {
            static engine::Task Run(bool& finished, CallFailure& out) {
                auto answer = co_await Call<protocol::ErrorChecker>(
                    NetworkConstants::GetInstance().apiKey_HEARTBEAT, "");
                out = answer.failure;
                finished = true;
            }
        };
        // Starts as a failure, so None at the end can only have been written by the task.
        CallFailure failure = CallFailure::NotARecord;
        owner->StartTask(Caller::Run(finished, failure));
        ASSERT_TRUE(RunUntil([&] { return finished; }));
        EXPECT_EQ(failure, CallFailure::None);
    }

    // An unknown key: the service answers 403 and the app goes back to Login, keeping the
    // stored credentials so it can sign in again by itself.
    GameInstanceInformation::authToken = "demo@annebaba.test";
    GameInstanceInformation::loginType = LoginService::Email;
    // Writes the values just set into the stores; this has to happen before the token is cleared
    // in memory.
    SaveInformation::SaveSpecificInformation(Information::authToken);
    SaveInformation::SaveSpecificInformation(Information::loginType);
    GameInstanceInformation::authToken.clear();  // the reload reads them back from the stores
    // Only the key is replaced. The base URL from the sign-in stays, so the request still reaches
    // the same service and is refused for its key.
    NetworkConstants::GetInstance().velKey = "0123456789abcdef-not-a-session";
    // Login is already the active scene, so its name cannot show a reload. With the old canvas
    // renamed, a new LoginCanvas and no OldLoginCanvas prove that the scene was built again.
    app.FindPath("LoginCanvas")->SetName("OldLoginCanvas");
    NetworkProxy rejected;
    auto h2 = owner->StartTask(rejected.GetResponseFromRequest(
        NetworkConstants::GetInstance().apiKey_GETKIDONLINESTATUS, "a=1", false));
    ASSERT_TRUE(RunUntil([&] { return !owner->IsTaskRunning(h2); }));
    // One more frame lets the scene change finish before the objects are looked up.
    app.Frame();
    EXPECT_EQ(rejected.lastStatus.value_or("").find("403"), 0u) << rejected.lastStatus.value_or("");
    EXPECT_EQ(rejected.outcome, NetworkProxy::Outcome::SessionRejected);
    EXPECT_TRUE(cap.Contains("Logging out due to 403"));
    EXPECT_EQ(app.engine().ActiveSceneName(), "Login");
    EXPECT_NE(app.FindPath("LoginCanvas"), nullptr);
    EXPECT_EQ(app.FindPath("OldLoginCanvas"), nullptr);
    // The token was emptied in memory above, so this value can only have come back from the
    // stores.
    EXPECT_EQ(GameInstanceInformation::authToken, "demo@annebaba.test");
    EXPECT_EQ(GameInstanceInformation::loginType, LoginService::Email);
    // The user record itself remains after the rejection; only its session key is emptied.
    ASSERT_TRUE(GameInstanceInformation::currentUser);
    EXPECT_TRUE(GameInstanceInformation::currentUser->velKey.empty());
}

}  // namespace
}  // namespace ab
