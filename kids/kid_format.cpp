/*
 * Derives display texts and a picture index from the values of a kid record. The functions keep no
 * state; PlayTimeSummary builds on HourText and DayTotal, while the name and avatar rules come
 * from the shared kid display helpers.
 */
#include "kids/kid_format.hpp"

#include "core/kid_display.hpp"

namespace ab::kids {

std::string ShortName(std::string_view name) {
    return FitWords(name, 7);
}

int AvatarPictureIndex(int32_t avatar, std::size_t count) {
    return ab::AvatarPictureIndex(avatar, count);
}

std::string HourText(int32_t hour) {
    if (hour == 24) return "23:59";
    std::string s = hour < 10 ? "0" : "";
    s += std::to_string(hour);
    s += ":00";
    return s;
}

int64_t DayTotal(int32_t start, int32_t end, int32_t limit) {
    // With limit 24, a window of 8 to 20 gives 12, while 0 to 24 keeps 24. Another limit, say 3,
    // is returned unchanged whatever the window. Widening `end` first makes the whole subtraction
    // 64-bit.
    if (limit == 24 && (start != 0 || end != 24)) return int64_t{end} - start;
    return limit;
}

std::string PlayTimeSummary(const protocol::ConnectedKid& k) {
    std::string s = "● Haftaiçi <color=green>";
    s += HourText(k.HOURSTART);
    s += "</color> - <color=green>";
    s += HourText(k.HOUREND);
    s += "</color> saatleri arasında toplam <color=red>";
    s += std::to_string(DayTotal(k.HOURSTART, k.HOUREND, k.HOURLIMIT));
    s += "</color> saat\n● Haftasonu <color=green>";
    s += HourText(k.WEEKENDHOURSTART);
    s += "</color> - <color=green>";
    s += HourText(k.WEEKENDHOUREND);
    s += "</color> saatleri arasında toplam <color=red>";
    s += std::to_string(DayTotal(k.WEEKENDHOURSTART, k.WEEKENDHOUREND, k.WEEKENDHOURLIMIT));
    s += "</color> saat";
    return s;
}

std::string DeviceLines(const std::vector<std::string>& devices) {
    std::string s;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i > 0) s += "\n";
        s += "● " + devices[i];
    }
    return s;
}

}  // namespace ab::kids
