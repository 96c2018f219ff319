#pragma once
// Demo data. `--seed demo` runs SeedDemo once per start; it is idempotent (a second run finds
// the demo parent and changes nothing that is already there).
#include <cstdint>
#include <string>

#include "service/route_registry.hpp"

namespace ab::service {

// The demo parent, reachable by e-mail and by phone with one password.
inline constexpr const char* kDemoEmail = "demo@annebaba.test";
inline constexpr const char* kDemoPhone = "05550001122";
inline constexpr const char* kDemoPassword = "Demo1234";
// The Google stand-in's first test account opens the demo parent too.
inline constexpr const char* kDemoGoogleSub = "104857600000000000001";

struct SeedContext {
    const ServiceConfig& cfg;
    int64_t demoParentId;
    std::string mediaDir;  // where /img/ and /video/ files go (created before the hook runs)
};

// Core seed (the demo parent and its two sign-in methods), then the domain seed when that
// module is built in. Runs in the caller's thread on `db`.
void SeedDemo(Db& db, const ServiceConfig& cfg);

}  // namespace ab::service
