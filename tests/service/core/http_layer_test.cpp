// The HTTP layer under the protocol: plain routes, event streams, slow and greedy clients,
// limits, a graceful stop and byte ranges of media files.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"
#include "service/byte_ranges.hpp"
#include "service/db.hpp"
#include "tests/service/core/raw_client.hpp"
#include "tests/service/core/service_client.hpp"

namespace ab::service::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST_F(ServiceTest, PlainRoutesGetTheRequestAndShapeTheAnswer) {
    // Builds the server without starting it, so that the routes are in the registry before the
    // first request can arrive.
    RouteRegistry& reg = [&]() -> RouteRegistry& {
        server_ = std::make_unique<Server>(cfg_);
        return server_->Registry();
    }();
    reg.AddHttpRoute("GET", "/oauth/authorize", [](HttpContext& c) {
        // Runs with a database connection of its own thread.
        auto parents = c.db.QueryInt("SELECT count(*) FROM parents");
        // The answer joins four values, so one comparison checks query decoding, header lookup,
        // the client's address and the database. A -1 at the end would mean that the query gave no
        // value.
        return HttpResponse::Html(200, "<p>" + c.request.Query("state").value_or("-") + " " +
                                           c.request.Header("x-probe") + " " +
                                           c.request.remoteAddress + " " +
                                           std::to_string(parents.value_or(-1)) + "</p>");
    });
    reg.AddHttpRoute("POST", "/oauth/token", [](HttpContext& c) {
        nlohmann::json j = c.request.FormParams();
        HttpResponse r = HttpResponse::Json(201, j);
        r.headers.emplace_back("X-Evil", "a\r\nSet-Cookie: b");  // a line break never gets out
        return r;
    });
    reg.AddHttpRoute("GET", "/pages/", [](HttpContext& c) {
        return HttpResponse::Text(200, "page " + c.request.path);
    });
    // The star accepts any method. This prefix also lies inside /pages/, which the cases below use
    // to check which of the two routes is chosen.
    reg.AddHttpRoute("*", "/pages/deep/", [](HttpContext& c) {
        return HttpResponse::Text(200, "deep " + c.request.method);
    });
    reg.AddHttpRoute("GET", "/go", [](HttpContext&) {
        return HttpResponse::Redirect("http://127.0.0.1:1/cb?code=1");
    });
    reg.AddHttpRoute("GET", "/busy", [](HttpContext&) -> HttpResponse { throw ServiceBusy(); });
    // The exception text must stay inside the service: the client is to see only the general 500
    // body, not boom.
    reg.AddHttpRoute("GET", "/broken",
                     [](HttpContext&) -> HttpResponse { throw std::runtime_error("boom"); });
    // Registered on purpose over the protocol's own base path; the last check of this test shows
    // that the protocol still answers there.
    reg.AddHttpRoute("GET", "/api/", [](HttpContext&) { return HttpResponse::Text(200, "x"); });
    server_->Start();

    httplib::Client cli("127.0.0.1", server_->Port());
    auto a = cli.Get("/oauth/authorize?state=a%20b%26c", {{"X-Probe", "yes"}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // The state a%20b%26c arrives decoded as "a b&c", and the count is 0 because nobody has signed
    // up yet.
    EXPECT_EQ(a->body, "<p>a b&c yes 127.0.0.1 0</p>");

    // Form decoding turns %2B into a plus sign and a bare plus into a space, so x%2By+z becomes
    // "x+y z".
    auto t = cli.Post("/oauth/token", "grant_type=authorization_code&code=x%2By+z",
                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->status, 201);
    EXPECT_EQ(nlohmann::json::parse(t->body),
              (nlohmann::json{{"grant_type", "authorization_code"}, {"code", "x+y z"}}));
    // The CR and LF are removed and the rest is kept, so the injected text stays part of this one
    // value and does not become a header of its own.
    EXPECT_EQ(t->get_header_value("X-Evil"), "aSet-Cookie: b");
    EXPECT_FALSE(t->has_header("Set-Cookie"));

    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"GET", "/pages/a/b", 200, "page /pages/a/b"},
        {"GET", "/pages/deep/x", 200, "deep GET"},  // the longer prefix wins
        {"DELETE", "/pages/deep/x", 200, "deep DELETE"},
        {"POST", "/pages/a", 404, "not found"},  // method must match
        {"GET", "/pages", 404, "not found"},     // a prefix route is not its bare folder
        {"GET", "/oauth/authorize/x", 404, "not found"},
        {"GET", "/busy", 503, "busy"},
        {"GET", "/broken", 500, "internal error"},
        {"GET", "/nothing", 404, "not found"},
    };
    for (const auto& c : cases) {
        // Builds the request by hand because the method differs from case to case.
        auto r = cli.send([&] {
            httplib::Request req;
            req.method = c.method;
            req.path = c.path;
            return req;
        }());
        ASSERT_TRUE(r) << c.method << " " << c.path;
        EXPECT_EQ(r->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(r->body, c.body) << c.method << " " << c.path;
    }
    // The redirect itself is under test; its target on port 1 is not meant to be fetched.
    cli.set_follow_location(false);
    auto go = cli.Get("/go");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->status, 302);
    EXPECT_EQ(go->get_header_value("Location"), "http://127.0.0.1:1/cb?code=1");
    // The protocol base cannot be taken over by a plain route.
    EXPECT_EQ(Get("heartbeat", "").status, "403");
}

TEST_F(ServiceTest, OnlyATrustedProxyNamesTheClient) {
    // Replaces the server with one that has other proxy settings. A running server is stopped by
    // the caller first.
    auto run = [&](std::vector<std::string> proxies) {
        cfg_.trustedProxies = std::move(proxies);
        cfg_.publicUrl.clear();
        server_ = std::make_unique<Server>(cfg_);
        server_->Registry().AddHttpRoute("GET", "/who", [](HttpContext& c) {
            return HttpResponse::Text(200, c.request.remoteAddress);
        });
        server_->Start();
    };
    auto who = [&](const char* forwarded) {
        httplib::Client cli("127.0.0.1", server_->Port());
        auto r = cli.Get("/who", {{"X-Forwarded-For", forwarded}});
        return r ? r->body : std::string("no answer");
    };
    run({});
    EXPECT_EQ(who("203.0.113.9"), "127.0.0.1");  // anyone can send the header
    server_->Stop();
    run({"127.0.0.1"});
    // Of the two addresses the last one counts. A client can send a header of its own, and the
    // proxy appends the address it saw, so the entries further left prove nothing.
    EXPECT_EQ(who("198.51.100.1, 203.0.113.9"), "203.0.113.9");  // what the proxy added
    // A value that is not an address falls back to the peer of the connection.
    EXPECT_EQ(who("not an address"), "127.0.0.1");
    // A client behind the proxy is not on the loopback, whatever the proxy's own address.
    httplib::Client cli("127.0.0.1", server_->Port());
    // The token is the same right one in both requests here; what gets this one refused is the
    // forwarded address.
    auto admin = cli.Post("/admin/state",
                          {{"X-Admin-Token", "admin-secret"}, {"X-Forwarded-For", "203.0.113.9"}},
                          "", "text/plain");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->status, 403);
    EXPECT_EQ(Admin("/admin/state"), 200);  // the proxy's host itself still is
}

// Streams opened in the same instant (a restart, a load test) must not all write their comment
// line in the same instant ever after: the first one falls at a random point of the second half
// of the interval.
TEST_F(ServiceTest, HeartbeatsOfStreamsOpenedTogetherAreSpreadOverTheInterval) {
    // With an interval of 2000 ms the first heartbeat is due between 1000 and 2000 ms after a
    // stream opens.
    cfg_.eventHeartbeatMs = 2000;
    server_ = std::make_unique<Server>(cfg_);
    server_->Registry().AddHttpRoute("GET", "/events", [](HttpContext& c) {
        c.OpenEventStream("parent:1");
        HttpResponse r;
        // This body is the first thing on the stream, so a client that has read it knows that its
        // stream is open.
        r.body = FormatEvent({"", "start", ""});
        return r;
    });
    server_->Start();
    constexpr int kStreams = 20;
    std::vector<std::unique_ptr<Raw>> streams;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(std::make_unique<Raw>(server_->Port()));
        streams.back()->Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    // Waits for all the streams before the clock is read, so no stream is still opening when the
    // measurement begins.
    for (auto& s : streams) ASSERT_TRUE(s->ReadUntil("data: start\n\n", 5s)) << s->got;
    const Clock::time_point opened = Clock::now();
    std::vector<double> firstMs(kStreams, -1);
    // One thread per stream: reading them one after another would give the later streams the time
    // at which their turn came, not the time of their heartbeat.
    std::vector<std::thread> readers;
    for (int i = 0; i < kStreams; ++i)
        readers.emplace_back([&, i] {
            // The search starts behind what was already received, so only text that arrives from
            // now on is examined.
            size_t mark = streams[static_cast<size_t>(i)]->got.size();
            // Each thread writes only its own element, so no lock is needed. An element stays at
            // -1 when no heartbeat came, which the loop below reports.
            if (streams[static_cast<size_t>(i)]->ReadUntil(": keep-alive\n\n", 10s, mark))
                firstMs[static_cast<size_t>(i)] =
                    std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
        });
    for (auto& r : readers) r.join();
    double lo = 1e9, hi = -1;
    for (double t : firstMs) {
        ASSERT_GE(t, 0) << "a stream had no heartbeat within 10 s";
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    // Never before half the interval (the streams were all open before `opened`, which can
    // only make the figures smaller by the time the opening took).
    EXPECT_GE(lo, 600);
    // Twenty uniform draws over 1000 ms all within 200 ms of each other: about 1e-12.
    EXPECT_GT(hi - lo, 200) << "first heartbeats " << lo << " .. " << hi << " ms";
}

TEST_F(ServiceTest, EventStreamsCarryPublishedEventsAndHeartbeats) {
    // Short enough that waiting for a heartbeat costs the test little time.
    cfg_.eventHeartbeatMs = 150;
    server_ = std::make_unique<Server>(cfg_);
    server_->Registry().AddHttpRoute("GET", "/events", [](HttpContext& c) {
        c.OpenEventStream(c.request.Query("key").value_or(""));
        HttpResponse r;
        r.body = FormatEvent({"hello", "start", ""});
        return r;
    });
    server_->Start();
    auto open = [&](const char* key) {
        auto s = std::make_unique<Raw>(server_->Port());
        s->Send(std::string("GET /events?key=") + key + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(s->ReadUntil("data: start\n\n", 5s)) << s->got;
        return s;
    };
    auto a = open("parent:1");
    auto b = open("parent:2");
    EXPECT_NE(a->got.find("HTTP/1.1 200"), std::string::npos);
    EXPECT_NE(a->got.find("Content-Type: text/event-stream"), std::string::npos);
    EXPECT_NE(a->got.find("event: hello\n"), std::string::npos);
    EXPECT_EQ(server_->Events().StreamCount(), 2u);

    // Remembered before the event is published, so the heartbeat awaited below is one that came
    // after this point.
    size_t mark = b->got.size();
    // The data holds a line break, which an event stream cannot carry inside one field; it has to
    // arrive as two data lines of the same event.
    server_->Publish("parent:1", {"note", "line one\nline two", "7"});
    EXPECT_TRUE(a->ReadUntil("id: 7\nevent: note\ndata: line one\ndata: line two\n\n", 5s))
        << a->got;
    // Only heartbeats reach the other key's stream.
    EXPECT_TRUE(b->ReadUntil(": keep-alive\n\n", 5s, mark));
    // The other stream has had its event by now, so a copy sent here by mistake would have had
    // time to arrive.
    EXPECT_EQ(b->got.find("note"), std::string::npos);

    // An event follows its transaction: never sent when it rolls back, sent once it commits.
    auto db = Db::Open(cfg_.dbPath);
    {
        // Left without Commit, so the transaction is rolled back at the end of this block, and the
        // event published in it must vanish too.
        Transaction tx(*db);
        server_->Events().Publish(*db, "parent:1", {"", "rolled back", ""});
    }
    {
        Transaction tx(*db);
        server_->Events().Publish(*db, "parent:1", {"", "committed", ""});
        // Leaves 300 ms for an event sent too early to show itself while the transaction is still
        // open.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(a->got.find("data: committed"), std::string::npos);
        tx.Commit();
    }
    EXPECT_TRUE(a->ReadUntil("data: committed\n\n", 5s));
    // The rolled back event was published first. Now that the later one has been read, its absence
    // is final and not a matter of waiting longer.
    EXPECT_EQ(a->got.find("rolled back"), std::string::npos);

    // A stream whose client goes leaves the hub.
    b.reset();
    // The server notices a closed connection in its own time, so the count is polled for up to 2 s
    // (200 times 10 ms).
    for (int i = 0; i < 200 && server_->Events().StreamCount() != 1; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(server_->Events().StreamCount(), 1u);

    // Stopping ends the open streams at once.
    auto t0 = Clock::now();
    server_->Stop();
    EXPECT_LT(Clock::now() - t0, 3s);
    EXPECT_TRUE(a->ClosedWithin(2s));
}

TEST_F(ServiceTest, AnAccountWithTooManyFailedSignInsWaits) {
    // Low enough to reach with a few requests: three failures lock an account.
    cfg_.accountFailures = 3;
    StartServer();
    ASSERT_FALSE(SignUp("hedef@example.com", "dogru-sifre").empty());
    auto signIn = [&](const std::string& who, const std::string& password) {
        return Get("yrdqr",
                   protocol::ParamBuilder().Add("a", 6).Add("b", who).Add("c", password).Str());
    };
    // A success clears the count.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(signIn("hedef@example.com", "yanlis").HasErr());
    EXPECT_EQ(signIn("hedef@example.com", "dogru-sifre").status, "200");
    // Three more failures are all checked normally. Had the success above not cleared the two
    // earlier ones, the count would reach 3 at the first of these and the second would already be
    // answered as busy.
    for (int i = 0; i < 3; ++i) {
        Reply wrong = signIn("HEDEF@example.com", "yanlis");  // the same account in other letters
        EXPECT_EQ(wrong.status, "200") << i;
        EXPECT_TRUE(wrong.HasErr()) << i;
    }
    // Now even the right password waits, without a check: busy, as for any other overload.
    Reply locked = signIn("hedef@example.com", "dogru-sifre");
    EXPECT_EQ(locked.status, "420");
    // A locked account must not hand out a session key, even though the password was right.
    EXPECT_FALSE(locked.json && locked.json->contains("velKey"));
    // An unknown account locks the same way, so the answers tell nothing about who exists.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(signIn("kimse@example.com", "yanlis").HasErr());
    // The fourth attempt is the first one refused, just as for the existing account above.
    EXPECT_EQ(signIn("kimse@example.com", "yanlis").status, "420");
    // Other accounts are not touched.
    EXPECT_FALSE(SignUp("diger@example.com", "baska-sifre").empty());
    EXPECT_FALSE(SignIn("diger@example.com", "baska-sifre").empty());
}

TEST_F(ServiceTest, AParentsStreamNeedsItsSessionAndEndsWithIt) {
    StartServer();
    std::string key = SignUp("akis@example.com", "parola-123");
    // A second session of the same parent: two keys, one account, so a notification to the parent
    // has to reach both streams.
    std::string other = SignIn("akis@example.com", "parola-123");
    // Only one account exists in this database, so the query needs no condition.
    auto parent = *Db::Open(cfg_.dbPath)->QueryInt("SELECT id FROM parents");
    auto open = [&](const std::string& k) {
        auto s = std::make_unique<Raw>(server_->Port());
        s->Send("GET /events HTTP/1.1\r\nHost: x\r\nvelKey: " + k + "\r\n\r\n");
        return s;
    };
    auto refused = open("0123");
    EXPECT_TRUE(refused->ReadUntil("HTTP/1.1 403", 5s)) << refused->got;
    auto mine = open(key), theirs = open(other);
    // Both streams must be open before the notification is sent, or it could be published before
    // they listen.
    ASSERT_TRUE(mine->ReadUntil(": open\n\n", 5s)) << mine->got;
    ASSERT_TRUE(theirs->ReadUntil(": open\n\n", 5s)) << theirs->got;
    ASSERT_EQ(Admin("/admin/notify?parent=" + std::to_string(parent) + "&text=ilk"), 200);
    EXPECT_TRUE(mine->ReadUntil("\"text\":\"ilk\"", 5s)) << mine->got;
    EXPECT_TRUE(theirs->ReadUntil("\"text\":\"ilk\"", 5s)) << theirs->got;
    EXPECT_NE(mine->got.find("id: 1\nevent: notification\n"), std::string::npos) << mine->got;
    // Logging out ends that session's stream, and only that one.
    EXPECT_EQ(Get("zjiet", "", key).status, "200");
    EXPECT_TRUE(mine->ClosedWithin(5s));
    ASSERT_EQ(Admin("/admin/notify?parent=" + std::to_string(parent) + "&text=ikinci"), 200);
    // The second notification shows that the remaining session still receives events after the
    // other one has ended.
    EXPECT_TRUE(theirs->ReadUntil("\"text\":\"ikinci\"", 5s)) << theirs->got;
    EXPECT_EQ(Admin("/admin/notify?parent=999&text=x"), 404);
    EXPECT_EQ(Admin("/admin/notify?parent=" + std::to_string(parent)), 400);
}

TEST_F(ServiceTest, ClientsWithoutACompleteRequestAreDroppedInTime) {
    cfg_.requestTimeoutMs = 800;
    StartServer();
    Raw silent(server_->Port()), drip(server_->Port());
    drip.Send("GET /api/heartbeat HTTP/1.1\r\n");
    auto t0 = Clock::now();
    // Five lines at 250 ms take 1250 ms, more than the 800 ms allowed, while each single pause is
    // shorter than that. A limit that started again with each line would never drop this client,
    // so the time has to count for the whole request.
    for (int i = 0; i < 5; ++i) {  // keeps sending, never finishes
        drip.Send("X-Drip: 1\r\n");
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_TRUE(drip.ClosedWithin(1500ms));
    EXPECT_TRUE(silent.ClosedWithin(1500ms));
    // Sending takes about 1250 ms of this, so the two closings together may add only about as much
    // again.
    EXPECT_LT(Clock::now() - t0, 2500ms);
    EXPECT_FALSE(drip.ReadUntil("HTTP/1.1", 0ms));  // dropped without an answer

    // A keep-alive connection is idle between requests and closed after the same time.
    Raw quick(server_->Port());
    // Two requests in one write, so the second is already waiting while the first is answered.
    // Both give 403, and the test needs two separate answers on the connection.
    quick.Send(HeartbeatRequest("nokey", cfg_.codecKey) + HeartbeatRequest("", cfg_.codecKey));
    EXPECT_TRUE(quick.ReadUntil("STATUS: 403", 2s));
    size_t first = quick.got.find("STATUS: 403");
    // Searching from one character after the first match keeps the first answer from being counted
    // twice.
    EXPECT_TRUE(quick.ReadUntil("STATUS: 403", 2s, first + 1));  // the pipelined second one
    EXPECT_TRUE(quick.ClosedWithin(2s));
}

TEST_F(ServiceTest, ConnectionAndSizeLimitsRefuseWhatIsTooMuch) {
    cfg_.maxConnectionsPerAddress = 3;
    server_ = std::make_unique<Server>(cfg_);
    server_->Registry().AddHttpRoute("POST", "/upload", [](HttpContext& c) {
        return HttpResponse::Text(200, std::to_string(c.request.body.size()));
    });
    server_->Start();
    // Connections are counted by the server in its own time, so this polls for up to 3 s. The
    // count is compared once more at the end because the loop also stops when the time is up.
    auto waitFor = [&](size_t n) {
        for (int i = 0; i < 300 && server_->OpenConnections() != n; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return server_->OpenConnections() == n;
    };
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Raw>(server_->Port()));
    // The three must be counted before the fourth connects, or it could be let in.
    ASSERT_TRUE(waitFor(3));
    Raw fourth(server_->Port());
    EXPECT_TRUE(fourth.ClosedWithin(2s));
    held.pop_back();
    // Closing one connection has to give its place back; the next client is accepted only after
    // the count has dropped.
    ASSERT_TRUE(waitFor(2));
    Raw again(server_->Port());
    again.Send(HeartbeatRequest("x", cfg_.codecKey));
    EXPECT_TRUE(again.ReadUntil("STATUS: 403", 2s));
    held.clear();
    again.Close();
    // The checks below open connections from the same address, so the held ones must be gone
    // first.
    ASSERT_TRUE(waitFor(0));

    Raw bigHeader(server_->Port());
    bigHeader.Send("GET /api/heartbeat HTTP/1.1\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n");
    EXPECT_TRUE(bigHeader.ReadUntil("HTTP/1.1 431", 2s)) << bigHeader.got;
    EXPECT_TRUE(bigHeader.ClosedWithin(2s));

    httplib::Client cli("127.0.0.1", server_->Port());
    // The two uploads lie on either side of the body limit: 60000 bytes pass and 70000 are refused
    // with 413.
    auto fits = cli.Post("/upload", std::string(60000, 'b'), "text/plain");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->body, "60000");
    auto tooBig = cli.Post("/upload", std::string(70000, 'b'), "text/plain");
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->status, 413);
}

TEST_F(ServiceTest, StopFinishesRequestsInFlightAndClosesIdleConnections) {
    StartServer();
    std::string key = SignUp("dur@example.com", "parola-123");
    // Delays just one request by 500 ms, which gives Stop something that is still in progress.
    ASSERT_EQ(Admin("/admin/fault?kind=delay&count=1&ms=500"), 200);
    Raw idle(server_->Port());
    Raw busy(server_->Port());
    busy.Send(HeartbeatRequest(key, cfg_.codecKey));
    std::this_thread::sleep_for(150ms);  // the request is in, waiting out its delay
    auto t0 = Clock::now();
    server_->Stop();
    EXPECT_LT(Clock::now() - t0, 3s);
    // A wait of 0 ms accepts only what is already there: by the time Stop returns, the delayed
    // answer must have been sent in full.
    EXPECT_TRUE(busy.ReadUntil("STATUS: 200", 0ms)) << busy.got;
    // Tells the client not to send another request on a connection that is about to end.
    EXPECT_NE(busy.got.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(idle.ClosedWithin(1s));
    EXPECT_TRUE(busy.ClosedWithin(1s));
}

TEST_F(ServiceTest, LogoutGetsThroughTheRateLimit) {
    cfg_.rateLimit = 3;
    StartServer();
    std::string key = SignUp("cikis@example.com", "parola-123");
    int busy = 0;
    // Adds 1 for each busy answer. With a limit of 3 the six requests in a row cannot all pass.
    for (int i = 0; i < 6; ++i) busy += Get("heartbeat", "", key).status == "420";
    ASSERT_GE(busy, 2);  // the burst is spent
    // Sent at once after the refused requests, so an ordinary request would very likely be
    // answered with 420 here.
    EXPECT_EQ(Get("zjiet", "", key).status, "200");
    EXPECT_EQ(Get("heartbeat", "", key).status, "403");  // and the session really ended
}

TEST_F(ServiceTest, MediaRangesFollowTheStandard) {
    StartServer();
    auto img = std::filesystem::path(cfg_.MediaDir()) / "img";
    std::filesystem::create_directories(img);
    // The temporary stream is closed at the end of this statement, so the eight bytes are in the
    // file before the first request.
    std::ofstream(img / "eight.png", std::ios::binary) << "abcdefgh";
    std::string many = "bytes=0-0";
    // Together with the first range this makes one more than the maximum. The remainder by 8 keeps
    // each end inside the file, so the number of ranges is the only thing wrong with the header.
    for (int i = 1; i <= kMaxRangeSpecs; ++i) many += ",0-" + std::to_string(i % 8);
    // Positions count from 0 and both ends are included, so 2-4 of abcdefgh is cde. A range
    // without a start counts from the end: -3 gives bytes 5 to 7. An end past the file is cut to
    // 7, while a start at 8 or later leaves nothing to send and gives 416.
    struct Case {
        std::string range;
        int status;
        const char* contentRange;
        const char* body;
    } cases[] = {
        {"bytes=999999-", 416, "bytes */8", ""},
        {"bytes=8-9", 416, "bytes */8", ""},
        {"bytes=-0", 416, "bytes */8", ""},
        {"bytes=2-4", 206, "bytes 2-4/8", "cde"},
        {"bytes=-3", 206, "bytes 5-7/8", "fgh"},
        {"bytes=5-100", 206, "bytes 5-7/8", "fgh"},
        {"bytes=-100", 206, "bytes 0-7/8", "abcdefgh"},
        {"bytes=0-0,1-1,2-2", 206, "bytes 0-2/8", "abc"},  // sent as one part
        {"bytes=4-2", 200, "", "abcdefgh"},                // invalid: the whole file
        {"items=0-1", 200, "", "abcdefgh"},
        {many, 416, "bytes */8", ""},  // too many ranges for one request
    };
    httplib::Client cli("127.0.0.1", server_->Port());
    for (const auto& c : cases) {
        auto r = cli.Get("/img/eight.png", {{"Range", c.range}});
        ASSERT_TRUE(r) << c.range;
        EXPECT_EQ(r->status, c.status) << c.range;
        // A missing header reads as an empty string, so the cases that send the whole file also
        // check that no Content-Range is present.
        EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(r->body, c.body) << c.range;
    }
    // An If-Range we cannot check sends the whole file.
    auto ifRange = cli.Get("/img/eight.png", {{"Range", "bytes=1-2"}, {"If-Range", "\"v1\""}});
    ASSERT_TRUE(ifRange);
    // The range itself would be valid; the condition alone makes the answer a 200 with all eight
    // bytes.
    EXPECT_EQ(ifRange->status, 200);
    EXPECT_EQ(ifRange->body, "abcdefgh");
    auto head = cli.Head("/img/eight.png");
    ASSERT_TRUE(head);
    // HEAD announces the length that GET would send but carries no body.
    EXPECT_EQ(head->get_header_value("Content-Length"), "8");
    EXPECT_EQ(head->body, "");
}

TEST(ByteRanges, DecideWhatToSend) {
    using K = RangeDecision;
    // The offset and length count only for Partial; the other kinds carry zeros that are not
    // compared. The length includes both ends and any gap closed by merging: 0-1 with 3-4 becomes
    // bytes 0 to 4, length 5, and 0-10 with 50-60 becomes 0 to 60, length 61. A number too large
    // for 64 bits acts as a position past the end: as a start it leaves nothing to send, as an end
    // it is cut to the file.
    struct Case {
        const char* header;
        uint64_t size;
        K::Kind kind;
        uint64_t offset, length;
    } cases[] = {
        {"", 10, K::Whole, 0, 0},
        {"bytes=0-", 10, K::Partial, 0, 10},
        {" bytes = 1-2 ", 10, K::Partial, 1, 2},
        {"BYTES=1-2", 10, K::Partial, 1, 2},
        {"bytes=0-0", 0, K::Unsatisfiable, 0, 0},  // nothing in an empty file can be sent
        {"bytes=-5", 0, K::Unsatisfiable, 0, 0},
        {"bytes=", 10, K::Whole, 0, 0},
        {"bytes=a-b", 10, K::Whole, 0, 0},
        {"bytes=1-2-3", 10, K::Whole, 0, 0},
        {"bytes=--1", 10, K::Whole, 0, 0},
        {"bytes=99999999999999999999999-", 10, K::Unsatisfiable, 0, 0},
        {"bytes=0-99999999999999999999999", 10, K::Partial, 0, 10},
        {"bytes=20-30,2-3", 10, K::Partial, 2, 2},  // the unsatisfiable one is left out
        {"bytes=0-1, ,3-4", 10, K::Partial, 0, 5},
        {"bytes=0-10,2000-3000", 100000, K::Whole, 0, 0},  // far apart: no multipart here
        {"bytes=0-10,50-60", 100000, K::Partial, 0, 61},   // close: coalesced
    };
    for (const auto& c : cases) {
        RangeDecision d = DecideRange(c.header, c.size);
        EXPECT_EQ(d.kind, c.kind) << c.header;
        if (c.kind == K::Partial) {
            EXPECT_EQ(d.offset, c.offset) << c.header;
            EXPECT_EQ(d.length, c.length) << c.header;
        }
    }
}

}  // namespace
}  // namespace ab::service::testing
