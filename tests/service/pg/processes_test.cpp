// Two service processes on one PostgreSQL database, as behind a load balancer: what one
// process does, the other knows.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <random>

#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"
#include "service/seed.hpp"
#include "tests/service/core/raw_client.hpp"
#include "tests/service/core/test_database.hpp"
#include "tests/support/reference_service.hpp"

namespace ab::service::testing {
namespace {

using namespace std::chrono_literals;

int PortOf(const std::string& url) {
    size_t colon = url.rfind(':');
    return std::stoi(url.substr(colon + 1));
}

// The protocol against one process: STATUS and the descrambled answer.
struct Answer {
    std::string status;
    nlohmann::json json;
};

Answer Call(int port, const std::string& route, const std::string& params,
            const std::string& key = "") {
    httplib::Client cli("127.0.0.1", port);
    httplib::Headers headers;
    if (!key.empty()) headers.emplace("velKey", key);
    auto res = cli.Get(("/api/" + route + "?ed=" + protocol::Encode(params)).c_str(), headers);
    Answer a;
    if (!res) return a;
    a.status = res->get_header_value("STATUS");
    if (auto text = protocol::Decode(res->body)) {
        a.json = nlohmann::json::parse(*text, nullptr, false);
    }
    return a;
}

std::string SignIn(const std::string& password) {
    return protocol::ParamBuilder()
        .Add("a", 6)
        .Add("b", kDemoEmail)
        .Add("c", password)
        .Add("e", "d")
        .Add("i", "1210")
        .Str();
}

TEST(TwoProcesses, ShareSessionsEventsAndTheAccountLimit) {
    TestDatabase database({}, true);
    std::vector<std::string> args = {"--db",
                                     database.Target(),
                                     "--admin-token",
                                     "t0k",
                                     "--rate-limit",
                                     "0",
                                     "--threads",
                                     "4",
                                     "--account-failures",
                                     "4"};
    e2e::ReferenceService a({}, args);
    ASSERT_FALSE(a.url().empty()) << "the first process did not start";
    e2e::ReferenceService b({}, args);  // seeds the same database again: nothing doubles
    ASSERT_FALSE(b.url().empty()) << "the second process did not start";
    int pa = PortOf(a.url().substr(0, a.url().size() - 5)),
        pb = PortOf(b.url().substr(0, b.url().size() - 5));

    // A session made by one process is good on the other.
    Answer in = Call(pa, "yrdqr", SignIn(kDemoPassword));
    ASSERT_EQ(in.status, "200");
    ASSERT_TRUE(in.json.contains("velKey")) << in.json.dump();
    std::string key = in.json["velKey"];
    int64_t parent = in.json["id"];
    EXPECT_EQ(Call(pb, "heartbeat", "", key).status, "200");

    // A stream needs a live session.
    Raw stranger(pb);
    stranger.Send("GET /events HTTP/1.1\r\nHost: x\r\nvelKey: 00\r\n\r\n");
    EXPECT_TRUE(stranger.ReadUntil("HTTP/1.1 403", 5s)) << stranger.got;

    // A stream held by one process gets what the other one publishes.
    Raw stream(pb);
    stream.Send("GET /events HTTP/1.1\r\nHost: x\r\nvelKey: " + key + "\r\n\r\n");
    ASSERT_TRUE(stream.ReadUntil(": open\n\n", 5s)) << stream.got;
    httplib::Client adminA("127.0.0.1", pa);
    auto made = adminA.Post(
        ("/admin/notify?parent=" + std::to_string(parent) + "&text=Merhaba%20%C3%A7ocuk").c_str(),
        httplib::Headers{{"X-Admin-Token", "t0k"}}, "", "text/plain");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 200) << made->body;
    EXPECT_TRUE(stream.ReadUntil("\"text\":\"Merhaba çocuk\"", 5s)) << stream.got;
    EXPECT_NE(stream.got.find("event: notification\n"), std::string::npos);
    // ... and the notification is stored once, where both read.
    auto db = database.Open();
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM notifications WHERE parent_id = ? AND text = ?",
                           parent, "Merhaba çocuk"),
              1);

    // Logging out on one ends the session on both, and its stream on the other.
    EXPECT_EQ(Call(pa, "zjiet", "", key).status, "200");
    EXPECT_EQ(Call(pb, "heartbeat", "", key).status, "403");
    EXPECT_TRUE(stream.ClosedWithin(5s));

    // Failed sign-ins of one account count across both processes: after four, even the right
    // password waits (busy), on either of them.
    for (int i = 0; i < 4; ++i) {
        Answer wrong = Call(i % 2 ? pa : pb, "yrdqr", SignIn("yanlis-sifre"));
        EXPECT_EQ(wrong.status, "200") << i;
        EXPECT_TRUE(wrong.json.contains("err")) << i;
    }
    EXPECT_EQ(Call(pa, "yrdqr", SignIn(kDemoPassword)).status, "420");
    EXPECT_EQ(Call(pb, "yrdqr", SignIn(kDemoPassword)).status, "420");
}

}  // namespace
}  // namespace ab::service::testing
