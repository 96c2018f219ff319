// The domain routes through the real server: scrambled requests, the STATUS header, the
// session's parent, and values with "&", "=", "%", quotes and SQL that arrive exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "protocol/params.hpp"
#include "protocol/records/accounts.hpp"
#include "protocol/records/client_info.hpp"
#include "protocol/records/connection.hpp"
#include "protocol/records/kids.hpp"
#include "protocol/routes.hpp"
#include "service/db.hpp"
#include "service/routes/connection.hpp"
#include "tests/service/core/service_client.hpp"

namespace ab::service::testing {
namespace {

using protocol::ParamBuilder;
namespace p = protocol;

// Decodes a reply's JSON into the record type the caller names. The checks are EXPECTs, so a bad
// reply is reported with its body and the test goes on with whatever rec holds, a
// value-initialised record if nothing was decoded. Testing r.json first keeps an absent value from
// being dereferenced. A refusal inside the record is not looked at here; callers check err
// themselves.
template <class R>
R Read(const Reply& r) {
    EXPECT_EQ(r.status, "200");
    R rec{};
    EXPECT_TRUE(r.json && p::FromJsonValue(*r.json, rec)) << r.body;
    return rec;
}

class WireTest : public ServiceTest {
  protected:
    // The variable is set before the base set-up runs, so whatever that starts already sees it.
    // The last argument makes it replace a value inherited from the caller's environment.
    void SetUp() override {
        ::setenv("ANNEBABA_SEED_VIDEOS", "0", 1);
        ServiceTest::SetUp();
    }
};

TEST_F(WireTest, EveryCalledRouteIsServed) {
    StartServer();
    // EXPECT rather than ASSERT lets one run list by name each route that lacks a handler. Entries
    // without a caller are passed over.
    for (const auto& r : p::kRouteTable) {
        if (!r.hasCaller) continue;
        EXPECT_NE(server_->Registry().Find(r.path), nullptr) << r.name;
    }
}

TEST_F(WireTest, AwkwardValuesRoundTripAndOtherParentsAreRefused) {
    StartServer();
    std::string mine = SignUp("anne@example.com", "ilk-Şifre");
    std::string theirs = SignUp("baska@example.com", "baska-sifre");
    ASSERT_FALSE(mine.empty());
    ASSERT_FALSE(theirs.empty());
    {
        // Plants a device with a known pairing code straight in the service's database file, since
        // no game registers one in this test. The block ends the use of this second handle before
        // the first request goes out.
        auto db = Db::Open(cfg_.dbPath);
        db->Run(
            "INSERT INTO devices(description, connection_code, created_at, code_issued_at) "
            "VALUES('Tab', 'WIRE-1', 0, ?)",
            static_cast<int64_t>(std::time(nullptr)));
    }
    // A known code whose device has no kids yet must give an empty list without an error.
    auto users = Read<p::DeviceUserData>(Get(std::string(p::apiKey_GETKIDDEVICEUSERS),
                                             ParamBuilder().Add("a", "WIRE-1").Str(), mine));
    EXPECT_TRUE(users.err.isNone());
    EXPECT_TRUE(users.b.empty());

    // Each awkward part catches a different mistake: "&" and "=" would split the parameters, "%25"
    // would arrive as "%" if decoded once too often, and "'x');" would end an SQL literal if the
    // name were pasted into a statement.
    const std::string name = "Ayşe & Can = %25 \"tırnak\" 'x'); DROP TABLE kids;--";
    auto made = Read<p::ConnectKidResult>(Get(std::string(p::apiKey_ADDBRANDNEWKIDFORDEVICE),
                                              ParamBuilder()
                                                  .Add("a", "WIRE-1")
                                                  .Add("b", 2)
                                                  .Add("c", name)
                                                  .Add("e", 2)
                                                  .Add("f", 6)
                                                  .Add("g", 4)
                                                  .Str(),
                                              mine));
    ASSERT_TRUE(made.err.isNone());
    auto kids = Read<p::ConnectedKids>(Get(std::string(p::apiKey_GETCONNECTEDKIDUSERS), "", mine));
    // Stops here on a wrong count, because the next lines index the first element.
    ASSERT_EQ(kids.a.size(), 1u);
    EXPECT_EQ(kids.a[0].N, name);
    EXPECT_EQ(kids.a[0].I, made.i);

    // The other parent asks about a kid that is not theirs. The refusal travels in the body: the
    // status stays 200, the error text is filled and the data field "b" is absent.
    auto refused = Get(std::string(p::apiKey_GETUSERDEVICESSTR),
                       ParamBuilder().Add("a", made.i).Str(), theirs);
    EXPECT_EQ(refused.status, "200");
    EXPECT_FALSE(refused.Err().empty());
    EXPECT_FALSE(refused.json->contains("b"));

    // A phone number linked with an awkward password signs in with exactly that password.
    const std::string password = "a&b=c%d'\"; --";
    auto linked = Read<p::ConnectAccountResult>(
        Get(std::string(p::apiKey_ADDAUTHBYSERVICE),
            ParamBuilder().Add("a", 7).Add("b", "05321234567").Add("c", password).Str(), mine));
    EXPECT_TRUE(linked.err.isNone());
    auto methods =
        Read<p::ConnectedAccountsData>(Get(std::string(p::apiKey_GETUSERAUTHTYPELIST), "", mine));
    // 7 is the type linked just above; 6 was on the account before that call.
    EXPECT_EQ(methods.a, "6,7");
    // Signs in without a session key, so the account has to be found from the number and password
    // alone. Only the password differs between calls.
    auto login = [&](const std::string& pw) {
        ParamBuilder b;
        b.Add("a", 7).Add("b", "05321234567").Add("c", pw).Add("e", "d").Add("f", "m");
        b.Add("g", "o").Add("h", 1).Add("i", "1210").Add("n", "d");
        return Get(std::string(p::apiKey_LOGIN), b.Str());
    };
    auto info = Read<p::ClientInfo>(login(password));
    EXPECT_FALSE(info.velKey.empty());
    // The kid added above shows up, so the phone sign-in reached the same parent's account and not
    // a new one.
    EXPECT_TRUE(info.hasKid);
    EXPECT_EQ(info.feed, 0);
    // This is the real password cut off before its quote, so a value shortened on the way would
    // not pass as a match.
    EXPECT_FALSE(login("a&b=c%d").Err().empty());
}

TEST_F(WireTest, DiagnosticsArriveAsPlainText) {
    StartServer();
    std::string key = SignUp("destek@example.com", "destek-sifre");
    auto r = Get(std::string(p::apiKey_GETDEBUGINFO), "", key);
    EXPECT_EQ(r.status, "200");
    // The body is plain text rather than a JSON record, so it is decoded directly instead of
    // through Read.
    auto text = p::Decode(r.body, cfg_.codecKey);
    ASSERT_TRUE(text);
    // rfind with position 0 matches only at the very start, so the text has to begin with this
    // line.
    EXPECT_EQ(text->rfind("annebaba-service\n", 0), 0u) << *text;
    EXPECT_NE(text->find("Bağlı çocuk: 0"), std::string::npos) << *text;
    EXPECT_EQ(text->find(key), std::string::npos);  // never the session key
}

TEST_F(WireTest, TheGamesCodeConnectsOverTheWireAndOnlyTheSessionsOwnPhoneFindsIt) {
    StartServer();
    std::string parent = SignUp("anne@example.com", "Sifre-123");  // signs in on "dev-1"
    const std::string game(routes::kGameRegisterDevice);
    // The game calls without a parent session.
    auto reg = Get(game, ParamBuilder().Add("a", "dev-1").Add("b", "Tablet").Add("c", "").Str());
    ASSERT_EQ(reg.status, "200");
    ASSERT_TRUE(reg.json);
    // A missing code becomes an empty string, which the length check below then stops on.
    std::string code = reg.json->value("code", "");
    ASSERT_EQ(code.size(), 10u);

    // The parent's own device yields the code the game was given, while "dev-2", where this parent
    // never signed in, yields an empty one.
    auto same = Read<p::ParentDeviceCodeData>(Get(std::string(p::apiKey_GETKIDDEVICECONNECTIONCODE),
                                                  ParamBuilder().Add("a", "dev-1").Str(), parent));
    EXPECT_EQ(same.b, code);
    auto elsewhere =
        Read<p::ParentDeviceCodeData>(Get(std::string(p::apiKey_GETKIDDEVICECONNECTIONCODE),
                                          ParamBuilder().Add("a", "dev-2").Str(), parent));
    EXPECT_EQ(elsewhere.b, "");

    auto users = Read<p::DeviceUserData>(
        Get(std::string(p::apiKey_GETKIDDEVICEUSERS), ParamBuilder().Add("a", code).Str(), parent));
    EXPECT_TRUE(users.err.isNone());
    EXPECT_TRUE(users.b.empty());
    // Ten characters, the same length as a real code, so the refusal is about the code being
    // unknown and not about its length.
    auto guessed = Get(std::string(p::apiKey_GETKIDDEVICEUSERS),
                       ParamBuilder().Add("a", "AAAAAAAAAA").Str(), parent);
    EXPECT_EQ(guessed.status, "200");
    EXPECT_EQ(guessed.Err(), "Eşleme kodu bulunamadı!");
}

}  // namespace
}  // namespace ab::service::testing
