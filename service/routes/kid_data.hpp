#pragma once
// Packed texts about one kid, shared by routes that show them.
#include <cstdint>
#include <string>

#include "service/db.hpp"

namespace ab::service::routes {

// The kid's device descriptions, "|"-joined, in the order they were added.
std::string DevicesPacked(Db& db, int64_t kidId);
// "average per played day|percent of category 1|...|percent of category 6", or "" without data.
std::string PlayTimePacked(Db& db, int64_t kidId);

}  // namespace ab::service::routes
