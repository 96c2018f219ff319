/*
 * Checks the second step of reading server records. FromJson first fills the raw fields, some of
 * which hold several values joined by '|'; PrepareObject then splits these into the separate
 * fields of the same record and returns false when a part is malformed or missing. Some tests
 * start from JSON, others set the raw text by hand, but in both cases the raw text must be there
 * before PrepareObject runs. Several checks fix what a record holds after a failure or an empty
 * text, since it keeps whatever was unpacked up to then.
 */
#include <gtest/gtest.h>

#include "protocol/records/accounts.hpp"
#include "protocol/records/activities.hpp"
#include "protocol/records/connection.hpp"
#include "protocol/records/dashboard.hpp"
#include "protocol/records/kids.hpp"
#include "protocol/records/notifications.hpp"
#include "protocol/records/packed.hpp"

namespace ab::protocol {
namespace {

using Strings = std::vector<std::string>;

TEST(PackedFields, SplitKeepsEmptyItemsAndIntsAreStrict) {
    // Items are one more than separators: "a||b|" has three, so it gives four items, the last one
    // empty. Positions therefore stay fixed even when a value is blank.
    EXPECT_EQ(SplitPacked("a||b|"), (Strings{"a", "", "b", ""}));
    EXPECT_EQ(SplitPacked("x"), (Strings{"x"}));
    EXPECT_EQ(JoinPacked({"a", "", "b"}), "a||b");
    // Spaces around the number and a single sign are allowed, but the rest must be digits and fit
    // in 32 bits, so "4a" and 2147483648 give nothing.
    EXPECT_EQ(ParseInt32(" 42 "), 42);
    EXPECT_EQ(ParseInt32("-7"), -7);
    EXPECT_EQ(ParseInt32("+3"), 3);
    for (const char* bad : {"", " ", "4a", "1.5", "+-1", "2147483648", "x"})
        EXPECT_FALSE(ParseInt32(bad).has_value()) << bad;
}

TEST(ConnectedKidRecord, PrepareObjectUnpacksEveryPackedField) {
    auto kid = FromJson<ConnectedKid>(
        R"({"I":9,"N":"Ayşe Nur","H":"3|6|21|2|0|24|24","D":"Tablet|Telefon","F":"","S":"%12|%40",
            "A":"1 sa 20 dk|40|60"})");
    ASSERT_TRUE(kid);
    // The seven numbers are assigned by position: 3 is the avatar, then come start, end and limit
    // for weekdays, then the same three for the weekend.
    ASSERT_TRUE(kid->PrepareObject());
    EXPECT_EQ(kid->AVATAR, 3);
    EXPECT_EQ(kid->HOURSTART, 6);
    EXPECT_EQ(kid->HOUREND, 21);
    EXPECT_EQ(kid->HOURLIMIT, 2);
    EXPECT_EQ(kid->WEEKENDHOURSTART, 0);
    EXPECT_EQ(kid->WEEKENDHOUREND, 24);
    EXPECT_EQ(kid->WEEKENDHOURLIMIT, 24);
    EXPECT_EQ(kid->DEVICES, (Strings{"Tablet", "Telefon"}));
    // An empty text gives an empty list, not a list holding one empty item.
    EXPECT_TRUE(kid->FAVORITES.empty());
    EXPECT_EQ(kid->RANKS, (Strings{"%12", "%40"}));
    // The first part is the average as display text, and the parts after it become the
    // percentages.
    EXPECT_EQ(kid->PLAYTIMEAVG, "1 sa 20 dk");
    EXPECT_EQ(kid->TIMEPERCENT, (Strings{"40", "60"}));

    // Packed texts that were never set are no error. A single part fills the average and leaves
    // the percentages empty.
    ConnectedKid one;
    one.A = Text("5 dk");
    ASSERT_TRUE(one.PrepareObject());
    EXPECT_EQ(one.PLAYTIMEAVG, "5 dk");
    EXPECT_TRUE(one.TIMEPERCENT.empty());
}

TEST(ConnectedKidRecord, MalformedHoursKeepEarlierFieldsAndSkipTheLists) {
    struct Case {
        const char* h;
        // Parts are read from left to right and stored at once. "3|6|21" is too short but has
        // already given 3 and 6; in the second row "x" stops the reading after the avatar, so the
        // start hour stays 0.
        int avatar, start;
    } cases[] = {{"3|6|21", 3, 6}, {"4|x|21|2|0|24|24", 4, 0}};
    for (const auto& c : cases) {
        ConnectedKid kid;
        kid.H = Text(c.h);
        kid.D = Text("Tablet");
        std::string why;
        EXPECT_FALSE(kid.PrepareObject(&why)) << c.h;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(kid.AVATAR, c.avatar) << c.h;
        EXPECT_EQ(kid.HOURSTART, c.start) << c.h;
        // The lists are unpacked after the hours, so a failure there leaves the devices empty
        // although their text was set.
        EXPECT_TRUE(kid.DEVICES.empty()) << c.h;
    }
}

TEST(DashboardRecords, SkillDetailAndGraphUnpack) {
    UserSkillDetail s;
    s.c = Text("%12|30|80|Dikkatli");
    s.d = Text("Oyun A:3|Oyun: B:0");
    ASSERT_TRUE(s.PrepareObject());
    EXPECT_EQ(s.globalRank, "%12");
    EXPECT_EQ(s.skillAccuracy, 30);
    EXPECT_EQ(s.competitiveness, 80);
    EXPECT_EQ(s.criteria, "Dikkatli");
    ASSERT_EQ(s.skillGames.size(), 2u);
    EXPECT_EQ(s.skillGames[0].GAMEDESC, "Oyun A");
    EXPECT_EQ(s.skillGames[0].GAMECOUNT, 3);
    // The count follows the last colon, so a name may contain colons itself: "Oyun: B:0" is the
    // game "Oyun: B" with count 0.
    EXPECT_EQ(s.skillGames[1].GAMEDESC, "Oyun: B");
    EXPECT_EQ(s.skillGames[1].GAMECOUNT, 0);
    // Unpacking again, or an answer that also carried game rows, gives the games of `d` only.
    ASSERT_TRUE(s.PrepareObject());
    EXPECT_EQ(s.skillGames.size(), 2u);
    auto carried = FromJson<UserSkillDetail>(R"({"d":"Oyun C:1","skillGames":[{"GAMEDESC":"x"}]})");
    ASSERT_TRUE(carried);
    ASSERT_TRUE(carried->PrepareObject());
    ASSERT_EQ(carried->skillGames.size(), 1u);
    EXPECT_EQ(carried->skillGames[0].GAMEDESC, "Oyun C");

    // An empty text counts as nothing to unpack and succeeds.
    UserSkillDetail empty;
    empty.c = Text("");
    EXPECT_TRUE(empty.PrepareObject());
    EXPECT_TRUE(empty.globalRank.empty());
    UserSkillDetail blanks;
    // All four parts are present but the numbers are blank. A blank number reads as 0 and is not a
    // failure.
    blanks.c = Text("%5|||x");
    EXPECT_TRUE(blanks.PrepareObject());
    EXPECT_EQ(blanks.skillAccuracy, 0);
    UserSkillDetail shortC;
    // With two of four parts the result is a failure, yet the 10 has already been stored.
    shortC.c = Text("%5|10");
    EXPECT_FALSE(shortC.PrepareObject());
    EXPECT_EQ(shortC.skillAccuracy, 10);

    GraphData g;
    // Each item is a date and a value split at the colon. The last item has no colon, so all of it
    // is the value and the date stays empty.
    g.c = Text("12.03:40|13.03:55|70");
    ASSERT_TRUE(g.PrepareObject());
    ASSERT_EQ(g.graphValues.size(), 3u);
    EXPECT_EQ(g.graphValues[0].LOGDATE, "12.03");
    EXPECT_FLOAT_EQ(g.graphValues[1].LOGVAL, 55.f);
    EXPECT_EQ(g.graphValues[2].LOGDATE, "");
    EXPECT_FLOAT_EQ(g.graphValues[2].LOGVAL, 70.f);
    GraphData keep;
    // Rows that are already there survive an empty text, so an answer may carry them directly.
    keep.graphValues.resize(2);
    keep.c = Text("");
    keep.PrepareObject();
    EXPECT_EQ(keep.graphValues.size(), 2u);
}

TEST(ActivityRecords, DetailRowUnpacksCategoryKeyDescriptionAndTimes) {
    auto page = FromJson<ActivityDetailData>(
        R"({"d":[{"C":"4|song-7|Şarkı | Uzun","T":"3 dk|10:05|12.03.2026"},
                 {"C":"1|g|Oyun","T":"1 dk|09:00","itemID":"kept"},
                 {"C":"","T":"","descInfo":"from answer","dateInfo":"d"}]})");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->d.size(), 3u);
    auto& a = page->d[0];
    ASSERT_TRUE(a.PrepareObject());
    EXPECT_EQ(a.categoryID, 4);
    EXPECT_EQ(a.itemID, "song-7");
    // Only the first two separators split this text; the rest belongs to the description, even
    // when it contains '|'.
    EXPECT_EQ(a.descInfo, "Şarkı | Uzun");
    EXPECT_EQ(a.durationInfo, "3 dk");
    EXPECT_EQ(a.playTime, "10:05");
    EXPECT_EQ(a.dateInfo, "12.03.2026");
    auto& b = page->d[1];
    // Two of the three time parts are enough, and the missing date is left empty. The unpacked key
    // replaces the "kept" that came with the answer.
    ASSERT_TRUE(b.PrepareObject());
    EXPECT_EQ(b.itemID, "g");
    EXPECT_EQ(b.dateInfo, "");
    auto& c = page->d[2];
    c.PrepareObject();
    EXPECT_EQ(c.descInfo, "from answer");  // empty sources keep what the answer carried
    EXPECT_EQ(c.dateInfo, "d");
    ActivityDetail bad;
    bad.C = Text("x|k");
    // The category is not a number, so the result is false, but the parts after it are still read.
    // This differs from the hours of ConnectedKid, where the first bad number ends the reading.
    EXPECT_FALSE(bad.PrepareObject());
    EXPECT_EQ(bad.itemID, "k");
}

TEST(NotificationRecords, PushPayloadDataMayBeAbsent) {
    auto with = FromJson<NotificationInfo>(R"({"type":4,"data":{"inst":"shots/1.png"}})");
    ASSERT_TRUE(with);
    EXPECT_EQ(with->type, 4);
    ASSERT_TRUE(with->data);
    EXPECT_EQ(with->data->inst, "shots/1.png");
    auto without = FromJson<NotificationInfo>(R"({"type":4})");
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->data);
    // An absent part is left out again when the record is written.
    EXPECT_FALSE(ToJsonValue(*without).contains("data"));
}

}  // namespace
}  // namespace ab::protocol
