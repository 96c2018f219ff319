// Connection codes prove that the parent holds the kid's device: made by the game, accepted for
// the code lifetime, limited wrong tries per session, and connecting an existing game user only
// after this session looked up that device's live code.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "protocol/records/connection.hpp"
#include "protocol/records/kids.hpp"
#include "protocol/routes.hpp"
#include "service/routes/connection.hpp"
#include "tests/service/routes/route_fixture.hpp"

namespace ab::service::testing {
namespace {

namespace p = protocol;
using protocol::ParamBuilder;

class CodeTest : public RouteTest {
  public:  // the route table below calls through a reference
    using RouteTest::Call;
    void SetUp() override {
        RouteTest::SetUp();
        cfg_.codeLifetimeSeconds = 900;
        cfg_.codeWrongTries = 5;
        kid_ = AddKid("Ayşe", AddDevice("Tab", "OWN1"), mine_);
    }
    nlohmann::json Lookup(const std::string& code, std::optional<int64_t> parent = {}) {
        return Call(p::apiKey_GETKIDDEVICEUSERS, ParamBuilder().Add("a", code), parent);
    }
    nlohmann::json Connect(int64_t kid, std::optional<int64_t> parent = {}) {
        return Call(p::apiKey_ADDCONNECTION, ParamBuilder().Add("a", kid).Add("b", 2), parent);
    }
    void AgeCode(int64_t device, int64_t seconds) {
        db_->Run("UPDATE devices SET code_issued_at = code_issued_at - ? WHERE id = ?", seconds,
                 device);
    }
    int64_t kid_ = 0;
};

// Each route that takes a code, called with `code`.
struct CodeRoute {
    const char* what;
    std::function<nlohmann::json(CodeTest&, const std::string&)> call;
};

std::vector<CodeRoute> CodeRoutes(int64_t ownKid) {
    return {
        {"device users", [](CodeTest& t, const std::string& c) { return t.Lookup(c); }},
        {"new kid",
         [](CodeTest& t, const std::string& c) {
             return t.Call(
                 p::apiKey_ADDBRANDNEWKIDFORDEVICE,
                 ParamBuilder().Add("a", c).Add("b", 2).Add("c", "Su").Add("e", 2).Add("f", 5).Add(
                     "g", 1));
         }},
        {"add device",
         [ownKid](CodeTest& t, const std::string& c) {
             return t.Call(p::apiKey_ADDDEVICEFORKID, ParamBuilder().Add("a", ownKid).Add("b", c));
         }},
    };
}

TEST_F(CodeTest, EveryCodeRouteTakesALiveCodeAndRefusesAnExpiredOne) {
    AddDevice("Taze", "FRESH1", "", 890);
    int64_t old = AddDevice("Eski", "OLD1", "", 900);
    for (const auto& r : CodeRoutes(kid_)) {
        EXPECT_EQ(Err(r.call(*this, "FRESH1")), "") << r.what;
        EXPECT_EQ(Err(r.call(*this, "OLD1")),
                  "Eşleme kodunun süresi doldu! Lütfen oyunda görünen yeni kodu kullanınız.")
            << r.what;
    }
    // Never issued by the game (rows from before codes had an age): refused the same way.
    db_->Run("UPDATE devices SET code_issued_at = 0 WHERE id = ?", old);
    EXPECT_NE(Err(Lookup("OLD1")), "");
    // Expired codes are real codes, not guesses: they used up none of the wrong tries.
    EXPECT_FALSE(db_->QueryInt("SELECT 1 FROM code_failures"));
}

TEST_F(CodeTest, TooManyUnknownCodesStopTheSessionsCodeRequestsForALifetime) {
    AddDevice("Tab", "RIGHT1");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Err(Lookup("GUESS" + std::to_string(i))), "Eşleme kodu bulunamadı!");
    const std::string stopped =
        "Çok fazla hatalı eşleme kodu denendi. Lütfen bir süre sonra tekrar deneyiniz.";
    // Now even the right code is refused, on every code route.
    for (const auto& r : CodeRoutes(kid_))
        EXPECT_EQ(Err(r.call(*this, "RIGHT1")), stopped) << r.what;
    // Another session (of this parent or another) has its own count.
    int64_t first = session_[mine_];
    EXPECT_EQ(Err(Lookup("RIGHT1", other_)), "");
    SignIn(mine_, "phone-2");
    EXPECT_EQ(Err(Lookup("RIGHT1")), "");
    // Wrong tries older than a lifetime are forgotten.
    session_[mine_] = first;
    EXPECT_EQ(Err(Lookup("RIGHT1")), stopped);
    db_->Run("UPDATE code_failures SET failed_at = failed_at - 900");
    EXPECT_EQ(Err(Lookup("RIGHT1")), "");
    // An empty code is a malformed request, not a guess.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Err(Lookup(i % 2 ? "" : "   ")), "İstek eksik ya da hatalı.");
    EXPECT_EQ(Err(Lookup("RIGHT1")), "");
}

TEST_F(CodeTest, ConnectingNeedsThisSessionsLookupOfTheDevicesLiveCode) {
    int64_t dev = AddDevice("Ortak Tablet", "LIVE1");
    // Another parent already follows this game user; a second parent may too, with the code.
    int64_t followed = AddKid("Ece", dev, other_);
    int64_t free = AddKid("Su", dev, 0);

    const std::string refused = "Bu kullanıcı bulunamadı. Lütfen eşleme kodunu tekrar giriniz.";
    EXPECT_EQ(Err(Connect(followed)), refused);  // an id alone proves nothing
    ASSERT_EQ(Err(Lookup("LIVE1", other_)), "");
    EXPECT_EQ(Err(Connect(free)), refused);  // someone else's lookup grants nothing

    ASSERT_EQ(Err(Lookup("LIVE1")), "");
    int64_t looked = session_[mine_];
    SignIn(mine_, "tablet");
    EXPECT_EQ(Err(Connect(free)), refused);  // nor this parent's other session
    session_[mine_] = looked;

    // The game shows a new code: the lookup of the old one no longer grants.
    db_->Run("UPDATE devices SET code_issued_at = code_issued_at + 1 WHERE id = ?", dev);
    EXPECT_EQ(Err(Connect(free)), refused);
    ASSERT_EQ(Err(Lookup("LIVE1")), "");
    // The code runs out: neither does its lookup.
    AgeCode(dev, 900);
    EXPECT_EQ(Err(Connect(free)), refused);
    AgeCode(dev, -900);

    ASSERT_EQ(Err(Lookup("LIVE1")), "");
    auto done = As<p::ConnectKidResult>(Connect(followed));
    EXPECT_TRUE(done.err.isNone());
    EXPECT_EQ(done.i, followed);
    EXPECT_EQ(Err(Connect(free)), "");
    EXPECT_EQ(As<p::ConnectedKids>(Call(p::apiKey_GETCONNECTEDKIDUSERS)).a.size(), 3u);
}

TEST_F(CodeTest, SameDeviceLookupAnswersOnlyForThisPhonesGameAndOnlyWhileItsCodeLives) {
    int64_t phone = AddDevice("Telefon", "SAME1", "uid-7");
    AddDevice("Eski kurulum", "SAME0", "uid-7", 600);
    auto codeFor = [&](const std::string& uid) {
        auto a = As<p::ParentDeviceCodeData>(
            Call(p::apiKey_GETKIDDEVICECONNECTIONCODE, ParamBuilder().Add("a", uid)));
        EXPECT_TRUE(a.err.isNone());
        return a.b.str();
    };
    // Signed in on another phone: the id of this one gives nothing (the reported attack).
    EXPECT_EQ(codeFor("uid-7"), "");
    SignIn(mine_, "uid-7");
    EXPECT_EQ(codeFor("uid-7"), "SAME1");  // the newest code the game made there
    EXPECT_EQ(codeFor("phone-" + std::to_string(mine_)), "");
    AgeCode(phone, 900);
    EXPECT_EQ(codeFor("uid-7"), "SAME0");
    db_->Run("UPDATE devices SET secret_hash = '' WHERE connection_code = 'SAME0'");
    EXPECT_EQ(codeFor("uid-7"), "");  // never registered by a game
}

TEST_F(CodeTest, TheGameRegistersItsDeviceAndRenewsItsCodeWithItsSecret) {
    auto game = [&](const std::string& uid, const std::string& secret) {
        return Call(routes::kGameRegisterDevice,
                    ParamBuilder().Add("a", uid).Add("b", "Oyun Tableti").Add("c", secret));
    };
    auto first = game("uid-9", "");
    ASSERT_EQ(Err(first), "");
    std::string secret = first.value("secret", "");
    std::string code = first.value("code", "");
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(code.size(), 10u);
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);
    EXPECT_EQ(first.value("expiresIn", 0), 900);
    // The service keeps only a hash of the secret.
    EXPECT_FALSE(db_->QueryInt("SELECT 1 FROM devices WHERE secret_hash = ?", secret));

    EXPECT_EQ(Err(Lookup(code)), "");
    SignIn(mine_, "uid-9");
    EXPECT_EQ(As<p::ParentDeviceCodeData>(
                  Call(p::apiKey_GETKIDDEVICECONNECTIONCODE, ParamBuilder().Add("a", "uid-9")))
                  .b,
              code);

    auto renewed = game("", secret);
    ASSERT_EQ(Err(renewed), "");
    EXPECT_FALSE(renewed.contains("secret"));  // handed out once
    std::string next = renewed.value("code", "");
    EXPECT_NE(next, code);
    EXPECT_EQ(Err(Lookup(code)), "Eşleme kodu bulunamadı!");
    EXPECT_EQ(Err(Lookup(next)), "");
    // The phone's identifier stays when the game does not send it again.
    EXPECT_EQ(db_->QueryText("SELECT device_uid FROM devices WHERE connection_code = ?", next),
              "uid-9");

    EXPECT_EQ(Err(game("uid-9", std::string(64, 'a'))), "Cihaz tanınmadı.");
    EXPECT_NE(Err(game("uid-9", std::string(65, 'a'))), "");
}

}  // namespace
}  // namespace ab::service::testing
