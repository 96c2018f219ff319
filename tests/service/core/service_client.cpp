#include "tests/service/core/service_client.hpp"

#include <httplib.h>

#include <cstdlib>
#include <random>

#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"

namespace ab::service::testing {

std::string Reply::Err() const {
    if (!json || !json->contains("err") || !(*json)["err"].is_string()) return {};
    return (*json)["err"].get<std::string>();
}

void ServiceTest::SetUp() {
    setenv("ANNEBABA_SEED_VIDEOS", "0", 1);  // seeding must never run ffmpeg in tests
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("svc-core-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    cfg_.host = "127.0.0.1";
    cfg_.port = 0;
    database_.emplace(dir_);
    cfg_.dbPath = database_->Target();
    cfg_.mediaDir = (dir_ / "media").string();
    cfg_.fastHash = true;
    cfg_.rateLimit = 0;
    cfg_.adminToken = "admin-secret";
    cfg_.codecKey = protocol::CodecKey{{41, 7, 203}};  // not the default: both sides must agree
}

void ServiceTest::TearDown() {
    if (server_) server_->Stop();
    server_.reset();
    database_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void ServiceTest::StartServer() {
    server_ = std::make_unique<Server>(cfg_);
    server_->Start();
}

void ServiceTest::RestartServer() {
    server_->Stop();
    cfg_.publicUrl.clear();
    StartServer();
}

Reply ServiceTest::GetRaw(const std::string& pathAndQuery, const std::optional<std::string>& key) {
    httplib::Client cli("127.0.0.1", server_->Port());
    cli.set_read_timeout(readTimeoutSeconds_, 0);
    httplib::Headers headers;
    if (key) headers.emplace("velKey", *key);
    Reply r;
    auto res = cli.Get(pathAndQuery.c_str(), headers);
    if (!res) return r;
    r.transportOk = true;
    if (res->has_header("STATUS")) r.status = res->get_header_value("STATUS");
    r.body = res->body;
    if (auto text = protocol::Decode(r.body, cfg_.codecKey)) {
        auto j = nlohmann::json::parse(*text, nullptr, false);
        if (!j.is_discarded()) r.json = std::move(j);
    }
    return r;
}

Reply ServiceTest::Get(const std::string& route, const std::string& params,
                       const std::optional<std::string>& key) {
    return GetRaw("/api/" + route + "?ed=" + protocol::Encode(params, cfg_.codecKey), key);
}

int ServiceTest::Admin(const std::string& pathAndQuery, const std::string& token) {
    httplib::Client cli("127.0.0.1", server_->Port());
    httplib::Headers headers{{"X-Admin-Token", token}};
    auto res = cli.Post(pathAndQuery.c_str(), headers, "", "text/plain");
    return res ? res->status : -1;
}

std::string ServiceTest::SignIn(const std::string& email, const std::string& password) {
    protocol::ParamBuilder b;
    b.Add("a", 6).Add("b", email).Add("c", password).Add("e", "dev-1").Add("f", "Pixel");
    b.Add("g", "Android 14").Add("h", 1).Add("i", "1210").Add("n", "dev-1");
    Reply r = Get("yrdqr", b.Str());
    EXPECT_EQ(r.status, "200");
    EXPECT_FALSE(r.HasErr()) << r.Err();
    if (!r.json || !r.json->contains("velKey")) return {};
    return (*r.json)["velKey"].get<std::string>();
}

std::string ServiceTest::SignUp(const std::string& email, const std::string& password,
                                const std::string& name, const std::string& surname) {
    protocol::ParamBuilder b;
    b.Add("a", 6).Add("b", email).Add("c", password).Add("e", "dev-1").Add("f", "Pixel");
    b.Add("g", "Android 14").Add("h", 1).Add("i", "1210").Add("j", email).Add("k", name);
    b.Add("l", surname).Add("n", "dev-1");
    Reply r = Get("yrdqr", b.Str());
    EXPECT_EQ(r.status, "200");
    EXPECT_FALSE(r.HasErr()) << r.Err();
    if (!r.json || !r.json->contains("velKey")) return {};
    return (*r.json)["velKey"].get<std::string>();
}

}  // namespace ab::service::testing
