#pragma once
// The domain tables: kids (game users), devices and their connection codes, the parent-kid
// links, limits, favourites, skills, activities, videos, notifications, messages, ratings and
// push tokens. Versions 1000 and up.
#include <vector>

#include "service/migrations.hpp"

namespace ab::service {

std::vector<Migration> DomainMigrations();

}  // namespace ab::service
