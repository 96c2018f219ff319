// Dashboard, activities and video, notifications, and the shell's routes.
#include <gtest/gtest.h>

#include "protocol/records/activities.hpp"
#include "protocol/records/dashboard.hpp"
#include "protocol/records/error_checker.hpp"
#include "protocol/records/kids.hpp"
#include "protocol/records/notifications.hpp"
#include "protocol/routes.hpp"
#include "tests/service/routes/route_fixture.hpp"

namespace ab::service::testing {
namespace {

using protocol::ParamBuilder;
namespace p = protocol;

// 2026-03-12 12:00 UTC, 15:00 in Turkey.
constexpr int64_t kNoon = 1773316800;

// Rows are inserted out of order on purpose, so the expected strings also prove that the routes
// sort by the stored position and not by insertion.
TEST_F(RouteTest, FavouritesSkillDetailAndHistory) {
    int64_t kid = AddKid("Ayşe", AddDevice("Tab", "C1"), mine_);
    // The third column is the position: s2 goes in first with 2, s1 second with 1, and the answer
    // starts with s1. The second title contains a colon itself and comes back unescaped, so only
    // the first colon of an entry separates key from title.
    db_->Run(
        "INSERT INTO kid_favorites VALUES(?, 4, 2, 's2', 'Şarkı: İki'), (?, 4, 1, 's1', "
        "'Ninni')",
        kid, kid);
    auto fav = As<p::KidFavorites>(
        Call(p::apiKey_GETKIDFAVORITES, ParamBuilder().Add("a", kid).Add("b", 4)));
    EXPECT_TRUE(fav.err.isNone());
    EXPECT_EQ(fav.c, "s1:Ninni|s2:Şarkı: İki");
    // A category without rows is an ordinary empty answer, not an error; the same holds for the
    // skill detail of category 5 below.
    auto none = As<p::KidFavorites>(
        Call(p::apiKey_GETKIDFAVORITES, ParamBuilder().Add("a", kid).Add("b", 7)));
    EXPECT_TRUE(none.err.isNone());
    EXPECT_EQ(none.c, "");

    db_->Run("INSERT INTO skill_details VALUES(?, 2, '%12', 30, 80, 'Dikkatli')", kid);
    db_->Run("INSERT INTO skill_games VALUES(?, 2, 2, 'Oyun B', 0), (?, 2, 1, 'Oyun A', 3)", kid,
             kid);
    // The raw JSON is kept because the next check is about an absent key, which has to be looked
    // up before the answer becomes a typed record.
    auto detailJson = Call(p::apiKey_GETKIDSKILLGROUPDTL, ParamBuilder().Add("a", kid).Add("b", 2));
    EXPECT_FALSE(detailJson.contains("globalRank"));
    auto detail = As<p::UserSkillDetail>(detailJson);
    EXPECT_EQ(detail.c, "%12|30|80|Dikkatli");
    // A game with value 0 is still listed, and position 1 comes before position 2 although it was
    // inserted last.
    EXPECT_EQ(detail.d, "Oyun A:3|Oyun B:0");
    // The record arrives with packed strings; PrepareObject splits them into fields such as
    // competitiveness, here the third part of "%12|30|80|Dikkatli". It has to run before those
    // fields are read.
    ASSERT_TRUE(detail.PrepareObject());
    EXPECT_EQ(detail.competitiveness, 80);
    ASSERT_EQ(detail.skillGames.size(), 2u);
    auto empty = As<p::UserSkillDetail>(
        Call(p::apiKey_GETKIDSKILLGROUPDTL, ParamBuilder().Add("a", kid).Add("b", 5)));
    EXPECT_EQ(empty.c, "");
    EXPECT_EQ(empty.d, "");

    // Twenty days of history: the last fourteen come back, oldest first, as "dd.MM:value".
    int64_t lastDay = kNoon / 86400;
    // Row i lies i days before 12.03 and holds 100 - i. The fourteen newest are i = 0 to 13, so
    // the oldest one returned is 13 days back, 27.02, with value 87; rows 14 to 19 are left out.
    for (int i = 0; i < 20; ++i)
        db_->Run("INSERT INTO skill_history VALUES(?, 2, ?, ?)", kid, lastDay - i, 100 - i);
    auto graph = As<p::GraphData>(
        Call(p::apiKey_GETUSERSKILLGROUPLOG, ParamBuilder().Add("a", kid).Add("b", 2)));
    ASSERT_TRUE(graph.PrepareObject());
    // Fatal on a wrong size, since front() and back() on an empty vector would be undefined
    // behaviour.
    ASSERT_EQ(graph.graphValues.size(), 14u);
    EXPECT_EQ(graph.graphValues.front().LOGDATE, "27.02");
    EXPECT_FLOAT_EQ(graph.graphValues.front().LOGVAL, 87.f);
    EXPECT_EQ(graph.graphValues.back().LOGDATE, "12.03");
    EXPECT_FLOAT_EQ(graph.graphValues.back().LOGVAL, 100.f);
}

// Only the kid and its device exist here, with no activity, favourite or skill rows. Each
// dashboard route must then answer without an error and with empty values, because a missing row
// is the normal state of a new kid.
TEST_F(RouteTest, NewKidGetsTheDashboardsEmptyAnswers) {
    int64_t kid = AddKid("Yeni Çocuk", AddDevice("Tab", "C1"), mine_);
    auto list = Call(p::apiKey_GETCONNECTEDKIDUSERS);
    // Stops the test before element 0 is read, and prints the whole answer if the kid is missing
    // or listed twice.
    ASSERT_EQ(list["a"].size(), 1u) << list.dump();
    auto shown = As<p::ConnectedKid>(list["a"][0]);
    ASSERT_TRUE(shown.PrepareObject());
    EXPECT_TRUE(shown.PLAYTIMEAVG.empty());  // the dashboard shows "..."
    ASSERT_EQ(shown.RANKS.size(), 5u);  // one empty rank per category, none left from another kid
    for (const auto& rank : shown.RANKS) EXPECT_EQ(rank, "");

    auto status =
        As<p::KidOnlineStatus>(Call(p::apiKey_GETKIDONLINESTATUS, ParamBuilder().Add("a", kid)));
    EXPECT_TRUE(status.err.isNone());
    EXPECT_EQ(status.b, 0);
    EXPECT_EQ(status.c, "Henüz hiç görülmedi");
    // Favourites are asked for six categories, but skill details and graphs below for five, the
    // same number as the ranks above.
    for (int category = 1; category <= 6; ++category) {
        auto fav = As<p::KidFavorites>(
            Call(p::apiKey_GETKIDFAVORITES, ParamBuilder().Add("a", kid).Add("b", category)));
        EXPECT_TRUE(fav.err.isNone()) << category;
        EXPECT_EQ(fav.c, "") << category;
    }
    for (int category = 1; category <= 5; ++category) {
        auto detail = As<p::UserSkillDetail>(
            Call(p::apiKey_GETKIDSKILLGROUPDTL, ParamBuilder().Add("a", kid).Add("b", category)));
        EXPECT_TRUE(detail.err.isNone()) << category;
        EXPECT_EQ(detail.c, "") << category;  // "not enough data" with the gauges hidden
        EXPECT_EQ(detail.d, "") << category;
        auto graph = As<p::GraphData>(
            Call(p::apiKey_GETUSERSKILLGROUPLOG, ParamBuilder().Add("a", kid).Add("b", category)));
        EXPECT_TRUE(graph.err.isNone()) << category;
        EXPECT_EQ(graph.c, "") << category;  // "Yeterli veri bulunamadı!"
    }
}

// The feed takes an offset and a page size and merges the kids of the calling parent into one list
// ordered by time.
TEST_F(RouteTest, ActivityFeedPagesOverAllOwnKids) {
    int64_t a = AddKid("Ayşe", AddDevice("Tab", "C1"), mine_);
    int64_t b = AddKid("Can", AddDevice("Tel", "C2"), mine_);
    int64_t foreign = AddKid("X", AddDevice("O", "C3"), other_);
    // Even rows belong to a and odd rows to b, one minute apart. Row 6 is therefore the newest:
    // kid a, category 6 % 6 + 1 = 1, time 15:00 plus six minutes.
    for (int i = 0; i < 7; ++i)
        db_->Run(
            "INSERT INTO activities(kid_id, category, text, minutes, happened_at) VALUES(?, "
            "?, ?, 5, ?)",
            i % 2 ? b : a, i % 6 + 1, "Etkinlik " + std::to_string(i), kNoon + i * 60);
    // This row of another parent's kid is later than all the others, so it would head the first
    // page if the feed did not filter by parent.
    db_->Run(
        "INSERT INTO activities(kid_id, category, text, minutes, happened_at) VALUES(?, 1, "
        "'yabancı', 1, ?)",
        foreign, kNoon + 9999);

    auto first = As<p::ActivityData>(
        Call(p::apiKey_GETKIDACTIONLIST, ParamBuilder().Add("a", 0).Add("b", 6)));
    ASSERT_EQ(first.c.size(), 6u);
    EXPECT_EQ(first.c[0].T, "Etkinlik 6");  // newest first
    EXPECT_EQ(first.c[0].U, a);
    EXPECT_EQ(first.c[0].C, 1);
    EXPECT_EQ(first.c[0].H, "12.03.2026 15:06");
    EXPECT_EQ(first.c[0].D, 5);
    EXPECT_GT(first.c[0].ORDERID, 0);
    // Here a is a row offset: skipping six of the seven rows leaves just the oldest.
    auto second = As<p::ActivityData>(
        Call(p::apiKey_GETKIDACTIONLIST, ParamBuilder().Add("a", 6).Add("b", 6)));
    ASSERT_EQ(second.c.size(), 1u);
    EXPECT_EQ(second.c[0].T, "Etkinlik 0");
    // Refused are a negative offset, a zero size, a size that is not a number and a size of 1000.
    // The values are strings so that the malformed one can be sent too.
    for (auto [off, size] : {std::pair{"-1", "6"}, {"0", "0"}, {"0", "x"}, {"0", "1000"}})
        EXPECT_NE(
            Err(Call(p::apiKey_GETKIDACTIONLIST, ParamBuilder().Add("a", off).Add("b", size))), "");
}

TEST_F(RouteTest, ActivityDetailRowsBlockToggleAndVideoLink) {
    int64_t kid = AddKid("Ayşe", AddDevice("Tab", "C1"), mine_);
    // Two rows a day: 12.03 15:00 and 14:59, 11.03 15:00 and 14:59, ...
    for (int i = 0; i < 13; ++i)
        db_->Run(
            "INSERT INTO activity_details(kid_id, category, item_key, description, minutes, "
            "happened_at) VALUES(?, 4, ?, ?, 75, ?)",
            kid, "song-" + std::to_string(i), "Şarkı | " + std::to_string(i),
            kNoon - (i / 2) * 86400 - (i % 2) * 60);
    // Parameters are kid, offset and page size. Of the thirteen rows the first page takes 0 to 11,
    // which leaves row 12 for the next one.
    auto page = As<p::ActivityDetailData>(
        Call(p::apiKey_GETKIDACTIONS, ParamBuilder().Add("a", kid).Add("b", 0).Add("c", 12)));
    ASSERT_EQ(page.d.size(), 12u);
    auto row = page.d[0];
    EXPECT_EQ(row.C, "4|song-0|Şarkı / 0");  // a "|" inside a field cannot split it
    // The stored 75 minutes become "1 sa 15 dk", and the clock time and date are in Turkish time.
    EXPECT_EQ(row.T, "1 sa 15 dk|15:00|12.03.2026");
    ASSERT_TRUE(row.PrepareObject());
    EXPECT_EQ(row.categoryID, 4);
    EXPECT_EQ(row.itemID, "song-0");
    EXPECT_EQ(row.descInfo, "Şarkı / 0");
    EXPECT_EQ(row.dateInfo, "12.03.2026");
    // Only the first row of a day carries the date, which opens the day's header in the app.
    EXPECT_EQ(page.d[1].T, "1 sa 15 dk|14:59");
    EXPECT_EQ(page.d[2].T, "1 sa 15 dk|15:00|11.03.2026");
    // Row 12 is six days back and the first of its day, so it carries its date even though it
    // stands alone on the page.
    auto rest = As<p::ActivityDetailData>(
        Call(p::apiKey_GETKIDACTIONS, ParamBuilder().Add("a", kid).Add("b", 12).Add("c", 12)));
    ASSERT_EQ(rest.d.size(), 1u);
    EXPECT_EQ(rest.d[0].C, "4|song-12|Şarkı / 12");
    EXPECT_EQ(rest.d[0].T, "1 sa 15 dk|15:00|06.03.2026");
    // A page that starts inside a day continues that day's header.
    auto inside = As<p::ActivityDetailData>(
        Call(p::apiKey_GETKIDACTIONS, ParamBuilder().Add("a", kid).Add("b", 3).Add("c", 2)));
    // Offset 3 begins with the 14:59 row of 11.03, whose day was opened by row 2 on an earlier
    // page. Whether a date is due thus depends on the row before the page, not on the position
    // within it.
    ASSERT_EQ(inside.d.size(), 2u);
    EXPECT_EQ(inside.d[0].T, "1 sa 15 dk|14:59");
    EXPECT_EQ(inside.d[1].T, "1 sa 15 dk|15:00|10.03.2026");

    // The key holds the separators of the parameter string, a percent sign and an SQL quote; it
    // has to survive both the encoding and the query unchanged for the state to be found again.
    const std::string key = "song&=%'1";
    auto state = [&] {
        return As<p::VideoStatus>(Call(p::apiKey_GETVIDEODISABLESTATUS,
                                       ParamBuilder().Add("a", kid).Add("b", key)))
            .c;
    };
    EXPECT_EQ(state(), 0);
    // The request carries no wanted state: each call flips the stored one and answers with the new
    // value, so two calls return to 0. Repeating a call is therefore not harmless.
    EXPECT_EQ(As<p::VideoStatus>(
                  Call(p::apiKey_SETVIDEODISABLESTATUS, ParamBuilder().Add("a", kid).Add("b", key)))
                  .c,
              1);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(
        Err(Call(p::apiKey_SETVIDEODISABLESTATUS, ParamBuilder().Add("a", kid).Add("b", key))), "");
    EXPECT_EQ(state(), 0);
    EXPECT_NE(Err(Call(p::apiKey_GETVIDEODISABLESTATUS, ParamBuilder().Add("a", kid).Add("b", ""))),
              "");

    db_->Run("INSERT INTO videos VALUES(4, 'song-0', 'şarkı 1.mp4', 30, 90)");
    auto video = As<p::VideoInfo>(
        Call(p::apiKey_GETYOUTUBELINK, ParamBuilder().Add("a", 4).Add("b", "song-0")));
    EXPECT_TRUE(video.err.isNone());
    // The whole address is percent-encoded once, slashes and colons included. The file name's ş
    // becomes %C5%9F, ı becomes %C4%B1 and the space %20, not a plus sign.
    EXPECT_EQ(video.url, "https%3A%2F%2Fsvc.test%3A8443%2Fvideo%2F%C5%9Fark%C4%B1%201.mp4");
    EXPECT_FLOAT_EQ(video.pStart, 30.f);
    EXPECT_FLOAT_EQ(video.pEnd, 90.f);
    // A video is found by category and key together; the same key under category 3 is an error.
    EXPECT_NE(Err(Call(p::apiKey_GETYOUTUBELINK, ParamBuilder().Add("a", 3).Add("b", "song-0"))),
              "");
}

// Reading a page marks its rows as read, so the order of feed and count calls matters throughout
// this test.
TEST_F(RouteTest, NotificationFeedPagesByKeyAndCountsUnread) {
    for (int i = 0; i < 8; ++i)
        db_->Run(
            "INSERT INTO notifications(parent_id, kind, text, arg, created_at) VALUES(?, ?, "
            "?, ?, ?)",
            mine_, i % 2 ? 3 : 1, "Bildirim " + std::to_string(i),
            i % 2 ? "shots/" + std::to_string(i) + ".png" : "", kNoon + i);
    // Belongs to the other parent: it must stay out of the counts and pages below and still be
    // unread at the end.
    db_->Run("INSERT INTO notifications(parent_id, kind, text, created_at) VALUES(?, 0, 'x', 0)",
             other_);
    EXPECT_EQ(As<p::NTFFeedInfo>(Call(p::apiKey_GETPARENTNEWFEEDCOUNT)).a, 8);

    auto first = As<p::NotificationActivityData>(
        Call(p::apiKey_GETFEEDPARENTLIST, ParamBuilder().Add("a", 0).Add("b", 6)));
    ASSERT_EQ(first.c.size(), 6u);
    EXPECT_EQ(first.c[0].T, "Bildirim 7");
    EXPECT_EQ(first.c[0].F, 3);
    EXPECT_EQ(first.c[0].A, "shots/7.png");
    EXPECT_EQ(first.c[0].D, "12.03.2026 15:00");
    EXPECT_EQ(first.c[1].F, 1);
    EXPECT_EQ(first.c[1].A, "");
    // Eight unread minus the six just delivered. Asking for the count does not mark anything
    // itself.
    EXPECT_EQ(As<p::NTFFeedInfo>(Call(p::apiKey_GETPARENTNEWFEEDCOUNT)).a, 2);
    // Unlike the activity feed, a is the key of the last row received, with 0 for the first page.
    // Rows 7 to 2 were delivered, so the next page holds 1 and 0.
    auto second = As<p::NotificationActivityData>(
        Call(p::apiKey_GETFEEDPARENTLIST, ParamBuilder().Add("a", first.c.back().O).Add("b", 6)));
    ASSERT_EQ(second.c.size(), 2u);
    EXPECT_EQ(second.c[0].T, "Bildirim 1");
    EXPECT_EQ(second.c[1].T, "Bildirim 0");
    // Continuing after the oldest row gives an empty list without moving the other parent's count.
    auto after = As<p::NotificationActivityData>(
        Call(p::apiKey_GETFEEDPARENTLIST, ParamBuilder().Add("a", second.c.back().O).Add("b", 6)));
    EXPECT_TRUE(after.c.empty());
    EXPECT_EQ(As<p::NTFFeedInfo>(Call(p::apiKey_GETPARENTNEWFEEDCOUNT)).a, 0);
    EXPECT_EQ(As<p::NTFFeedInfo>(Call(p::apiKey_GETPARENTNEWFEEDCOUNT, other_)).a, 1);
}

TEST_F(RouteTest, PushTokenMessagesRatingLoginFieldsAndDiagnostics) {
    const std::string model = "Pixel & Co = 100%";
    EXPECT_EQ(
        Err(Call(p::apiKey_SETPARENTDEVICENTFTOKEN,
                 ParamBuilder().Add("a", "dev-1").Add("b", 1).Add("c", model).Add("d", "tok-1"))),
        "");
    // The same device registers again with a new token, which must replace the first one: the
    // checks below find tok-2 in a single row.
    EXPECT_EQ(
        Err(Call(p::apiKey_SETPARENTDEVICENTFTOKEN,
                 ParamBuilder().Add("a", "dev-1").Add("b", 1).Add("c", model).Add("d", "tok-2"))),
        "");
    EXPECT_EQ(
        db_->QueryText("SELECT token || '/' || model FROM push_tokens WHERE parent_id = ?", mine_),
        "tok-2/" + model);
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM push_tokens"), 1);
    EXPECT_NE(
        Err(Call(p::apiKey_SETPARENTDEVICENTFTOKEN, ParamBuilder().Add("a", "dev-1").Add("b", 1))),
        "");

    // Separators, quotes, SQL text and a line break must be stored character for character, so the
    // text has to be encoded in the request and bound in the statement.
    const std::string message =
        "Merhaba & selam = %50 \"tırnak\" '); DROP TABLE parents;--\nİkinci satır";
    EXPECT_EQ(Err(Call(p::apiKey_ADDCONTACTMESSAGE, ParamBuilder().Add("a", message))), "");
    EXPECT_EQ(db_->QueryText("SELECT message FROM contact_messages WHERE parent_id = ?", mine_),
              message);
    EXPECT_NE(Err(Call(p::apiKey_ADDCONTACTMESSAGE, ParamBuilder().Add("a", " \n"))), "");

    // The login answer asks for a rating until the parent answered once, and counts unread.
    db_->Run("INSERT INTO notifications(parent_id, kind, text, created_at) VALUES(?, 1, 'n', 0)",
             mine_);
    // Runs the registered login decorators on a fresh answer with default values, without a real
    // login. Each call reads the database again, so it shows the effect of the requests made in
    // between.
    auto login = [&] {
        nlohmann::json answer{{"feed", 0}, {"aR", false}};
        for (const auto& d : registry_.LoginDecorators()) d(*db_, mine_, cfg_, answer);
        return answer;
    };
    EXPECT_EQ(login()["feed"], 1);
    EXPECT_EQ(login()["aR"], true);
    EXPECT_NE(Err(Call(p::apiKey_SETPARENTUSERRATED, ParamBuilder().Add("a", 2))), "");
    // Zero counts as an answer just as one does, so the rating question is not asked again; a
    // value such as 2 is refused.
    EXPECT_EQ(Err(Call(p::apiKey_SETPARENTUSERRATED, ParamBuilder().Add("a", 0))), "");
    EXPECT_EQ(login()["aR"], false);

    auto info = Call(p::apiKey_GETDEBUGINFO);
    // This route answers with a bare JSON string instead of an object, and get<std::string>()
    // would throw on any other type.
    ASSERT_TRUE(info.is_string());
    EXPECT_NE(info.get<std::string>().find("Ebeveyn no: " + std::to_string(mine_)),
              std::string::npos);
}

}  // namespace
}  // namespace ab::service::testing
