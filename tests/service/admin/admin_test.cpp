/*
 * Calls HandleAdmin directly, without a server, to check which route names a fault may be armed
 * for and that a refused name leaves nothing behind in the shared FaultSwitches.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "service/admin.hpp"

namespace ab::service {
namespace {

AdminAnswer Fault(FaultSwitches& faults, RateLimiter& limiter, const std::string& route) {
    return HandleAdmin("fault", {{"kind", "busy"}, {"count", "2"}, {"route", route}}, faults,
                       limiter, 20);
}

TEST(AdminFaults, RouteNamesOutsideTheRouteAlphabetAreRefusedAndArmNothing) {
    // An armed name that is not valid UTF-8 made every later state answer impossible to write.
    for (std::string bad : {std::string("yrd\x80"), std::string("a b"), std::string("x\"y"),
                            std::string("\xc3\xa7")}) {
        SCOPED_TRACE(bad);
        FaultSwitches faults;
        RateLimiter limiter(20);
        AdminAnswer a = Fault(faults, limiter, bad);
        EXPECT_EQ(a.httpStatus, 400);
        // The JSON library's dump throws on invalid UTF-8, so this would fail if the refusal
        // quoted the bad name as it came.
        EXPECT_NO_THROW((void)a.body.dump());
        AdminAnswer state = HandleAdmin("state", {}, faults, limiter, 20);
        EXPECT_NO_THROW((void)state.body.dump());
        EXPECT_TRUE(state.body["faults"].empty()) << state.body.dump();
    }
    FaultSwitches faults;
    RateLimiter limiter(20);
    for (std::string good : {"yrdqr", "heartbeat", "a/b_c-d.e", ""}) {
        EXPECT_EQ(Fault(faults, limiter, good).httpStatus, 200) << good;
    }
    // A 200 alone does not prove that anything was armed; taking the fault does.
    EXPECT_TRUE(faults.Take("yrdqr").busy);
}

}  // namespace
}  // namespace ab::service
