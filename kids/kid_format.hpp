#pragma once
// Texts and picture choices the kid screens derive from a kid record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records/kids.hpp"

namespace ab::kids {

// The name on a kid card: the first word, then every later word that still fits into 7
// characters (counted without the joining space); a word that does not fit is skipped and the
// next one is tried. "Ali Mehmetcan Su" gives "Ali Su".
std::string ShortName(std::string_view name);

// Index of the picture for an avatar number counted from 1, among `count` pictures. A number
// beyond the pictures, and one below 1 (never produced by the connection wizard), gives 0.
int AvatarPictureIndex(int32_t avatar, std::size_t count);

// An hour value as a clock time: 24 gives "23:59", 6 gives "06:00", 19 gives "19:00".
std::string HourText(int32_t hour);

// Total play hours of a day: the stored total, or the length of the window when the total is
// unlimited (24) but the window is not the whole day. Wide, so that hour values far outside a
// day (a broken answer) still give a number instead of an overflow.
int64_t DayTotal(int32_t start, int32_t end, int32_t limit);

// The two-line play-hour summary of the kid information panel, in the label's colour markup.
std::string PlayTimeSummary(const protocol::ConnectedKid& kid);

// One "● " line per device, joined by "\n" (no line break after the last one).
std::string DeviceLines(const std::vector<std::string>& devices);

}  // namespace ab::kids
