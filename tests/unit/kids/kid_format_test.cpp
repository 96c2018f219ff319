/*
 * Checks the texts and numbers shown for a kid: the shortened name, the play hours, the device
 * list, the avatar picture and the hour pickers. The hour tests start from a packed record that
 * PrepareObject unpacks, or pass plain hours to the helpers. In these hours 24 has two roles: as
 * an end it means the end of the day, shown as 23:59, and as a total it means no limit. The tests
 * share no state, and tables of cases hold the edge values.
 */
#include "kids/kid_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "kids/kid_manager.hpp"
#include "kids/kid_settings_manager.hpp"
#include "protocol/json_record.hpp"

namespace ab {
namespace {

// Packs avatar, then start, end and total for weekdays, then the same three for the weekend,
// separated by bars. A failed unpacking marks the test as failed, yet the kid is still returned.
protocol::ConnectedKid KidWithHours(const std::string& h) {
    protocol::ConnectedKid kid;
    kid.H = protocol::Text(h);
    EXPECT_TRUE(kid.PrepareObject());
    return kid;
}

TEST(KidShortName, KeepsWordsThatFitSevenCharacters) {
    // Spaces don't count towards the seven: "Ali Veli" is 3 + 4 letters. A word that doesn't fit
    // is skipped and later ones are still tried, so "Ali Mehmetcan Su" gives "Ali Su". A first
    // word that is too long by itself, such as "Süleyman" with 8 letters, is kept whole.
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Ali Veli Can", "Ali Veli"},    {"Mehmet Ali", "Mehmet"},  // "MehmetAli" has 9 characters
        {"Ali Mehmetcan Su", "Ali Su"},  {"Zeynep", "Zeynep"},
        {"Elif Naz Yılmaz", "Elif Naz"}, {"Çağla Su", "Çağla Su"},  // 7 characters, 9 bytes
        {"Süleyman Ali", "Süleyman"},    {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kids::ShortName(c.name), c.shown) << c.name;
}

TEST(KidHours, ClockTexts) {
    struct Case {
        int hour;
        const char* text;
    } cases[] = {{24, "23:59"}, {0, "00:00"},  {6, "06:00"}, {9, "09:00"},
                 {10, "10:00"}, {19, "19:00"}, {23, "23:00"}};
    for (const Case& c : cases) EXPECT_EQ(KidManager::TimeLimitsToString(c.hour), c.text);
}

TEST(KidHours, SummaryOfPackedHours) {
    protocol::ConnectedKid kid = KidWithHours("3|6|21|2|0|24|24");
    EXPECT_EQ(kid.AVATAR, 3);
    EXPECT_EQ(kids::PlayTimeSummary(kid),
              "● Haftaiçi <color=green>06:00</color> - <color=green>21:00</color> saatleri "
              "arasında toplam <color=red>2</color> saat\n● Haftasonu <color=green>00:00</color> "
              "- <color=green>23:59</color> saatleri arasında toplam <color=red>24</color> saat");

    // An unlimited total inside a limited window counts the window's hours.
    protocol::ConnectedKid windowed = KidWithHours("1|6|21|24|9|20|24");
    std::string s = kids::PlayTimeSummary(windowed);
    // The line break after the total ties this match to the weekday line, where 21 - 6 = 15; the
    // weekend's 20 - 9 = 11 is checked next.
    EXPECT_NE(s.find("toplam <color=red>15</color> saat\n"), std::string::npos) << s;
    EXPECT_NE(s.find("<color=green>09:00</color> - <color=green>20:00</color> saatleri arasında "
                     "toplam <color=red>11</color> saat"),
              std::string::npos)
        << s;

    protocol::ConnectedKid free = KidWithHours("1|0|24|24|0|24|24");
    EXPECT_TRUE(kids::PlayTimeSummary(free).starts_with(
        "● Haftaiçi <color=green>00:00</color> - <color=green>23:59</color> saatleri "
        "arasında toplam <color=red>24</color> saat\n"));
}

TEST(KidHours, DayTotalIsTheLimitOrTheWindow) {
    // A limit of 24 gives end minus start, and any other limit listed here is returned as it is,
    // so 6 to 21 gives 15 with limit 24 but 2 with limit 2. The total is 64 bits wide because the
    // extreme pairs differ by 4294967295 either way, which 32 bits cannot hold.
    struct Case {
        int32_t start, end, limit;
        int64_t total;
    } cases[] = {
        {6, 21, 24, 15},
        {0, 24, 24, 24},
        {0, 20, 24, 20},
        {7, 24, 24, 17},
        {6, 21, 2, 2},
        {0, 24, 3, 3},
        // A broken answer: far outside a day, yet no overflow.
        {INT32_MIN, INT32_MAX, 24, int64_t{INT32_MAX} - INT32_MIN},
        {INT32_MAX, INT32_MIN, 24, int64_t{INT32_MIN} - INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kids::DayTotal(c.start, c.end, c.limit), c.total)
            << c.start << ".." << c.end << " " << c.limit;
}

TEST(KidDevices, OneBulletLinePerDevice) {
    EXPECT_EQ(kids::DeviceLines({"Tablet", "Telefon", "TV"}), "● Tablet\n● Telefon\n● TV");
    EXPECT_EQ(kids::DeviceLines({"Tablet"}), "● Tablet");
    EXPECT_EQ(kids::DeviceLines({}), "");
}

TEST(KidAvatar, PictureIndex) {
    // Avatars count from 1 and pictures from 0, so avatar 3 is index 2. Numbers outside 1 to
    // count, and an empty picture list, give 0.
    struct Case {
        int avatar;
        size_t count;
        int index;
    } cases[] = {{1, 8, 0}, {3, 8, 2}, {8, 8, 7}, {9, 8, 0}, {0, 8, 0}, {-2, 8, 0}, {1, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(kids::AvatarPictureIndex(c.avatar, c.count), c.index) << c.avatar;
}

// A stored value opens its picker at a position, and that position's table value is sent.
TEST(HourPickers, StoredValueToPositionToSentValue) {
    using K = KidSettingsManager;
    // Position 0 is the unlimited entry, sent as 0 for a start and 24 for an end or total. A
    // stored value that its table lacks lands there too, so a stored end of 18 goes out as 24.
    struct Case {
        int stored;
        char kind;  // s start, e end, t total
        int position;
        int sent;
    } cases[] = {
        {0, 's', 0, 0},   {6, 's', 1, 6},   {10, 's', 5, 10}, {5, 's', 0, 0},   {11, 's', 0, 0},
        {24, 'e', 0, 24}, {19, 'e', 1, 19}, {23, 'e', 5, 23}, {18, 'e', 0, 24}, {24, 't', 0, 24},
        {1, 't', 1, 1},   {6, 't', 6, 6},   {8, 't', 0, 24},  {0, 't', 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << c.stored);
        int pos = c.kind == 't' ? K::GetTotalLimitIndex(c.stored)
                                : K::GetDropDownIndex(c.stored, c.kind == 's');
        EXPECT_EQ(pos, c.position);
        // The position indexes the table of its own kind, since the same position means different
        // hours: position 1 is 6 for a start, 19 for an end and 1 for a total.
        int value = c.kind == 's'   ? K::startHours[pos].value
                    : c.kind == 'e' ? K::endHours[pos].value
                                    : K::totalHours[pos].value;
        EXPECT_EQ(value, c.sent);
    }
    EXPECT_EQ(K::startHours[0].label, "Limitsiz");
    EXPECT_EQ(K::endHours[0].label, "Limitsiz");
    EXPECT_EQ(K::totalHours[0].label, "Limitsiz");
}

}  // namespace
}  // namespace ab
