// The push channel of the reference service, spoken over HTTP as the app's push client does:
// a recipient registers, holds its stream with its secret, and gets the pushes of the
// notifications stored for the parent that uploaded its id, and after a reconnect the ones it
// missed.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "protocol/params.hpp"
#include "protocol/push_channel.hpp"
#include "protocol/routes.hpp"
#include "service/db.hpp"
#include "tests/service/core/service_client.hpp"

namespace ab::service::testing {
namespace {

using namespace std::chrono_literals;
namespace wire = protocol::push_channel;

// What registration answers. Both are hex strings, and both stay empty when the registration
// request got no answer.
struct Recipient {
    std::string id, secret;
};

// One open stream, read on a thread of its own until the test drops it.
class StreamReader {
  public:
    // The thread starts in the constructor's body, when the mutex and the other members already
    // exist. It takes the recipient and the event id by value, as the caller's objects may be gone
    // before it ends. An empty lastEventId sends no header, which asks for a stream without a
    // replay point.
    StreamReader(int port, const Recipient& r, const std::string& lastEventId = "") {
        thread_ = std::thread([this, port, r, lastEventId] {
            httplib::Client cli("127.0.0.1", port);
            // Far longer than the 100 ms heartbeat, so only a stream that has really fallen silent
            // runs into it.
            cli.set_read_timeout(10, 0);
            httplib::Headers h{{std::string(wire::kRecipientHeader), r.id},
                               {"Authorization", "Bearer " + r.secret}};
            if (!lastEventId.empty()) h.emplace("Last-Event-ID", lastEventId);
            auto res = cli.Get(
                "/push/stream", h,
                [this](const httplib::Response& resp) {
                    std::lock_guard lk(m_);
                    // Recorded as soon as the headers arrive, because Get itself does not return
                    // while the stream stays open. Returning false for a status other than 200
                    // ends the request before its body is read.
                    status_ = resp.status;
                    cv_.notify_all();
                    return resp.status == 200;
                },
                [this](const char* data, size_t n) {
                    std::lock_guard lk(m_);
                    got_.append(data, n);
                    cv_.notify_all();
                    // The stop flag is looked at only when data arrives, so ending a quiet stream
                    // depends on the server's heartbeat.
                    return !stop_.load();
                });
            std::lock_guard lk(m_);
            // Get has returned. The status is filled in if the header callback did not set it, and
            // done_ wakes Status() even when no connection was made, so that it returns 0 at once
            // instead of waiting out its ten seconds.
            if (res && !status_) status_ = res->status;
            done_ = true;
            cv_.notify_all();
        });
    }
    ~StreamReader() {
        stop_ = true;  // the next heartbeat ends the read
        // The thread uses the members of this object, so it must have ended before they are
        // destroyed.
        thread_.join();
    }
    int Status() {
        std::unique_lock lk(m_);
        cv_.wait_for(lk, 10s, [&] { return status_ != 0 || done_; });
        return status_;
    }
    // Waits until `text` has arrived after `from`; what has arrived.
    bool WaitFor(const std::string& text, size_t from = 0) {
        // A position in from leaves out text that arrived earlier, so a repeated line such as a
        // heartbeat can be awaited anew. Gives false after ten seconds.
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, 10s, [&] { return got_.find(text, from) != std::string::npos; });
    }
    // Returns a copy made under the lock, since the reader thread may append at any time.
    std::string Got() {
        std::lock_guard lk(m_);
        return got_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::string got_;
    int status_ = 0;
    bool done_ = false;
    // Atomic because the destructor sets it without holding the mutex.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class PushChannelService : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Set before StartServer so that the server starts with it. The short interval keeps
        // ~StreamReader quick and lets a test wait for a heartbeat.
        cfg_.eventHeartbeatMs = 100;
        StartServer();
    }
    // Hands back the raw result, so that a test can look at refusals as well as at success.
    httplib::Result Register(const std::string& form) {
        httplib::Client cli("127.0.0.1", server_->Port());
        return cli.Post("/push/recipients", form, "application/x-www-form-urlencoded");
    }
    Recipient NewRecipient() {
        auto res = Register("app_id=annebaba-test");
        EXPECT_TRUE(res && res->status == 201);
        if (!res) return {};
        auto j = nlohmann::json::parse(res->body, nullptr, false);
        return {j.value("id", ""), j.value("secret", "")};
    }
    // The parent's upload of a push recipient id; the answer's error text.
    std::string Upload(const std::string& key, const std::string& token) {
        protocol::ParamBuilder b;
        b.Add("a", "phone-1").Add("b", 1).Add("c", "Pixel").Add("d", token);
        return Get(std::string(protocol::apiKey_SETPARENTDEVICENTFTOKEN), b.Str(), key).Err();
    }
    // Reads the id from the service's database; an unknown address gives 0.
    int64_t ParentId(const std::string& email) {
        return Db::Open(cfg_.dbPath)
            ->QueryInt("SELECT id FROM parents WHERE email = ?", email)
            .value_or(0);
    }
    // The rest goes into the address as it is, so callers percent-encode it themselves.
    int Notify(int64_t parent, const std::string& rest) {
        return Admin("/admin/notify?parent=" + std::to_string(parent) + "&" + rest);
    }
};

TEST_F(PushChannelService, RecipientsAndTheirStreamsAreRefusedWithoutTheRightSecret) {
    for (const char* form : {"", "app_id=", "app_id=a%0Ab"}) {
        auto res = Register(form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << form;
    }
    Recipient r = NewRecipient();
    // Two hex digits for each byte.
    EXPECT_EQ(r.id.size(), 2 * wire::kRecipientIdBytes);
    EXPECT_EQ(r.secret.size(), 2 * wire::kSecretBytes);
    Recipient other = NewRecipient();
    EXPECT_NE(other.id, r.id);

    // In each row either the secret or the id is wrong. The shortened secret shows that a matching
    // beginning is not enough.
    struct Case {
        const char* what;
        Recipient given;
    } cases[] = {{"no secret", {r.id, ""}},
                 {"another recipient's secret", {r.id, other.secret}},
                 {"the secret cut short", {r.id, r.secret.substr(0, 63)}},
                 {"an unknown recipient", {std::string(32, 'a'), r.secret}}};
    for (const Case& c : cases) {
        StreamReader s(server_->Port(), c.given);
        EXPECT_EQ(s.Status(), 401) << c.what;
    }
    StreamReader s(server_->Port(), r);
    EXPECT_EQ(s.Status(), 200);
    // In an event stream a line that starts with a colon is a comment, which clients skip; here it
    // shows that the stream is live.
    EXPECT_TRUE(s.WaitFor(": open"));
}

TEST_F(PushChannelService, NotificationsReachTheRecipientsOfTheirParentAndResumeAfterTheLastOne) {
    std::string keyA = SignUp("ayse@example.test", "Parola123");
    std::string keyB = SignUp("burak@example.test", "Parola123");
    ASSERT_FALSE(keyA.empty());
    ASSERT_FALSE(keyB.empty());
    const int64_t a = ParentId("ayse@example.test");
    Recipient ra = NewRecipient(), rb = NewRecipient();
    EXPECT_EQ(Upload(keyA, ra.id), "");
    // An id carries one parent's pushes: the other account cannot take it over.
    EXPECT_EQ(Upload(keyB, ra.id), "Bu cihazın bildirimleri başka bir hesaba bağlı.");
    EXPECT_EQ(Upload(keyB, rb.id), "");

    // Held by pointer so that the stream can be dropped in the middle of the test, while sb stays
    // open to the end.
    auto sa = std::make_unique<StreamReader>(server_->Port(), ra);
    StreamReader sb(server_->Port(), rb);
    ASSERT_EQ(sa->Status(), 200);
    ASSERT_EQ(sb.Status(), 200);
    // Both streams must be open before the notification is made, so that the push is seen arriving
    // live.
    ASSERT_TRUE(sa->WaitFor(": open"));
    ASSERT_TRUE(sb.WaitFor(": open"));

    ASSERT_EQ(Notify(a, "kind=3&text=Ekran%20g%C3%B6r%C3%BCnt%C3%BCs%C3%BC&arg=screenshots/x.png"),
              200);
    ASSERT_TRUE(sa->WaitFor("event: push\n")) << sa->Got();
    // An event can arrive in pieces, and a blank line ends it. The search starts at the event
    // itself, so the blank line after an earlier comment does not count.
    ASSERT_TRUE(sa->WaitFor("\n\n", sa->Got().find("event: push")));
    std::string got = sa->Got();
    size_t data = got.find("data: ", got.find("event: push"));
    ASSERT_NE(data, std::string::npos);
    // The payload begins 6 characters after the find, the length of "data: ", and runs to the end
    // of the line. With data at 10 and the newline at 18, it is the 2 characters from 16.
    auto payload = nlohmann::json::parse(got.substr(data + 6, got.find('\n', data) - data - 6),
                                         nullptr, false);
    ASSERT_TRUE(payload.is_object()) << got;
    EXPECT_EQ(payload["title"], "Yeni ekran görüntüsü");
    EXPECT_EQ(payload["body"], "Ekran görüntüsü");
    // The custom field is a string that itself holds JSON, hence the second parse. Comparing
    // parsed values leaves key order out of it; the notification's kind 3 arrives as type 4.
    auto custom = nlohmann::json::parse(payload["data"]["custom"].get<std::string>());
    EXPECT_EQ(custom, nlohmann::json::parse(R"({"type":4,"data":{"inst":"screenshots/x.png"}})"));
    // The id in the payload is also the event's own id line, so it can serve as the Last-Event-ID
    // of the reconnect below.
    const std::string firstId = payload["id"].get<std::string>();
    EXPECT_NE(got.find("id: " + firstId + "\n"), std::string::npos);
    // Heartbeats only on the other parent's stream.
    size_t mark = sb.Got().size();
    ASSERT_TRUE(sb.WaitFor(": keep-alive", mark));
    EXPECT_EQ(sb.Got().find("event: push"), std::string::npos);
    EXPECT_EQ(Db::Open(cfg_.dbPath)
                  ->QueryInt("SELECT COUNT(*) FROM notifications WHERE parent_id = ?", a)
                  .value_or(-1),
              1);

    // Two arrive while the stream is away; coming back after the first, it gets those two.
    sa.reset();
    ASSERT_EQ(Notify(a, "text=ikinci"), 200);
    ASSERT_EQ(Notify(a, "kind=0&text=%C3%BC%C3%A7%C3%BCnc%C3%BC"), 200);
    StreamReader back(server_->Port(), ra, firstId);
    // The newest text is awaited first. As the events come in order, the earlier one must then be
    // in the copy taken next.
    ASSERT_TRUE(back.WaitFor("\"body\":\"üçüncü\"")) << back.Got();
    got = back.Got();
    // The push named in Last-Event-ID is not sent again; the replay starts after it.
    EXPECT_EQ(got.find("Ekran görüntüsü"), std::string::npos);
    size_t second = got.find("\"body\":\"ikinci\"");
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(second, got.find("\"body\":\"üçüncü\""));
    EXPECT_NE(got.find("\"title\":\"Yeni sürüm\""), std::string::npos);
}

TEST_F(PushChannelService, TheAdminNotifyRouteChecksItsQuery) {
    ASSERT_FALSE(SignUp("ayse@example.test", "Parola123").empty());
    const int64_t a = ParentId("ayse@example.test");
    // With a parent id of 0 every query below would be refused for its parent, and the rows would
    // prove nothing about the other fields.
    ASSERT_GT(a, 0);
    const std::string p = "/admin/notify?parent=" + std::to_string(a);
    // The first two rows are accepted. Most others spoil one field: 12abc must not be read as 12,
    // and a well-formed id without a parent gives 404 rather than 400.
    struct Case {
        std::string query;
        int status;
    } cases[] = {
        {p + "&text=merhaba", 200},
        {p + "&kind=1&text=merhaba", 200},
        {p + "&text=", 400},
        {p + "&kind=2&text=merhaba", 400},
        {p + "&kind=x&text=merhaba", 400},
        {p + "&kind=3&text=merhaba", 400},  // a screenshot needs its picture
        {p + "&text=" + std::string(1001, 'x'), 400},
        {"/admin/notify?parent=0&text=merhaba", 400},
        {"/admin/notify?parent=12abc&text=merhaba", 400},
        {"/admin/notify?parent=999999&text=merhaba", 404},
    };
    for (const Case& c : cases) EXPECT_EQ(Admin(c.query), c.status) << c.query;
    // The query is one that was accepted above, so the 403 is due to the token.
    EXPECT_EQ(Admin(p + "&text=merhaba", "wrong-token"), 403);
    // Two rows for the two accepted queries: the refused ones, including the one with the wrong
    // token, stored nothing.
    EXPECT_EQ(Db::Open(cfg_.dbPath)
                  ->QueryInt("SELECT COUNT(*) FROM notifications WHERE parent_id = ?", a)
                  .value_or(-1),
              2);
}

}  // namespace
}  // namespace ab::service::testing
