#pragma once
// Helpers shared by the route handlers.
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/route_registry.hpp"

namespace ab::service::routes {

// Messages of the service, shown to the parent as they are.
inline constexpr const char* kBadRequest = "İstek eksik ya da hatalı.";
inline constexpr const char* kUnknownCode = "Eşleme kodu bulunamadı!";

int64_t Now();
// Days since 1970-01-01 in Turkey's time (UTC+3), the calendar the dates are shown in.
int64_t DayOf(int64_t unixTime);
// "dd.MM.yyyy", "dd.MM", "HH:mm" and "dd.MM.yyyy HH:mm" in Turkey's time.
std::string FormatDate(int64_t unixTime);
std::string FormatDayMonth(int64_t day);
std::string FormatClock(int64_t unixTime);
std::string FormatDateTime(int64_t unixTime);
// "45 dk", "1 sa 20 dk", "2 sa".
std::string FormatMinutes(int64_t minutes);

// Percent-escapes every byte outside the unreserved set (A-Z a-z 0-9 - _ . ~).
std::string EscapeAll(std::string_view text);

// Joins items with "|" for a packed field; a "|" inside an item becomes "/" so it cannot split
// the item in two on the app's side.
std::string PackItems(std::vector<std::string> items);

// A copy of `obj` with only the given keys (those present).
nlohmann::json Pick(const nlohmann::json& obj, std::initializer_list<const char*> keys);

// An integer parameter within [lo, hi]; none when missing, malformed or out of range.
std::optional<int64_t> IntParam(const RouteContext& ctx, std::string_view name, int64_t lo,
                                int64_t hi);

// A fresh random code of upper-case letters and digits without look-alikes (0/O, 1/I).
std::string NewCode(size_t length);

}  // namespace ab::service::routes
