// Account methods, the kid list and its per-kid routes, and the connection wizard.
#include <gtest/gtest.h>

#include "protocol/records/accounts.hpp"
#include "protocol/records/connection.hpp"
#include "protocol/records/kids.hpp"
#include "protocol/routes.hpp"
#include "service/auth.hpp"
#include "tests/service/routes/route_fixture.hpp"

namespace ab::service::testing {
namespace {

using protocol::ParamBuilder;
namespace p = protocol;

// The sign-in rows are inserted straight into the table, so the first call tests the list route
// alone: it must answer "3" from the caller's row and leave out the 5 that belongs to the other
// parent. The linking calls then build on each other, and the refused cases further down rely on
// kinds 6 and 7 having been linked before them.
TEST_F(RouteTest, LinkedMethodsListAndLinking) {
    db_->Run(
        "INSERT INTO sign_in_methods(parent_id, kind, identifier, created_at) VALUES(?, 3, "
        "'fb-1', 0)",
        mine_);
    db_->Run(
        "INSERT INTO sign_in_methods(parent_id, kind, identifier, created_at) VALUES(?, 5, "
        "'tw-9', 0)",
        other_);
    auto list = As<p::ConnectedAccountsData>(Call(p::apiKey_GETUSERAUTHTYPELIST));
    EXPECT_TRUE(list.err.isNone());
    EXPECT_EQ(list.a, "3");

    // "&", "=" and "%" would break the parameter string if they were not escaped, and the quotes
    // would break an SQL statement put together from text. Verifying the stored hash against this
    // exact text proves that it survived both.
    const std::string password = "p&a=s%s'\"; DROP TABLE parents;--";
    auto linked = Call(p::apiKey_ADDAUTHBYSERVICE,
                       ParamBuilder().Add("a", 6).Add("b", "Ada@Example.com").Add("c", password));
    EXPECT_EQ(Err(linked), "") << linked.dump();
    auto hash = db_->QueryText(
        "SELECT password_hash FROM sign_in_methods WHERE parent_id = ? AND kind = 6", mine_);
    ASSERT_TRUE(hash);
    EXPECT_TRUE(VerifyPassword(password, *hash));
    // If the value were split at its first "&", only "p" would reach the handler and be hashed, so
    // "p" must not verify.
    EXPECT_FALSE(VerifyPassword("p", *hash));
    EXPECT_EQ(As<p::ConnectedAccountsData>(Call(p::apiKey_GETUSERAUTHTYPELIST)).a, "3,6");

    // Provider links take no password; refusals carry a message and change nothing.
    EXPECT_EQ(Err(Call(p::apiKey_ADDAUTHBYSERVICE,
                       ParamBuilder().Add("a", 7).Add("b", "05551112233").Add("c", "x1"))),
              "");
    struct Case {
        int kind;
        const char* id;
        const char* pw;
    } refused[] = {
        {6, "ada@example.com", "other"},  // already this parent's (case folded)
        {5, "tw-9", ""},                  // another parent's Twitter account
        {6, "second@example.com", ""},    // password kind without password
        {6, "not-an-email", "x"},
        {7, "12ab", "x"},
        {9, "x", "y"},  // unknown kind
        {3, "", ""},    // no identifier
    };
    for (const auto& c : refused) {
        auto answer = Call(p::apiKey_ADDAUTHBYSERVICE,
                           ParamBuilder().Add("a", c.kind).Add("b", c.id).Add("c", c.pw));
        // The message carries kind and identifier because the loop goes on after a failure, and
        // the row could not be told otherwise.
        EXPECT_NE(Err(answer), "") << c.kind << " " << c.id;
    }
    const std::string huge(300, 'x');  // longer than any real identifier
    EXPECT_NE(Err(Call(p::apiKey_ADDAUTHBYSERVICE, ParamBuilder().Add("a", 5).Add("b", huge))), "");
    // Kinds 3, 6 and 7 are the accepted ones. A refused call that still wrote a row would show
    // here, for instance as a 5 from "tw-9" or from the overlong identifier.
    EXPECT_EQ(As<p::ConnectedAccountsData>(Call(p::apiKey_GETUSERAUTHTYPELIST)).a, "3,6,7");
}

TEST_F(RouteTest, KidListSendsThePackedFieldsOnly) {
    int64_t tab = AddDevice("Galaxy Tab", "C-TAB");
    int64_t kid = AddKid("Ayşe Nur Yılmaz", tab, mine_);
    // The fixture stamps the first device link with its small running kid counter, so 99 makes the
    // phone the later link as long as that counter stays below it. The packed device string is
    // expected in that order, tab first.
    int64_t phone = AddDevice("Redmi Note", "C-PH");
    db_->Run("INSERT INTO kid_devices(kid_id, device_id, added_at) VALUES(?, ?, 99)", kid, phone);
    // The avatar differs from the fixture's 2, so a 3 in the packed string must come from this
    // row. The weekend columns are left alone, which is why the string ends in the defaults 0, 24
    // and 24.
    db_->Run(
        "UPDATE kids SET avatar = 3, hour_start = 6, hour_end = 21, hour_limit = 2 WHERE id = ?",
        kid);
    // The rows go in out of order on purpose: (3, 2), (1, 1), (3, 1). The answer has to sort them
    // by category and then by position, giving Balonlar, Masal Bir, Masal İki.
    db_->Run(
        "INSERT INTO kid_favorites VALUES(?, 3, 2, 'k2', 'Masal İki'), (?, 1, 1, 'g1', "
        "'Balonlar'), (?, 3, 1, 'k1', 'Masal Bir')",
        kid, kid, kid);
    db_->Run("INSERT INTO skill_details VALUES(?, 1, '%12', 30, 80, 'x'), (?, 4, '%55', 1, 2, 'y')",
             kid, kid);
    // 90 minutes over two days: 45 a day; category shares 1: 2/3, 4: 1/3.
    db_->Run("INSERT INTO play_times VALUES(?, 100, 1, 30), (?, 101, 1, 30), (?, 101, 4, 30)", kid,
             kid, kid);
    // A kid of the other parent, on a device of its own; the size check of 1 below fails if the
    // list is not limited to the caller.
    AddKid("Başkasının Çocuğu", AddDevice("Other", "C-O"), other_);

    auto answer = Call(p::apiKey_GETCONNECTEDKIDUSERS);
    ASSERT_TRUE(answer["a"].is_array());
    ASSERT_EQ(answer["a"].size(), 1u);
    // The raw JSON is checked before decoding, because the decoded record has these members
    // whether or not they were sent.
    const auto& raw = answer["a"][0];
    for (const char* derived : {"AVATAR", "HOURSTART", "DEVICES", "RANKS", "PLAYTIMEAVG"})
        EXPECT_FALSE(raw.contains(derived)) << derived;

    auto kids = As<p::ConnectedKids>(answer);
    ASSERT_EQ(kids.a.size(), 1u);
    auto& k = kids.a[0];
    EXPECT_EQ(k.I, kid);
    EXPECT_EQ(k.N, "Ayşe Nur Yılmaz");
    EXPECT_EQ(k.H, "3|6|21|2|0|24|24");
    EXPECT_EQ(k.D, "Galaxy Tab|Redmi Note");
    EXPECT_EQ(k.F, "Balonlar|Masal Bir|Masal İki");
    // Five slots, one for each skill category, with empty text where no row exists: categories 1
    // and 4 are filled, so 2, 3 and 5 leave "|" next to "|" or at the end.
    EXPECT_EQ(k.S, "%12|||%55|");
    // The average comes first, then six category shares. Shares are cut, not rounded: 60 of 90
    // minutes is 66.6 and gives 66, 30 of 90 is 33.3 and gives 33, so they need not add up to 100.
    EXPECT_EQ(k.A, "45 dk|66|0|0|33|0|0");
    // PrepareObject fills the derived members from the packed strings, so it has to run before
    // they are read. The 5 ranks show that it keeps the empty slots.
    ASSERT_TRUE(k.PrepareObject());
    EXPECT_EQ(k.AVATAR, 3);
    EXPECT_EQ(k.WEEKENDHOURLIMIT, 24);
    EXPECT_EQ(k.RANKS.size(), 5u);
}

// The steps share one kid and run in order: limits are stored, refused values are checked against
// them, and the removal comes last because the kid leaves the caller's list with it.
TEST_F(RouteTest, DevicesRemovalLimitsAndOnlineStatus) {
    int64_t kid = AddKid("Can", AddDevice("Tab \"A\" | 1", "C1"), mine_);
    auto devices =
        As<p::ConnectedDevices>(Call(p::apiKey_GETUSERDEVICESSTR, ParamBuilder().Add("a", kid)));
    EXPECT_EQ(devices.b, "Tab \"A\" / 1");  // a "|" inside an item cannot split it

    EXPECT_EQ(Err(Call(p::apiKey_SETKIDUSERHOURLIMITS, ParamBuilder()
                                                           .Add("a", kid)
                                                           .Add("b", 7)
                                                           .Add("c", 21)
                                                           .Add("d", 2)
                                                           .Add("e", 0)
                                                           .Add("f", 24)
                                                           .Add("g", 24))),
              "");
    auto list = As<p::ConnectedKids>(Call(p::apiKey_GETCONNECTEDKIDUSERS));
    ASSERT_EQ(list.a.size(), 1u);
    // The leading 2 is the avatar given by the fixture, which this route does not touch; the other
    // six values are "b" to "g" in the order sent.
    EXPECT_EQ(list.a[0].H, "2|7|21|2|0|24|24");
    // Values outside the pickers' tables are refused and keep the stored ones.
    for (auto bad : {std::array<int, 6>{5, 21, 2, 0, 24, 24},
                     {7, 18, 2, 0, 24, 24},
                     {7, 21, 7, 0, 24, 24},
                     {7, 21, 2, 11, 24, 24},
                     {7, 21, 2, 0, 25, 24},
                     {7, 21, 2, 0, 24, 0}}) {
        // Each row of the table spoils exactly one value of the accepted set 7, 21, 2, 0, 24, 24,
        // going from "b" to "g", so a refusal points at the check of that one parameter.
        auto answer = Call(p::apiKey_SETKIDUSERHOURLIMITS, ParamBuilder()
                                                               .Add("a", kid)
                                                               .Add("b", bad[0])
                                                               .Add("c", bad[1])
                                                               .Add("d", bad[2])
                                                               .Add("e", bad[3])
                                                               .Add("f", bad[4])
                                                               .Add("g", bad[5]));
        EXPECT_NE(Err(answer), "");
    }
    // Reading the list again after all refusals also catches a handler that stores the good values
    // before it meets the bad one.
    EXPECT_EQ(As<p::ConnectedKids>(Call(p::apiKey_GETCONNECTEDKIDUSERS)).a[0].H,
              "2|7|21|2|0|24|24");

    db_->Run("UPDATE kids SET online = 1, last_device = 'Tab' WHERE id = ?", kid);
    auto on =
        As<p::KidOnlineStatus>(Call(p::apiKey_GETKIDONLINESTATUS, ParamBuilder().Add("a", kid)));
    EXPECT_EQ(on.b, 1);
    EXPECT_EQ(on.c, "Şu an çevrimiçi|Cihaz: Tab");
    // 1773316800 is 12.03.2026 12:00 UTC and the text is expected to say 15:00, so the route
    // formats times three hours ahead of UTC. last_device was not cleared, so the device part
    // stays while the kid is offline.
    db_->Run("UPDATE kids SET online = 0, last_seen = 1773316800 WHERE id = ?", kid);
    auto off =
        As<p::KidOnlineStatus>(Call(p::apiKey_GETKIDONLINESTATUS, ParamBuilder().Add("a", kid)));
    EXPECT_EQ(off.b, 0);
    EXPECT_EQ(off.c, "Son görülme: 12.03.2026 15:00|Cihaz: Tab");

    EXPECT_EQ(Err(Call(p::apiKey_REMOVEKIDUSERFROMPARENT, ParamBuilder().Add("a", kid))), "");
    // Can was the only kid linked to the caller, so dropping the link leaves an empty list.
    EXPECT_TRUE(As<p::ConnectedKids>(Call(p::apiKey_GETCONNECTEDKIDUSERS)).a.empty());
    // The game user itself stays on its device.
    EXPECT_TRUE(db_->QueryInt("SELECT 1 FROM kids WHERE id = ?", kid));
}

// Follows the wizard from looking up a code, through connecting or creating a kid, to adding
// another device. Later steps use the rows and the lookup of earlier ones, so their order matters.
TEST_F(RouteTest, WizardLooksUpCreatesAndConnects) {
    int64_t dev = AddDevice("Lenovo Tab", "PAIR-1", "uid-42");
    // One device with two game users, one already linked to the caller and one linked to nobody,
    // so both values of ISCONNECTED appear in a single answer.
    int64_t mineAlready = AddKid("Zeynep", dev, mine_);
    int64_t free = AddKid("Ece", dev, 0);
    // A known device without kids must answer an empty list, while the unknown code "NOPE" is an
    // error; the two cases must stay apart.
    AddDevice("Empty", "PAIR-2");

    auto users =
        As<p::DeviceUserData>(Call(p::apiKey_GETKIDDEVICEUSERS, ParamBuilder().Add("a", "PAIR-1")));
    ASSERT_EQ(users.b.size(), 2u);
    EXPECT_EQ(users.b[0].USERID, mineAlready);
    EXPECT_EQ(users.b[0].NAME, "Zeynep");
    EXPECT_FALSE(users.b[0].CODE.empty());
    EXPECT_EQ(users.b[0].ISCONNECTED, 1);
    EXPECT_EQ(users.b[1].USERID, free);
    EXPECT_EQ(users.b[1].ISCONNECTED, 0);
    EXPECT_TRUE(
        As<p::DeviceUserData>(Call(p::apiKey_GETKIDDEVICEUSERS, ParamBuilder().Add("a", "PAIR-2")))
            .b.empty());
    EXPECT_NE(Err(Call(p::apiKey_GETKIDDEVICEUSERS, ParamBuilder().Add("a", "NOPE"))), "");
    // A code typed by hand in lower case and with spaces finds the same device.
    EXPECT_EQ(As<p::DeviceUserData>(
                  Call(p::apiKey_GETKIDDEVICEUSERS, ParamBuilder().Add("a", " pair-1 ")))
                  .b.size(),
              2u);

    // Connecting needs a lookup of the device by this parent first.
    EXPECT_NE(Err(Call(p::apiKey_ADDCONNECTION, ParamBuilder().Add("a", free).Add("b", 1), other_)),
              "");
    // The same call that was just refused for the other parent works here, because the caller
    // looked up PAIR-1 above.
    auto connected = As<p::ConnectKidResult>(
        Call(p::apiKey_ADDCONNECTION, ParamBuilder().Add("a", free).Add("b", 1)));
    EXPECT_TRUE(connected.err.isNone());
    EXPECT_EQ(connected.i, free);
    // Connecting a kid a second time is refused, unlike adding a device twice further down.
    EXPECT_NE(Err(Call(p::apiKey_ADDCONNECTION, ParamBuilder().Add("a", free).Add("b", 1))), "");
    EXPECT_EQ(db_->QueryInt("SELECT relation FROM parent_kids WHERE parent_id = ? AND kid_id = ?",
                            mine_, free),
              1);

    // Holds the separators of the parameter string as well as both kinds of quote; it must come
    // back unchanged in the kid list.
    const std::string name = "Ali & Veli = %100 'x\"; DELETE FROM kids;--";
    // "d" is not sent at all, and the call still has to succeed.
    auto made =
        As<p::ConnectKidResult>(Call(p::apiKey_ADDBRANDNEWKIDFORDEVICE, ParamBuilder()
                                                                            .Add("a", "PAIR-2")
                                                                            .Add("b", 2)
                                                                            .Add("c", name)
                                                                            .Add("e", 1)
                                                                            .Add("f", 7)
                                                                            .Add("g", 3)));
    ASSERT_TRUE(made.err.isNone());
    ASSERT_GT(made.i, 0);
    auto kids = As<p::ConnectedKids>(Call(p::apiKey_GETCONNECTEDKIDUSERS));
    // Zeynep, the newly connected Ece and the new kid, who is expected last.
    ASSERT_EQ(kids.a.size(), 3u);
    EXPECT_EQ(kids.a[2].I, made.i);
    EXPECT_EQ(kids.a[2].N, name);
    // The 3 in front is the avatar sent as "g"; the rest are the limits of a kid for whom none
    // were set, 0 to 24 with 24 hours, on weekdays and at weekends.
    EXPECT_EQ(kids.a[2].H, "3|0|24|24|0|24|24");
    EXPECT_EQ(kids.a[2].D, "Empty");
    // Missing or zero fields are refused.
    for (auto [field, value] : {std::pair{"c", "  "}, {"e", "0"}, {"f", "x"}, {"g", "0"}}) {
        // Builds a complete, acceptable request and swaps in one bad value, so nothing but that
        // field can cause the refusal. The names are compared as string_view, by content and not
        // by pointer.
        ParamBuilder b;
        for (auto [k, v] : {std::pair{"a", "PAIR-2"},
                            {"b", "2"},
                            {"c", "Su"},
                            {"e", "2"},
                            {"f", "5"},
                            {"g", "1"}})
            b.Add(k, std::string_view(k) == field ? value : v);
        EXPECT_NE(Err(Call(p::apiKey_ADDBRANDNEWKIDFORDEVICE, b)), "") << field;
    }

    // Replaces the session that the caller's later calls run in, so they now come from the phone
    // "uid-42", the one Lenovo Tab is registered with. Without it they would still run on the
    // fixture's "phone-" id.
    SignIn(mine_, "uid-42");
    auto same = As<p::ParentDeviceCodeData>(
        Call(p::apiKey_GETKIDDEVICECONNECTIONCODE, ParamBuilder().Add("a", "uid-42")));
    EXPECT_EQ(same.b, "PAIR-1");
    auto none = As<p::ParentDeviceCodeData>(
        Call(p::apiKey_GETKIDDEVICECONNECTIONCODE, ParamBuilder().Add("a", "uid-unknown")));
    // A phone without a game on it is a normal case: no error, just an empty code.
    EXPECT_TRUE(none.err.isNone());
    EXPECT_EQ(none.b, "");

    AddDevice("Yeni Telefon", "PAIR-3");
    EXPECT_EQ(
        Err(Call(p::apiKey_ADDDEVICEFORKID, ParamBuilder().Add("a", free).Add("b", "PAIR-3"))), "");
    // Repeating the call is accepted but must not add a second link; the final device string names
    // Yeni Telefon once.
    EXPECT_EQ(
        Err(Call(p::apiKey_ADDDEVICEFORKID, ParamBuilder().Add("a", free).Add("b", "PAIR-3"))), "");
    EXPECT_NE(Err(Call(p::apiKey_ADDDEVICEFORKID, ParamBuilder().Add("a", free).Add("b", "NOPE"))),
              "");
    EXPECT_NE(Err(Call(p::apiKey_ADDDEVICEFORKID, ParamBuilder().Add("a", free).Add("b", "  "))),
              "");
    EXPECT_EQ(
        As<p::ConnectedDevices>(Call(p::apiKey_GETUSERDEVICESSTR, ParamBuilder().Add("a", free))).b,
        "Lenovo Tab|Yeni Telefon");
}

}  // namespace
}  // namespace ab::service::testing
