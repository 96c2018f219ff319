// Every kid-specific route refuses a kid of another parent (and a missing or unknown id), and
// changes nothing for it.
#include <gtest/gtest.h>

#include "protocol/routes.hpp"
#include "tests/service/routes/route_fixture.hpp"

namespace ab::service::testing {
namespace {

using protocol::ParamBuilder;
namespace p = protocol;

// Sends every listed route a set of bad kid ids as the caller, then reads the tables to see that
// the other parent's kid was left as it was.
TEST_F(RouteTest, KidRoutesRefuseKidsOfOtherParents) {
    int64_t theirs = AddKid("Onların", AddDevice("Tab", "C-THEIRS"), other_);
    // A device that really exists, so ADDDEVICEFORKID has no reason to refuse except the kid.
    AddDevice("Free", "C-FREE");
    db_->Run(
        "INSERT INTO activity_details(kid_id, category, item_key, description, minutes, "
        "happened_at) VALUES(?, 4, 'k', 'd', 1, 1)",
        theirs);
    // Builds the routes anew for each id, with the other parameters filled in, so that "a" is the
    // value under test. A new route that takes a kid belongs in this list.
    auto withKid = [](std::string_view kidText) {
        struct Route {
            std::string_view path;
            ParamBuilder params;
        };
        auto b = [&] { return ParamBuilder().Add("a", kidText); };
        return std::vector<Route>{
            {p::apiKey_GETUSERDEVICESSTR, b()},
            {p::apiKey_REMOVEKIDUSERFROMPARENT, b()},
            {p::apiKey_ADDDEVICEFORKID, b().Add("b", "C-FREE")},
            {p::apiKey_SETKIDUSERHOURLIMITS,
             b().Add("b", 6).Add("c", 19).Add("d", 1).Add("e", 6).Add("f", 19).Add("g", 1)},
            {p::apiKey_GETKIDONLINESTATUS, b()},
            {p::apiKey_GETKIDFAVORITES, b().Add("b", 1)},
            {p::apiKey_GETKIDSKILLGROUPDTL, b().Add("b", 1)},
            {p::apiKey_GETUSERSKILLGROUPLOG, b().Add("b", 1)},
            {p::apiKey_GETKIDACTIONS, b().Add("b", 0).Add("c", 12)},
            {p::apiKey_GETVIDEODISABLESTATUS, b().Add("b", "k")},
            {p::apiKey_SETVIDEODISABLESTATUS, b().Add("b", "k")},
        };
    };
    // In turn: a real kid of the other parent, an id with no row, an empty one, and text that a
    // lenient number parser would read as kid 1.
    for (const std::string& kidText :
         {std::to_string(theirs), std::string("999"), std::string(""), std::string("1 OR 1=1")}) {
        for (const auto& route : withKid(kidText)) {
            auto answer = Call(route.path, route.params);
            EXPECT_NE(Err(answer), "") << route.path << " kid '" << kidText << "'";
            // Nothing but the error travels.
            EXPECT_EQ(answer.size(), 1u) << route.path << answer.dump();
        }
    }
    // Their kid is untouched: still linked, limits, devices and block state unchanged.
    EXPECT_TRUE(db_->QueryInt("SELECT 1 FROM parent_kids WHERE parent_id = ? AND kid_id = ?",
                              other_, theirs));
    // The limits call sends 6 as the first hour, so a 0 here means that it wrote nothing.
    EXPECT_EQ(db_->QueryInt("SELECT hour_start FROM kids WHERE id = ?", theirs), 0);
    // The one row is the link made by AddKid; a second would be C-FREE.
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM kid_devices WHERE kid_id = ?", theirs), 1);
    EXPECT_FALSE(db_->QueryInt("SELECT 1 FROM video_blocks"));
    // The lists of the caller never show them.
    EXPECT_TRUE(Call(p::apiKey_GETCONNECTEDKIDUSERS)["a"].empty());
}

}  // namespace
}  // namespace ab::service::testing
