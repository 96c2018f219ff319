// Every called route takes the parameter string its screen builds, and the same pairs in any
// order: values are read by name, never by position.
#include <gtest/gtest.h>

#include <set>

#include "protocol/records/kids.hpp"
#include "protocol/records/packed.hpp"
#include "protocol/routes.hpp"
#include "service/providers/standins.hpp"
#include "tests/service/routes/route_fixture.hpp"

namespace ab::service::testing {
namespace {

namespace p = protocol;

std::string Reversed(const std::string& params) {
    auto pairs = p::SplitPacked(params, '&');
    return p::JoinPacked({pairs.rbegin(), pairs.rend()}, '&');
}

// A live token of the provider stand-in, as the app sends it beside a provider's user id.
std::string Token(providers::Provider p, const std::string& userId) {
    return providers::ProviderStandIns::Shared().IssueToken(p, userId);
}

TEST_F(RouteTest, RoutesTakeTheirCallersStringsInAnyOrder) {
    int64_t dev = AddDevice("Tab", "PAIR");
    AddDevice("Boş", "X1");
    AddDevice("Yeni", "NEW1");
    auto id = [](int64_t v) { return std::to_string(v); };
    const std::string k = id(AddKid("Ayşe", dev, mine_));
    const std::string free1 = id(AddKid("Ece", dev, 0)), free2 = id(AddKid("Su", dev, 0));
    const std::string gone1 = id(AddKid("Can", dev, mine_)), gone2 = id(AddKid("Cem", dev, mine_));
    db_->Run("INSERT INTO videos VALUES(4, 's1', 'a.mp4', 30, 90)");

    // Run in this order (the lookup of PAIR lets this parent connect its users). A route that
    // changes something gets a second string for the reversed call, so both can succeed.
    struct Case {
        std::string_view route;
        std::string first, second;
    };
    const Case cases[] = {
        {p::apiKey_GETUSERAUTHTYPELIST, "", ""},
        {p::apiKey_ADDAUTHBYSERVICE, "a=6&b=ada@example.com&c=gizli", "a=7&b=05551112233&c=gizli"},
        {p::apiKey_ADDAUTHBYSERVICE,
         "a=3&b=fb-123&c=&t=" + Token(providers::Provider::Facebook, "fb-123"),
         "a=5&b=tw-9&c=&t=" + Token(providers::Provider::Twitter, "tw-9")},
        {p::apiKey_GETCONNECTEDKIDUSERS, "", ""},
        {p::apiKey_GETUSERDEVICESSTR, "a=" + k, ""},
        {p::apiKey_REMOVEKIDUSERFROMPARENT, "a=" + gone1, "a=" + gone2},
        {p::apiKey_GETKIDDEVICEUSERS, "a=PAIR", ""},
        {p::apiKey_ADDCONNECTION, "a=" + free1 + "&b=2", "a=" + free2 + "&b=0"},
        {p::apiKey_ADDBRANDNEWKIDFORDEVICE, "a=X1&b=2&c=Ali&e=1&f=7&g=3", ""},
        {p::apiKey_GETKIDDEVICECONNECTIONCODE, "a=uid-1", ""},
        {p::apiKey_ADDDEVICEFORKID, "a=" + k + "&b=NEW1", ""},
        {p::apiKey_SETKIDUSERHOURLIMITS, "a=" + k + "&b=7&c=21&d=2&e=0&f=24&g=24", ""},
        {p::apiKey_GETKIDONLINESTATUS, "a=" + k, ""},
        {p::apiKey_GETKIDFAVORITES, "a=" + k + "&b=7", ""},
        {p::apiKey_GETKIDSKILLGROUPDTL, "a=" + k + "&b=1", ""},
        {p::apiKey_GETUSERSKILLGROUPLOG, "a=" + k + "&b=1", ""},
        {p::apiKey_GETKIDACTIONLIST, "a=0&b=6", ""},
        {p::apiKey_GETKIDACTIONS, "a=" + k + "&b=0&c=12", ""},
        {p::apiKey_GETVIDEODISABLESTATUS, "a=" + k + "&b=s1", ""},
        {p::apiKey_SETVIDEODISABLESTATUS, "a=" + k + "&b=s1", ""},
        {p::apiKey_GETYOUTUBELINK, "a=4&b=s1", ""},
        {p::apiKey_SETPARENTDEVICENTFTOKEN, "a=uid-1&b=1&c=Pixel 7&d=rcpt-1", ""},
        {p::apiKey_GETFEEDPARENTLIST, "a=0&b=6", ""},
        {p::apiKey_GETPARENTNEWFEEDCOUNT, "", ""},
        {p::apiKey_ADDCONTACTMESSAGE, "a=Merhaba", ""},
        {p::apiKey_SETPARENTUSERRATED, "a=0", ""},
        {p::apiKey_SETPARENTUSERRATED, "a=1", ""},
        {p::apiKey_GETDEBUGINFO, "", ""},
    };
    std::set<std::string_view> covered;
    for (const auto& c : cases) {
        covered.insert(c.route);
        EXPECT_EQ(Err(CallRaw(c.route, c.first)), "") << c.route << " " << c.first;
        std::string again = Reversed(c.second.empty() ? c.first : c.second);
        EXPECT_EQ(Err(CallRaw(c.route, again)), "") << c.route << " " << again;
    }
    for (const auto& r : p::kRouteTable) {
        bool core = r.path == p::apiKey_LOGIN || r.path == p::apiKey_HEARTBEAT ||
                    r.path == p::apiKey_LOGOUT;
        if (r.hasCaller && !core) {
            EXPECT_TRUE(covered.count(r.path)) << r.name;
        }
    }
    // The reversed strings did what they said.
    EXPECT_EQ(As<p::ConnectedKids>(Call(p::apiKey_GETCONNECTEDKIDUSERS)).a.size(), 5u);
    EXPECT_EQ(
        db_->QueryText("SELECT hour_start || ',' || weekend_hour_limit FROM kids WHERE id = ?",
                       static_cast<int64_t>(std::stoll(k))),
        "7,24");
}

}  // namespace
}  // namespace ab::service::testing
