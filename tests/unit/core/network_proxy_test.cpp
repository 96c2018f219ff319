/*
 * Drives NetworkProxy against a fake HTTP service. A test queues answers for a route, starts
 * GetResponseFromRequest as a task, runs frames until it ends and then reads the proxy's fields.
 * Some of these carry over between requests on the same object: requestCount and retryDelay govern
 * whether a 420 is retried and after how long, while isDone, jsonResponse and outcome describe the
 * latest request. Session key and service address come from the NetworkConstants singleton.
 */
#include "core/network_proxy.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/params.hpp"
#include "tests/unit/core/transport_fixture.hpp"

namespace ab {
namespace {

using Outcome = NetworkProxy::Outcome;
using platform::FakeAnswer;
using test_support::kApiUri;
using test_support::kSessionKey;

class NetworkProxyTest : public test_support::TransportFixture {
  protected:
    // Starts a request and runs frames until its task has ended (or the time-out passes).
    void Run(NetworkProxy& proxy, const std::string& route, const std::string& params,
             bool doReload = false, double timeout = 5) {
        auto h = owner->StartTask(proxy.GetResponseFromRequest(route, params, doReload));
        // Waits for the task and not for isDone, which stays false for some endings. A failed
        // ASSERT leaves only this helper, so the calling test carries on with its own checks.
        ASSERT_TRUE(app.RunUntil([&] { return !owner->IsTaskRunning(h); }, timeout));
    }
};

TEST(NetworkProxyUrl, EmptyParametersEndInEdAndTheWholeUrlIsEscaped) {
    EXPECT_EQ(NetworkProxy::BuildUrl("https://svc.test/api/", "heartbeat", ""),
              "https://svc.test/api/heartbeat?ed=");
    // Characters that may not appear in a URI are escaped; reserved ones stay.
    EXPECT_EQ(NetworkProxy::BuildUrl("https://svc.test/my api/", "heartbeat", ""),
              "https://svc.test/my%20api/heartbeat?ed=");
}

TEST_F(NetworkProxyTest, OkAnswerIsDescrambledAndTheKeyGoesInTheHeader) {
    fake->Queue("toyon", FakeAnswer::Service(R"({"b":"1"})", "200 OK"));
    NetworkProxy proxy;
    // The second value contains separators. They must arrive escaped, or the service would read
    // "p&q=%" as two parameters.
    const std::string params = protocol::ParamBuilder().Add("a", 12).Add("b", "p&q=%").Str();
    log::Capture cap;
    Run(proxy, NetworkConstants::GetInstance().apiKey_GETKIDONLINESTATUS, params);

    ASSERT_EQ(fake->Requests().size(), 1u);
    const auto& req = fake->Requests()[0];
    // rfind with position 0 tests only the start of the text, so this is a prefix check.
    EXPECT_EQ(req.url.rfind("https://svc.test/api/toyon?ed=", 0), 0u) << req.url;
    EXPECT_EQ(req.headers.Get("velKey"), kSessionKey);
    EXPECT_EQ(platform::FakeHttp::ServiceParams(req), "a=12&b=p%26q%3D%25");
    EXPECT_TRUE(proxy.isDone);
    EXPECT_EQ(proxy.GetJsonResponse(), R"({"b":"1"})");
    EXPECT_EQ(proxy.outcome, Outcome::Answered);
    EXPECT_EQ(proxy.apiUri, kApiUri);
    EXPECT_EQ(proxy.requestCount, 1);
    // Neither the URL (its query is the scrambled parameters) nor the key reach the log.
    EXPECT_FALSE(cap.Contains("svc.test"));
    EXPECT_FALSE(cap.Contains("ed="));
    EXPECT_FALSE(cap.Contains(kSessionKey));
}

TEST_F(NetworkProxyTest, StatusValuesAreSubstringTestsInOrder) {
    struct Case {
        const char* status;  // nullptr: no STATUS header
        const char* logLine;
        bool reloads;
        int countAfter;  // requestCount after one request starting at 3
    } cases[] = {
        {"200 OK", nullptr, false, 4},
        {"403, 200", nullptr, false, 4},  // 200 wins over 403
        {nullptr, "STATUS NOT FOUND", false, 0},
        {"500", "UNKNOWN STATUS:500", false, 0},
        {"403", "Logging out due to 403", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status ? c.status : "(no STATUS)");
        fake->Queue("heartbeat", FakeAnswer::Service(R"({"err":"x"})", c.status ? c.status : ""));
        NetworkProxy proxy;
        // Sending raises the counter from 3 to 4. A 200 leaves it there, while the other endings
        // in the table set it to 0.
        proxy.requestCount = 3;
        // Differs from the initial 1, so the check below shows that the ending resets the delay.
        proxy.retryDelay = 4;
        log::Capture cap;
        Run(proxy, "heartbeat", "");
        EXPECT_TRUE(proxy.isDone);
        EXPECT_EQ(proxy.jsonResponse, R"({"err":"x"})");
        EXPECT_EQ(proxy.retryDelay, 1);
        EXPECT_EQ(proxy.requestCount, c.countAfter);
        if (c.logLine) {
            EXPECT_TRUE(cap.Contains(c.logLine)) << cap.Text();
        }
        EXPECT_EQ(cap.Contains("Logging out due to 403"), c.reloads);
        // A missing or unknown status still counts as answered, because the body arrived and could
        // be descrambled; only the 403 gets an outcome of its own.
        EXPECT_EQ(proxy.outcome, c.reloads ? Outcome::SessionRejected : Outcome::Answered);
    }
}

TEST_F(NetworkProxyTest, A403ReturnsToLoginAndKeepsTheCredentials) {
    GameInstanceInformation::currentUser = ClientInfo{};
    GameInstanceInformation::currentUser->velKey = "old";
    GameInstanceInformation::currentUser->curVer = 1300;
    GameInstanceInformation::authToken = "demo@annebaba.test";
    GameInstanceInformation::loginType = LoginService::Email;
    // The scene is Login before and after, so its name alone would prove nothing. Renaming the
    // present root lets the test tell a rebuilt scene from the old one.
    app.engine().FindPath("LoginRoot")->SetName("OldLoginRoot");
    fake->Queue("heartbeat", FakeAnswer::Service(R"({"err":"oturum"})", "403"));
    NetworkProxy proxy;
    Run(proxy, "heartbeat", "");
    app.Frame();
    EXPECT_EQ(app.engine().ActiveSceneName(), "Login");
    EXPECT_NE(app.engine().FindPath("LoginRoot"), nullptr);  // built again
    EXPECT_EQ(app.engine().FindPath("OldLoginRoot"), nullptr);
    EXPECT_TRUE(proxy.isDone);
    EXPECT_EQ(proxy.jsonResponse, R"({"err":"oturum"})");
    ASSERT_TRUE(GameInstanceInformation::currentUser.has_value());  // emptied, not removed
    EXPECT_EQ(GameInstanceInformation::currentUser->velKey, "");
    EXPECT_EQ(GameInstanceInformation::currentUser->curVer, 0);
    EXPECT_EQ(GameInstanceInformation::authToken, "demo@annebaba.test");
    EXPECT_EQ(GameInstanceInformation::loginType, LoginService::Email);
}

// Records the app time of every send while frames run.
std::vector<double> SendTimes(engine::TestApp& app, platform::FakeHttp& fake,
                              const std::function<bool()>& until, double timeout, double* endTime) {
    std::vector<double> times;
    size_t seen = fake.Requests().size();
    // Requests sent before the call all get the current time. That is right for one started since
    // the last frame; for older ones the entries only keep the indexes in step with Requests().
    if (seen) times.assign(seen, app.engine().time().time());
    app.RunUntil(
        [&] {
            // Sends are recorded before `until` is asked, so one made in the final frame is not
            // lost.
            while (seen < fake.Requests().size()) {
                times.push_back(app.engine().time().time());
                ++seen;
            }
            return until();
        },
        timeout, 20);
    *endTime = app.engine().time().time();
    return times;
}

TEST_F(NetworkProxyTest, BusyServiceOnAFreshObjectIsSentFiveTimesWithDoublingWaits) {
    fake->Always("toyon", FakeAnswer::Service("{}", "420"));
    NetworkProxy proxy;
    log::Capture cap;
    auto h = owner->StartTask(proxy.GetResponseFromRequest("toyon", "a=1", false));
    double end = 0;
    auto times = SendTimes(
        app, *fake, [&] { return proxy.isDone; }, 60, &end);

    ASSERT_EQ(times.size(), 5u);
    // Seconds between sends. They fall at about 0, 1, 3, 7 and 15.
    const double waits[] = {1, 2, 4, 8};
    for (size_t i = 0; i < 4; ++i) {
        double gap = times[i + 1] - times[i];
        EXPECT_GE(gap, waits[i]) << "before send " << i + 2;
        EXPECT_LT(gap, waits[i] + 0.2) << "before send " << i + 2;
    }
    // The fifth 420 is followed by a wait as well, the next doubling, before the proxy gives up.
    // The whole run thus takes about 31 seconds, within the limit of 60.
    EXPECT_GE(end - times[4], 16);
    EXPECT_LT(end - times[4], 16.2);
    EXPECT_EQ(cap.Count("Retrying Request!"), 4);
    EXPECT_EQ(proxy.jsonResponse, std::nullopt);
    EXPECT_EQ(proxy.outcome, Outcome::RetriesExhausted);
    EXPECT_EQ(proxy.requestCount, 0);
    EXPECT_EQ(proxy.retryDelay, 1);
    // Longer than 32 seconds, the wait that would come next, so a sixth send would be noticed.
    app.RunFor(40, 20);
    EXPECT_EQ(fake->CountTo("toyon"), 5);
    EXPECT_FALSE(owner->IsTaskRunning(h));
    EXPECT_FALSE(cap.Contains("Reloading"));
}

TEST_F(NetworkProxyTest, RetryAfterA420SendsTheSameRequestAndTakesItsAnswer) {
    fake->Queue("toyon", FakeAnswer::Service(R"({"b":0})", "420"));
    fake->Queue("toyon", FakeAnswer::Service(R"({"b":1})", "200"));
    NetworkProxy proxy;
    log::Capture cap;
    auto h = owner->StartTask(proxy.GetResponseFromRequest("toyon", "a=7", false));
    // Goes on only when the first answer is in, so that the changes below fall into the wait
    // before the retry.
    ASSERT_TRUE(
        app.RunUntil([&] { return fake->Requests().size() == 1 && fake->InFlight() == 0; }, 1));
    // A new sign-in while the retry waits does not change the request being retried.
    auto& nc = NetworkConstants::GetInstance();
    nc.apiUri = "https://other.test/api/";
    nc.velKey = "newer-key";
    // Half of the first one-second wait: the retry must not have ended the request yet.
    app.RunFor(0.5);
    EXPECT_FALSE(proxy.isDone);
    EXPECT_EQ(proxy.outcome, Outcome::Pending);
    ASSERT_TRUE(app.RunUntil([&] { return !owner->IsTaskRunning(h); }, 3));

    ASSERT_EQ(fake->Requests().size(), 2u);
    EXPECT_EQ(fake->Requests()[1].url, fake->Requests()[0].url);
    EXPECT_EQ(fake->Requests()[1].headers.Get("velKey"), kSessionKey);
    EXPECT_EQ(cap.Count("Retrying Request!"), 1);
    EXPECT_TRUE(proxy.isDone);
    EXPECT_EQ(proxy.jsonResponse, R"({"b":1})");
    EXPECT_EQ(proxy.outcome, Outcome::Answered);
    EXPECT_EQ(proxy.retryDelay, 1);
    EXPECT_EQ(proxy.requestCount, 2);  // a 200 leaves the counter as it is
}

TEST_F(NetworkProxyTest, ReusedObjectWithCounterFourDoesNotRetry) {
    NetworkProxy proxy;
    // Each 200 leaves its increment in place, so four requests on one object bring the counter to
    // 4.
    for (int i = 0; i < 4; ++i) {
        fake->Queue("heartbeat", FakeAnswer::Service("{}"));
        Run(proxy, "heartbeat", "");
    }
    ASSERT_EQ(proxy.requestCount, 4);
    fake->Queue("heartbeat", FakeAnswer::Service(R"({"x":1})", "420"));
    auto h = owner->StartTask(proxy.GetResponseFromRequest("heartbeat", "", false));
    double end = 0;
    auto times = SendTimes(
        app, *fake, [&] { return proxy.isDone; }, 10, &end);
    ASSERT_EQ(times.size(), 5u);  // the four earlier ones and this one
    // This request is the fifth on the counter, so its first 420 already uses up the retries. The
    // delay is still at its initial value, hence one second and not 16.
    EXPECT_GE(end - times[4], 1);
    EXPECT_LT(end - times[4], 1.2);
    EXPECT_EQ(proxy.jsonResponse, std::nullopt);
    EXPECT_EQ(proxy.outcome, Outcome::RetriesExhausted);
    EXPECT_EQ(proxy.requestCount, 0);
    app.RunFor(3, 20);
    EXPECT_FALSE(owner->IsTaskRunning(h));
    EXPECT_EQ(fake->CountTo("heartbeat"), 5);
}

TEST_F(NetworkProxyTest, UsedUpRetriesReloadOnlyWhenAsked) {
    fake->Always("heartbeat", FakeAnswer::Service("{}", "420"));
    NetworkProxy proxy;
    // The next send is counted as the fifth, so a single 420 and a wait of one second lead to the
    // reload, well within Run's time-out.
    proxy.requestCount = 4;
    app.engine().FindPath("LoginRoot")->SetName("OldLoginRoot");
    log::Capture cap;
    Run(proxy, "heartbeat", "", /*doReload=*/true);
    app.Frame();
    EXPECT_TRUE(cap.Contains("Request count exceeded! Reloading App..."));
    EXPECT_NE(app.engine().FindPath("LoginRoot"), nullptr);
    EXPECT_TRUE(proxy.isDone);
    EXPECT_EQ(proxy.jsonResponse, std::nullopt);
    EXPECT_EQ(proxy.retryDelay, 1);
}

TEST_F(NetworkProxyTest, EndingsWithoutAResult) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        const char* logLine;
        bool isDone;
        std::optional<std::string> result;
        Outcome outcome;
    };
    std::vector<Case> cases;
    // The body is plain JSON instead of scrambled hexadecimal, so descrambling fails even though
    // the status is 200.
    cases.push_back({"not hex", FakeAnswer::Body("{\"b\":1}", {{"STATUS", "200"}}),
                     "COULDNT DECODE RESPONSE! Reason: ", true, std::nullopt,
                     Outcome::Undecodable});
    // A failed connection is done with an empty text, whereas an undecodable body is done with no
    // text. Both log a missing status, or a decoding reason, but differ in outcome.
    cases.push_back({"refused connection",
                     FakeAnswer::Failure(platform::HttpOutcome::ConnectFailed), "STATUS NOT FOUND",
                     true, "", Outcome::ConnectionFailed});
    cases.push_back({"time-out", FakeAnswer::Failure(platform::HttpOutcome::TimedOut),
                     "STATUS NOT FOUND", true, "", Outcome::ConnectionFailed});
    // The one ending in this table that leaves isDone false; code waiting for isDone alone would
    // wait forever.
    cases.push_back({"no header table", FakeAnswer::Failure(platform::HttpOutcome::Cancelled),
                     "Response header is null!", false, std::nullopt, Outcome::NoHeaders});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->Queue("heartbeat", std::move(c.answer));
        NetworkProxy proxy;
        log::Capture cap;
        Run(proxy, "heartbeat", "");
        EXPECT_TRUE(cap.Contains(c.logLine)) << cap.Text();
        EXPECT_EQ(proxy.isDone, c.isDone);
        EXPECT_EQ(proxy.jsonResponse, c.result);
        EXPECT_EQ(proxy.outcome, c.outcome);
        // Over() covers every ending here, with or without isDone. HasResult() is false even where
        // jsonResponse holds an empty text.
        EXPECT_TRUE(proxy.Over());
        EXPECT_FALSE(proxy.HasResult());
    }
}

TEST_F(NetworkProxyTest, NoSessionKeySendsNothingAndIsNeverDone) {
    NetworkConstants::GetInstance().velKey.clear();
    NetworkProxy proxy;
    log::Capture cap;
    Run(proxy, "heartbeat", "");
    // Runs on for a second to show that nothing is sent late and isDone does not change
    // afterwards.
    app.RunFor(1);
    EXPECT_TRUE(cap.Contains("VELKEY IS NULL!"));
    EXPECT_TRUE(fake->Requests().empty());
    EXPECT_FALSE(proxy.isDone);
    EXPECT_EQ(proxy.GetJsonResponse(), std::nullopt);
    EXPECT_EQ(proxy.outcome, Outcome::NoSessionKey);
    // The address is taken over even though no request goes out.
    EXPECT_EQ(proxy.apiUri, kApiUri);
}

TEST_F(NetworkProxyTest, StartingAgainClearsThePreviousResult) {
    fake->Queue("heartbeat", FakeAnswer::Service(R"({"a":1})"));
    // Delayed, so that the answer is not there yet when the cleared fields are checked.
    fake->Queue("heartbeat", FakeAnswer::Service(R"({"a":2})").After(5));
    NetworkProxy proxy;
    Run(proxy, "heartbeat", "");
    ASSERT_EQ(proxy.jsonResponse, R"({"a":1})");
    auto h = owner->StartTask(proxy.GetResponseFromRequest("heartbeat", "", false));
    // No frame has run since StartTask, so the old result is already gone when the call returns
    // and cannot be mistaken for the new one.
    EXPECT_FALSE(proxy.isDone);
    EXPECT_EQ(proxy.jsonResponse, std::nullopt);
    EXPECT_EQ(proxy.outcome, Outcome::Pending);
    ASSERT_TRUE(app.RunUntil([&] { return !owner->IsTaskRunning(h); }, 2));
    EXPECT_EQ(proxy.jsonResponse, R"({"a":2})");
}

}  // namespace
}  // namespace ab
