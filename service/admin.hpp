#pragma once
// Fault switches for tests and demos, and the per-session rate limit. Armed through loopback-only
// routes under /admin/ that exist only when the service has an admin token.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ab::service {

enum class FaultKind { Busy, Forbidden, Delay, Drop, Garble, NoStatus };
std::optional<FaultKind> FaultKindFromName(std::string_view name);
const char* FaultKindName(FaultKind kind);

// What the next answer of one route must suffer. Several faults can be armed at once.
struct FaultPlan {
    bool busy = false;       // STATUS 420
    bool forbidden = false;  // STATUS 403
    int delayMs = 0;         // wait before answering
    bool drop = false;       // close the connection before the body is complete
    bool garble = false;     // a body that is not scrambled hex
    bool noStatus = false;   // no STATUS header
};

class FaultSwitches {
  public:
    // The next `count` protocol answers (of `route` only, when not empty) get the fault.
    void Arm(FaultKind kind, int count, std::string route = {}, int delayMs = 0);
    // Takes one use of every armed fault that matches the route.
    FaultPlan Take(std::string_view route);
    void Reset();
    nlohmann::json State() const;

  private:
    struct Armed {
        FaultKind kind;
        int remaining;
        std::string route;
        int delayMs;
    };
    mutable std::mutex mu_;
    std::vector<Armed> armed_;
};

// Token bucket per key (session id or remote address): `perSecond` requests a second on
// average, bursts up to `perSecond`. 0 switches the limit off.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimiter(int perSecond) : perSecond_(perSecond) {}
    bool Allow(const std::string& key, Clock::time_point now = Clock::now());
    void SetRate(int perSecond);
    int Rate() const;

  private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    mutable std::mutex mu_;
    int perSecond_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point lastSweep_{};
};

struct AdminAnswer {
    int httpStatus;
    nlohmann::json body;
};

// The admin actions (path after "/admin/"), query parameters as given:
//   fault?kind=busy|forbidden|delay|drop|garble|nostatus&count=N[&route=R][&ms=M]
//   reset                    disarm every fault, rate limit back to the configured value
//   ratelimit?per_second=N   change the rate limit (0: off)
//   state                    armed faults and the rate limit
AdminAnswer HandleAdmin(std::string_view action, const std::map<std::string, std::string>& query,
                        FaultSwitches& faults, RateLimiter& limiter, int configuredRate);

}  // namespace ab::service
