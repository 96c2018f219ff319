// The fault and rate-limit switches of the admin routes: an action path and its query, as the
// soak and the tests send them (and as anything on the loopback could). Every request gets a
// JSON answer with a proper status; what it arms must be usable by the next protocol answer.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "service/admin.hpp"

using namespace ab::service;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t q = input.find('?');
    std::string_view action = input.substr(0, q);
    std::map<std::string, std::string> query;
    if (q != std::string_view::npos) {
        std::string_view rest = input.substr(q + 1);
        while (!rest.empty()) {
            size_t amp = rest.find('&');
            std::string_view pair = rest.substr(0, amp);
            size_t eq = pair.find('=');
            query.emplace(pair.substr(0, eq),
                          eq == std::string_view::npos ? "" : pair.substr(eq + 1));
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    FaultSwitches faults;
    RateLimiter limiter(20);
    AdminAnswer a = HandleAdmin(action, query, faults, limiter, 20);
    if (a.httpStatus < 200 || a.httpStatus > 599 || !a.body.is_object()) std::abort();
    (void)a.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (limiter.Rate() < 0) std::abort();
    auto route = query.count("route") ? query["route"] : std::string("yrdqr");
    for (int i = 0; i < 2; ++i) {
        FaultPlan plan = faults.Take(route);
        if (plan.delayMs < 0) std::abort();
    }
    (void)faults.State().dump();
    return 0;
}
