#pragma once
// The game's side of connection codes, shared by the routes and the demo seed.
#include <string>
#include <string_view>

namespace ab::service::routes {

// The route the game calls (no parent session) to register its device and get fresh codes.
inline constexpr std::string_view kGameRegisterDevice = "game/registerdevice";

// A device secret for the game: 64 hex digits from the system's secure random source.
std::string NewSecret();
// What the service keeps of a secret: its SHA-256 in hex.
std::string SecretHash(const std::string& secret);

}  // namespace ab::service::routes
