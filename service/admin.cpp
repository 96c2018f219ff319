/*
 * Lets tests and demos make the service misbehave on purpose, and limits how often one key may
 * call. HandleAdmin checks the query text and then changes or reports two shared objects:
 * FaultSwitches, whose Take turns armed faults into a plan for one answer, and RateLimiter, whose
 * Allow spends tokens. Each guards its own state with a mutex, so admin changes and request
 * handling may run on different threads. The two locks are never held together.
 */
#include "service/admin.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace ab::service {

// Matches the exact lower-case name. The list has to mirror FaultKindName, so that a kind shown by
// State can be sent back as a query value.
std::optional<FaultKind> FaultKindFromName(std::string_view name) {
    if (name == "busy") return FaultKind::Busy;
    if (name == "forbidden") return FaultKind::Forbidden;
    if (name == "delay") return FaultKind::Delay;
    if (name == "drop") return FaultKind::Drop;
    if (name == "garble") return FaultKind::Garble;
    if (name == "nostatus") return FaultKind::NoStatus;
    return std::nullopt;
}

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Busy:
            return "busy";
        case FaultKind::Forbidden:
            return "forbidden";
        case FaultKind::Delay:
            return "delay";
        case FaultKind::Drop:
            return "drop";
        case FaultKind::Garble:
            return "garble";
        case FaultKind::NoStatus:
            return "nostatus";
    }
    return "?";
}

void FaultSwitches::Arm(FaultKind kind, int count, std::string route, int delayMs) {
    // A count of 0 or less arms nothing and reports no error, so the list only ever receives
    // entries with uses left.
    if (count <= 0) return;
    std::lock_guard lock(mu_);
    armed_.push_back({kind, count, std::move(route), delayMs});
}

// Builds the plan for one answer. Entries are tried in arming order and at most one per kind is
// used. Say a delay of 500 ms is armed twice for all routes, then one of 100 ms for route R: three
// calls for R get 500, 500 and 100.
FaultPlan FaultSwitches::Take(std::string_view route) {
    FaultPlan plan;
    std::lock_guard lock(mu_);
    if (armed_.empty()) return plan;
    // Indexed by the enum's value, 0 to 5. A new FaultKind needs a larger array, or the index
    // would run past its end.
    bool taken[6] = {};
    for (auto& a : armed_) {
        auto k = static_cast<int>(a.kind);
        if (taken[k] || a.remaining <= 0 || (!a.route.empty() && a.route != route)) continue;
        taken[k] = true;
        --a.remaining;
        switch (a.kind) {
            case FaultKind::Busy:
                plan.busy = true;
                break;
            case FaultKind::Forbidden:
                plan.forbidden = true;
                break;
            case FaultKind::Delay:
                plan.delayMs = a.delayMs;
                break;
            case FaultKind::Drop:
                plan.drop = true;
                break;
            case FaultKind::Garble:
                plan.garble = true;
                break;
            case FaultKind::NoStatus:
                plan.noStatus = true;
                break;
        }
    }
    // Used-up entries go while the lock is still held, so State does not list a fault with no uses
    // left.
    std::erase_if(armed_, [](const Armed& a) { return a.remaining <= 0; });
    return plan;
}

void FaultSwitches::Reset() {
    std::lock_guard lock(mu_);
    armed_.clear();
}

nlohmann::json FaultSwitches::State() const {
    std::lock_guard lock(mu_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& a : armed_) {
        list.push_back({{"kind", FaultKindName(a.kind)},
                        {"remaining", a.remaining},
                        {"route", a.route},
                        {"ms", a.delayMs}});
    }
    return list;
}

// Spends one token of the key's bucket, or refuses. At 5 a second a new key can make five calls at
// once; the sixth is refused until 0.2 s have brought back one token.
bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mu_);
    if (perSecond_ <= 0) return true;
    const double cap = perSecond_;
    // Forget idle buckets now and then so the map does not grow without bound.
    if (now - lastSweep_ > std::chrono::seconds(60)) {
        // Dropping an idle bucket loses nothing: a bucket refills completely within one second,
        // and a key that returns later starts with a full one. The sweep runs before the lookup,
        // so it cannot remove the bucket used below.
        std::erase_if(buckets_, [&](const auto& kv) {
            return now - kv.second.last > std::chrono::seconds(10);
        });
        lastSweep_ = now;
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{cap, now});
    Bucket& b = it->second;
    if (!fresh) {
        double elapsed = std::chrono::duration<double>(now - b.last).count();
        b.tokens = std::min(cap, b.tokens + elapsed * perSecond_);
        // Moved forward even when the call is then refused, because the elapsed time has just been
        // credited; otherwise the same time would count twice. Fractions of a token stay in the
        // bucket.
        b.last = now;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

void RateLimiter::SetRate(int perSecond) {
    std::lock_guard lock(mu_);
    perSecond_ = perSecond;
    // Stored tokens were measured against the old cap, so every key starts again with a full
    // bucket at the new rate.
    buckets_.clear();
}

int RateLimiter::Rate() const {
    std::lock_guard lock(mu_);
    return perSecond_;
}

namespace {

std::optional<int> QueryInt(const std::map<std::string, std::string>& q, const std::string& k,
                            int fallback) {
    // A missing parameter yields the fallback unchecked, even a negative one. A value that is
    // present must be a whole non-negative int: "", "5x", "-3" and numbers too large for int all
    // give nullopt.
    auto it = q.find(k);
    if (it == q.end()) return fallback;
    int v = 0;
    const std::string& s = it->second;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

AdminAnswer Bad(const std::string& why) {
    return {400, {{"error", why}}};
}

// Route paths are plain ASCII words. Anything else can never match a route, and a name that is
// not valid UTF-8 would make every later answer listing the armed faults impossible to write.
bool RouteName(std::string_view s) {
    // An empty name passes, and Arm then treats it as matching every route.
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.' || c == '/';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

AdminAnswer HandleAdmin(std::string_view action, const std::map<std::string, std::string>& query,
                        FaultSwitches& faults, RateLimiter& limiter, int configuredRate) {
    if (action == "fault") {
        auto kindIt = query.find("kind");
        if (kindIt == query.end()) return Bad("kind is missing");
        auto kind = FaultKindFromName(kindIt->second);
        if (!kind) return Bad("unknown kind");
        auto count = QueryInt(query, "count", 1);
        auto ms = QueryInt(query, "ms", 1000);
        if (!count || !ms) return Bad("count and ms are non-negative integers");
        auto routeIt = query.find("route");
        if (routeIt != query.end() && !RouteName(routeIt->second))
            return Bad("route is a route path such as yrdqr");
        // A count of 0 gets this far and is answered with 200, but arms nothing. The delay is
        // stored for every kind, though Take reads it only for Delay.
        faults.Arm(*kind, *count, routeIt == query.end() ? "" : routeIt->second, *ms);
        return {200, {{"faults", faults.State()}}};
    }
    if (action == "reset") {
        faults.Reset();
        limiter.SetRate(configuredRate);
        return {200, {{"faults", faults.State()}, {"rateLimit", limiter.Rate()}}};
    }
    if (action == "ratelimit") {
        // The fallback of -1 marks a missing parameter, which the next line rejects together with
        // malformed values. An explicit 0 is valid and turns the limit off.
        auto n = QueryInt(query, "per_second", -1);
        if (!n || *n < 0) return Bad("per_second is a non-negative integer");
        limiter.SetRate(*n);
        return {200, {{"rateLimit", limiter.Rate()}}};
    }
    if (action == "state") {
        return {200, {{"faults", faults.State()}, {"rateLimit", limiter.Rate()}}};
    }
    return {404, {{"error", "unknown admin action"}}};
}

}  // namespace ab::service
