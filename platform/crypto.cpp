/*
 * Wraps libcrypto's one-shot calls for random bytes, SHA-256 and base64, with plain text
 * conversions around them. RandomBase64Url feeds RandomBytes into Base64UrlNoPadding, which in
 * turn rewrites the output of Base64. Base64Decode goes the other way and first brings both
 * alphabets to the standard, padded form. Nothing is kept between calls here.
 */
#include "platform/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <cstdlib>

#include "common/log.hpp"

namespace ab::platform {

std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    if (count == 0) return out;
    // Any result but 1 means out was not filled with random bytes; returning it would pass off
    // predictable zeros as a secret.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        log::Line("No secure random source available");
        std::abort();
    }
    return out;
}

Sha256Digest Sha256(std::string_view bytes) {
    Sha256Digest d{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d.data());
    return d;
}

std::string DigestBytes(const Sha256Digest& d) {
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

std::string HexLower(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so the shift gives an index from 0 to 15 for bytes above 127 too: 0xAF becomes
    // "af".
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    // Four characters for each group of three bytes begun, plus the zero that EVP_EncodeBlock
    // appends: 4 bytes need 8 + 1. The returned length leaves that zero out, so the resize drops
    // it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Base64UrlNoPadding(std::string_view bytes) {
    std::string s = Base64(bytes);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '+') {
            out.push_back('-');
        } else if (c == '/') {
            out.push_back('_');
        } else if (c != '=') {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 3);
    for (char c : text) {
        if (c == '-') {
            s.push_back('+');
        } else if (c == '_') {
            s.push_back('/');
        } else {
            s.push_back(c);
        }
    }
    while (!s.empty() && s.back() == '=') s.pop_back();
    // Three characters need one "=", two need two. A single left-over character gives 3 and is
    // refused, as its 6 bits cannot make a byte.
    size_t padding = (4 - s.size() % 4) % 4;
    if (padding == 3) return std::nullopt;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '/';
        if (!ok) return std::nullopt;
    }
    s.append(padding, '=');
    // For "QUI" the padded text is "QUI=", which decodes to 3 bytes; taking off the 1 padding byte
    // leaves "AB".
    std::string out(s.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(s.data()),
                            static_cast<int>(s.size()));
    if (n < 0) return std::nullopt;
    out.resize(static_cast<size_t>(n) - padding);  // EVP_DecodeBlock keeps padding zeros
    return out;
}

std::string RandomBase64Url(size_t count) {
    return Base64UrlNoPadding(RandomBytes(count));
}

}  // namespace ab::platform
