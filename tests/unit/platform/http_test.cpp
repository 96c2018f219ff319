/*
 * Tests the libcurl backend against real servers on the loopback interface, with and without TLS.
 * A test starts a TestServer, installs a backend through UseCurl, sends a request and lets Await
 * poll until the handle is done. Temporary certificate authorities supply the good and bad
 * certificates, and the suite shares one of them. The cases cover trust, transport failures, log
 * contents, headers, cancelling and the URL rules. The macro has to be defined before httplib.h is
 * included, or SSLServer would not exist.
 */
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/log.hpp"
#include "platform/http.hpp"
#include "platform/loopback.hpp"
#include "platform/settings.hpp"
#include "tests/unit/platform/temp_dir.hpp"
#include "tests/unit/platform/test_certs.hpp"

using namespace ab::platform;
using namespace std::chrono_literals;

namespace {

// A cpp-httplib server (TLS when given a certificate) on a free loopback port.
class TestServer {
  public:
    // A null pointer gives plain HTTP. The certificate paths are needed only while the server is
    // being built.
    explicit TestServer(const ab::testing::CertFiles* tls = nullptr) {
        if (tls) {
            server_ = std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str());
        } else {
            server_ = std::make_unique<httplib::Server>();
        }
        // No keep-alive, so stopping the server never waits for the client's idle connection.
        server_->set_keep_alive_max_count(1);
        server_->Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            // This is an ordinary header that happens to be called STATUS, separate from the HTTP
            // status code, and the tests read it by name in other letter cases.
            res.set_header("STATUS", "200 fine");
            res.set_header("X-Mixed-Case", "yes");
            res.set_content("merhaba dünya", "text/plain; charset=utf-8");
        });
        // The answer takes 800 ms, longer than the 200 ms time-out of one test and long enough for
        // another to cancel the request first.
        server_->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(800ms);
            res.set_content("late", "text/plain");
        });
        server_->Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300 * 1024, 'x'), "application/octet-stream");
        });
        server_->Get("/picture", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
        });
        // Sends the body back and reports what arrived in Seen- headers, so a test can check from
        // the client's side what went over the wire.
        server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Seen-Type", req.get_header_value("Content-Type"));
            res.set_header("Seen-Auth", req.get_header_value("Authorization"));
            res.set_header("Seen-Injected", req.has_header("Injected") ? "yes" : "no");
            res.set_content(req.body, "text/plain");
        });
        // Binding happens before the thread starts, so the port is known here and Url never races
        // with the listener.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(1ms);
    }
    ~TestServer() {
        // The listening thread runs until the server is told to stop, so joining first would wait
        // forever.
        server_->stop();
        thread_.join();
    }
    // The host is a parameter because one server is reached under several names, which matters for
    // the certificate's host check.
    std::string Url(const std::string& scheme, const std::string& host,
                    const std::string& path) const {
        return scheme + "://" + host + ":" + std::to_string(port_) + path;
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// Frames until the handle completes: the way the app sees answers.
HttpResponse Await(const RequestHandle& h, std::chrono::milliseconds limit = 10s) {
    // Completion is seen only through PollCompleted, so the loop has to call it and not just
    // sleep. If the limit passes, the test is marked as failed but carries on with whatever
    // response the handle holds.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!h.done() && std::chrono::steady_clock::now() < end) {
        Http::PollCompleted();
        if (!h.done()) std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(h.done()) << "request did not complete";
    return h.response();
}

class HttpTest : public ::testing::Test {
  protected:
    // The certificates are made once for the whole suite and then shared by its tests.
    static void SetUpTestSuite() {
        dir_ = new ab::testing::TempDir();
        pki_ = new ab::testing::TestPki(dir_->path() / "pki");
    }
    static void TearDownTestSuite() {
        // The certificates lie inside the temporary directory, so their owner is deleted before
        // the directory is.
        delete pki_;
        delete dir_;
    }
    // Calling this again in one test first destroys the earlier scoped backend and then installs
    // the new one, which is how a test changes its trust settings midway.
    void UseCurl(CurlOptions o) { backend_.emplace(MakeCurlBackend(std::move(o))); }

    static ab::testing::TempDir* dir_;
    static ab::testing::TestPki* pki_;
    // As a fixture member this outlives the servers, which are local to the test bodies, so a
    // server shuts down while the client may still hold a connection to it.
    std::optional<ScopedHttpBackend> backend_;
};
ab::testing::TempDir* HttpTest::dir_ = nullptr;
ab::testing::TestPki* HttpTest::pki_ = nullptr;

TEST_F(HttpTest, TrustedCertificatePassesAndHeadersLookUpCaseInsensitively) {
    auto good = pki_->Good();
    TestServer server(&good);
    UseCurl({.caFile = pki_->CaFile(), .systemBundle = {}});
    // The certificate has to be valid for the name as well as for the address, so both are tried
    // against the same server.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        auto r = Await(Http::Get(server.Url("https", host, "/hello")));
        ASSERT_EQ(r.outcome, HttpOutcome::Ok) << r.error;
        EXPECT_EQ(r.httpCode, 200);
        EXPECT_EQ(r.body, "merhaba dünya");
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(r.headers.Find("status"), nullptr);
        EXPECT_EQ(*r.headers.Find("status"), "200 fine");
        EXPECT_EQ(r.headers.Get("x-MIXED-case"), "yes");
        EXPECT_FALSE(r.headers.Has("X-Absent"));
    }
}

TEST_F(HttpTest, UntrustedCertificatesAreRefused) {
    struct Case {
        const char* name;
        ab::testing::CertFiles files;
    };
    Case cases[] = {{"self-signed", pki_->SelfSigned()},
                    {"wrong host", pki_->WrongHost()},
                    {"expired", pki_->Expired()}};
    UseCurl({.caFile = pki_->CaFile(), .systemBundle = {}});
    // Every round starts a server with one bad certificate. The check fails before any HTTP is
    // exchanged, which is why headers and body stay empty.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(&c.files);
        auto r = Await(Http::Get(server.Url("https", "localhost", "/hello")));
        EXPECT_EQ(r.outcome, HttpOutcome::TlsFailed) << OutcomeName(r.outcome) << " " << r.error;
        EXPECT_TRUE(r.headers.empty());
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(HttpTest, ExtraAnchorIsAddedToTheSystemBundleNotReplacingIt) {
    // A second CA stands in for the system bundle: servers under either CA must pass.
    ab::testing::TestPki system(dir_->path() / "system-pki");
    auto underExtra = pki_->Good();
    auto underSystem = system.Good();
    TestServer a(&underExtra);
    TestServer b(&underSystem);

    UseCurl({.caFile = pki_->CaFile(), .systemBundle = system.CaFile()});
    // Both servers must pass under one backend: the first is signed by the extra authority, the
    // second by the one in the system bundle.
    EXPECT_EQ(Await(Http::Get(a.Url("https", "localhost", "/hello"))).outcome, HttpOutcome::Ok);
    EXPECT_EQ(Await(Http::Get(b.Url("https", "localhost", "/hello"))).outcome, HttpOutcome::Ok);

    // Without the extra file the first server is not trusted.
    UseCurl({.caFile = {}, .systemBundle = system.CaFile()});
    // The same server and certificate now fail, so the earlier success did come from the extra
    // file.
    EXPECT_EQ(Await(Http::Get(a.Url("https", "localhost", "/hello"))).outcome,
              HttpOutcome::TlsFailed);
}

TEST_F(HttpTest, DefaultBackendTrustsTheConfiguredCaFile) {
    auto good = pki_->Good();
    TestServer server(&good);
    Settings s;
    s.caFile = pki_->CaFile();
    // The settings go in before the backend is renewed, since the new one takes its CA file from
    // them.
    ab::platform::ScopedSettings scoped(s);
    ScopedHttpBackend fresh(nullptr);  // the libcurl backend is made again from the settings
    auto r = Await(Http::Get(server.Url("https", "localhost", "/hello")));
    EXPECT_EQ(r.outcome, HttpOutcome::Ok) << r.error;
}

TEST_F(HttpTest, ProgramThatUsedTlsEndsWithoutLeaks) {
    // The app leaves its backend in place until exit. The TLS library's own exit clean-up must
    // not run before the backend's I/O thread has ended, or that thread's TLS state is lost
    // (the sanitizers then fail every run that used TLS).
    auto good = pki_->Good();
    TestServer server(&good);
    // Exit clean-up can only be observed in a process that ends, so a separate program makes the
    // request. Joining its error stream to its output lets the checks below see sanitizer reports.
    std::string cmd = std::string(ANNEBABA_TLS_EXIT_PROBE) + " '" +
                      server.Url("https", "localhost", "/hello") + "' '" + pki_->CaFile() +
                      "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The output has been read to its end by now, so the program cannot be stuck on a full pipe.
    // The exit code only counts after a normal exit, so death by a signal fails the test too.
    int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
}

TEST_F(HttpTest, AnswersArriveOnlyInsideThePoll) {
    TestServer server;
    UseCurl({});
    auto h = Http::Get(server.Url("http", "127.0.0.1", "/hello"));
    std::this_thread::sleep_for(300ms);  // the transfer is long finished on the I/O thread
    // Even with the transfer over, the handle stays open until a poll, so answers reach the app at
    // a moment it chooses.
    EXPECT_FALSE(h.done());
    auto r = Await(h);
    EXPECT_EQ(r.outcome, HttpOutcome::Ok);
}

TEST_F(HttpTest, TransportFailuresCompleteWithoutHeadersOrBody) {
    TestServer server;
    UseCurl({});
    // Nothing listens on this port, so a connection to it is refused; 0 would mean that none was
    // found.
    int closedPort = FreeLoopbackPort();
    ASSERT_NE(closedPort, 0);

    HttpRequest slow;
    slow.url = server.Url("http", "127.0.0.1", "/slow");
    slow.timeout = 200ms;
    HttpRequest big;
    big.url = server.Url("http", "127.0.0.1", "/big");
    // The body is 300 KiB, three times this cap.
    big.maxBodyBytes = 100 * 1024;

    struct Case {
        const char* name;
        RequestHandle handle;
        HttpOutcome expected;
    };
    // All five requests are sent while the table is being built, so they overlap, and the loop
    // then collects them in order.
    Case cases[] = {
        {"refused", Http::Get("https://127.0.0.1:" + std::to_string(closedPort) + "/"),
         HttpOutcome::ConnectFailed},
        {"time-out", Http::Send(slow), HttpOutcome::TimedOut},
        {"too large", Http::Send(big), HttpOutcome::TooLarge},
        {"plain http off loopback", Http::Get("http://example.com/"), HttpOutcome::Refused},
        {"other scheme", Http::Get("file:///etc/passwd"), HttpOutcome::Refused},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Await(c.handle);
        EXPECT_EQ(r.outcome, c.expected) << OutcomeName(r.outcome) << " " << r.error;
        // This holds for the large body too: the server did answer 200, but a failed transfer
        // reports neither the code nor any partial data.
        EXPECT_EQ(r.httpCode, 0);
        EXPECT_FALSE(r.headers.Has("STATUS"));
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(HttpTest, FailureLogLinesNeverHoldTheUrl) {
    UseCurl({});
    ab::log::Capture capture;
    int closedPort = FreeLoopbackPort();
    Await(Http::Get("https://127.0.0.1:" + std::to_string(closedPort) +
                    "/api/toyon?ed=secretparams"));
    // This line proves that the failure was logged at all; without it the two checks below would
    // also pass on an empty log. They cover the query and the path.
    EXPECT_TRUE(capture.Contains("connect failed"));
    EXPECT_FALSE(capture.Contains("secretparams"));
    EXPECT_FALSE(capture.Contains("toyon"));
}

TEST_F(HttpTest, PostSendsBodyAndHeadersAndPicturesComeAsBytes) {
    TestServer server;
    UseCurl({});
    auto r = Await(Http::Post(server.Url("http", "localhost", "/echo"), "code=abc&x=%C3%BC",
                              {{"Content-Type", "application/x-www-form-urlencoded"},
                               {"Authorization", "Bearer t0k"},
                               {"X-Evil", "a\r\nInjected: 1"}}));
    ASSERT_EQ(r.outcome, HttpOutcome::Ok) << r.error;
    // The body comes back byte for byte, so the percent escapes are neither decoded nor escaped
    // again.
    EXPECT_EQ(r.body, "code=abc&x=%C3%BC");
    EXPECT_EQ(r.headers.Get("seen-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.headers.Get("seen-auth"), "Bearer t0k");
    EXPECT_EQ(r.headers.Get("seen-injected"), "no");  // a header value cannot add a header

    auto p = Await(Http::GetPicture(server.Url("http", "127.0.0.1", "/picture")));
    ASSERT_TRUE(p.picture.has_value());
    EXPECT_EQ(p.picture->contentType, "image/png");
    EXPECT_EQ(p.picture->bytes, std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(HttpTest, CancelledRequestCompletesAsCancelled) {
    TestServer server;
    UseCurl({});
    auto h = Http::Get(server.Url("http", "127.0.0.1", "/slow"));
    // Left alone, this request would succeed after 800 ms, well inside the 2 s limit, so the
    // outcome below can only come from the cancellation.
    h.Cancel();
    auto r = Await(h, 2s);
    EXPECT_EQ(r.outcome, HttpOutcome::Cancelled);
}

TEST(UrlPolicy, PlainHttpOnlyToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Plain HTTP is allowed for localhost, the IPv6 loopback and other 127 addresses such as
    // 127.3.2.1. The whole host must match: "127.0.0.1.evil.com" merely begins like a loopback
    // address and is refused. The scheme may be in capitals.
    const Case cases[] = {
        {"https://example.com/api/", true},
        {"http://127.0.0.1:8420/api/", true},
        {"http://127.3.2.1/", true},
        {"http://localhost:9/x", true},
        {"http://[::1]:80/", true},
        {"http://example.com/", false},
        {"http://127.0.0.1.evil.com/", false},
        {"http://localhost.evil.com/", false},
        {"ftp://127.0.0.1/", false},
        {"not a url", false},
        {"HTTPS://EXAMPLE.COM/", true},
    };
    for (const auto& c : cases) {
        // CheckUrlPolicy returns a value when it objects to the URL, so an empty result means that
        // the URL is allowed.
        EXPECT_EQ(!CheckUrlPolicy(c.url).has_value(), c.allowed) << c.url;
    }
}

}  // namespace
