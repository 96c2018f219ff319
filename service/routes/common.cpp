/*
 * Supplies the route handlers with local dates and times, packed and escaped text, parameter range
 * checks and random codes. Times arrive as Unix seconds, are shifted by one fixed offset to a day
 * number, and are then turned into calendar fields, so date and clock agree on where a day begins.
 */
#include "service/routes/common.hpp"

#include <sodium.h>

#include <cstdio>

#include "protocol/records/packed.hpp"

namespace ab::service::routes {

namespace {
// Three hours ahead of UTC all year; no daylight saving is applied, to past dates either.
constexpr int64_t kTurkeyOffset = 3 * 3600;

struct Civil {
    int y, m, d;
};
// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm).
Civil CivilFromDays(int64_t z) {
    // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of its counted year.
    // Day 19723 becomes 739191: era 5, day 8706 of the era, year 2023, day 306, which is 1
    // January.
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year, so the example's 2023 becomes 2024.
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}
// Plain division rounds towards zero and would put -1 second on day 0; this gives day -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// 75600, which is 21:00 UTC, plus 10800 is 86400, so it already belongs to day 1.
int64_t DayOf(int64_t unixTime) {
    return FloorDiv(unixTime + kTurkeyOffset, 86400);
}

// Takes a day number as DayOf returns it, not Unix seconds.
std::string FormatDayMonth(int64_t day) {
    Civil c = CivilFromDays(day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d", c.d, c.m);
    return buf;
}

std::string FormatDate(int64_t unixTime) {
    Civil c = CivilFromDays(DayOf(unixTime));
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", c.d, c.m, c.y);
    return buf;
}

std::string FormatClock(int64_t unixTime) {
    // Stays within 0 to 86399 even before 1970, because DayOf rounds down.
    int64_t secs = unixTime + kTurkeyOffset - DayOf(unixTime) * 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(secs / 3600),
                  static_cast<int>(secs % 3600 / 60));
    return buf;
}

std::string FormatDateTime(int64_t unixTime) {
    return FormatDate(unixTime) + " " + FormatClock(unixTime);
}

// 125 gives "2 sa 5 dk", 120 gives "2 sa", and 0 or a negative value gives "0 dk".
std::string FormatMinutes(int64_t minutes) {
    if (minutes < 0) minutes = 0;
    int64_t h = minutes / 60, m = minutes % 60;
    if (h == 0) return std::to_string(m) + " dk";
    if (m == 0) return std::to_string(h) + " sa";
    return std::to_string(h) + " sa " + std::to_string(m) + " dk";
}

std::string EscapeAll(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // The unsigned type keeps bytes above 127 positive, so both kHex indexes stay within 0 to 15.
    for (unsigned char ch : text) {
        bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '.' || ch == '~';
        if (keep) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

// Works on its own copy and turns "a|b" into "a/b", so no item passes a '|' to JoinPacked.
std::string PackItems(std::vector<std::string> items) {
    for (auto& item : items)
        for (auto& ch : item)
            if (ch == '|') ch = '/';
    return protocol::JoinPacked(items);
}

// Keys absent from obj are left out, not set to null.
nlohmann::json Pick(const nlohmann::json& obj, std::initializer_list<const char*> keys) {
    nlohmann::json out = nlohmann::json::object();
    for (const char* k : keys) {
        auto it = obj.find(k);
        if (it != obj.end()) out[k] = *it;
    }
    return out;
}

// Both bounds are inclusive; missing, non-numeric and out-of-range values all give none.
std::optional<int64_t> IntParam(const RouteContext& ctx, std::string_view name, int64_t lo,
                                int64_t hi) {
    auto v = ctx.params.GetInt(name);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

// Draws from 32 characters, without I, O, 0 and 1, so each adds 5 random bits. The result is empty
// if libsodium cannot start, which callers must check.
std::string NewCode(size_t length) {
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    if (sodium_init() < 0) return {};
    std::string out;
    // The minus 1 keeps the terminating NUL out of the draw.
    for (size_t i = 0; i < length; ++i)
        out += kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
    return out;
}

}  // namespace ab::service::routes
