#pragma once
// Cryptographic and text helpers on OpenSSL libcrypto. Bytes travel as std::string.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ab::platform {

// `count` bytes from the operating system's secure random source (aborts if none is
// available: there is no safe fallback).
std::string RandomBytes(size_t count);

using Sha256Digest = std::array<uint8_t, 32>;
Sha256Digest Sha256(std::string_view bytes);
std::string DigestBytes(const Sha256Digest& d);  // the 32 bytes as a string
std::string HexLower(std::string_view bytes);

// Standard base64 with "=" padding.
std::string Base64(std::string_view bytes);
// Standard base64, then "+" -> "-", "/" -> "_", and every "=" removed.
std::string Base64UrlNoPadding(std::string_view bytes);
// Decodes standard or URL-safe base64, padded or not; none on malformed input.
std::optional<std::string> Base64Decode(std::string_view text);

// `count` secure random bytes in base64url without padding (32 bytes give 43 characters).
std::string RandomBase64Url(size_t count);

}  // namespace ab::platform
