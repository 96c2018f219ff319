#pragma once
// Parents, sign-in methods and sessions: the login route, heartbeat and logout.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/route_registry.hpp"

namespace ab::service {

// The sign-in method numbers the app sends as `a`.
enum class LoginKind : int { Facebook = 3, Google = 4, Twitter = 5, Email = 6, Phone = 7 };
std::optional<LoginKind> LoginKindFromNumber(int64_t n);
bool IsProvider(LoginKind kind);

// E-mail addresses compare without regard to ASCII letter case; other identifiers exactly.
std::string NormalizeIdentifier(LoginKind kind, std::string_view identifier);

// At most `n` password hashes run at once in this process (default: one per core); a few more
// wait for a turn, beyond that HashPassword and VerifyPassword throw ServiceBusy.
void SetHashConcurrency(size_t n);

// argon2id (libsodium) in its text form. `fast` uses the minimal cost, for tests and seeding
// test databases only.
std::string HashPassword(std::string_view password, bool fast);
bool VerifyPassword(std::string_view password, const std::string& hash);

// 32 random bytes as 64 lowercase hex digits.
std::string NewSessionKey();
// SHA-256 of the key; what the sessions table stores.
std::array<unsigned char, 32> HashSessionKey(std::string_view key);

struct SessionInfo {
    int64_t sessionId;
    int64_t parentId;
};

// Finds a live session for the key (constant-time comparison of the stored hash); refreshes
// its idle expiry at most every few seconds so heavy traffic does not turn into writes.
std::optional<SessionInfo> LookupSession(Db& db, std::string_view key, int ttlSeconds);

// Adds yrdqr (login), heartbeat and zjiet (logout), and the plain route GET /events: with the
// session key in the `velKey` header it opens the session's parent's event stream
// (ParentEventKey); without a live session it answers 403.
void RegisterCoreRoutes(RouteRegistry& registry);

}  // namespace ab::service
