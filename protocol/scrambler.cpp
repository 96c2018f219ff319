/*
 * Turns text into lowercase hexadecimal and back by XOR with a repeating three-number key, and
 * reads that key from text. Both directions start at the key position given by the byte count
 * modulo 3, which Decode gets from half the hex length, so no extra data travels along. The same
 * key is needed on both sides; a wrong one still decodes, but to other bytes.
 */
#include "protocol/scrambler.hpp"

#include <charconv>
#include <cstdlib>

namespace ab::protocol {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<CodecKey> ParseCodecKey(std::string_view text) {
    CodecKey key;
    for (int i = 0; i < 3; ++i) {
        size_t comma = text.find(',');
        // The first two parts need a comma after them and the third must have none: "1,2" fails at
        // the second part, "1,2,3," at the third.
        if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
        std::string_view part = Trim(text.substr(0, comma));
        int value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops quietly at the first character it cannot use, so the end check is what
        // refuses "12x".
        if (part.empty() || ec != std::errc() || end != part.data() + part.size()) {
            return std::nullopt;
        }
        key.k[i] = value;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return key;
}

std::string FormatCodecKey(const CodecKey& key) {
    return std::to_string(key.k[0]) + "," + std::to_string(key.k[1]) + "," +
           std::to_string(key.k[2]);
}

std::optional<CodecKey> ResolveCodecKey(std::optional<std::string_view> flagValue) {
    // A given flag decides alone: if malformed, the result is none, with no fallback to the
    // environment or the default. An environment variable set to empty text counts as unset.
    if (flagValue) return ParseCodecKey(*flagValue);
    if (const char* env = std::getenv("ANNEBABA_CODEC_KEY"); env && *env) {
        return ParseCodecKey(env);
    }
    return kDefaultCodecKey;
}

std::string Encode(std::string_view text, const CodecKey& key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const size_t n = text.size();
    std::string out;
    out.resize(n * 2);
    // Only the low eight bits of each key number matter, so 256 acts like 0; Decode gets the same
    // effect by masking after its XOR.
    const unsigned char k[3] = {static_cast<unsigned char>(key.k[0] & 0xFF),
                                static_cast<unsigned char>(key.k[1] & 0xFF),
                                static_cast<unsigned char>(key.k[2] & 0xFF)};
    // Four bytes start at 4 % 3 = 1 and use key numbers 1, 2, 0, 1.
    size_t pos = n % 3;
    for (size_t i = 0; i < n; ++i) {
        unsigned x = static_cast<unsigned char>(text[i]) ^ k[pos];
        pos = pos == 2 ? 0 : pos + 1;
        out[2 * i] = kDigits[x >> 4];
        out[2 * i + 1] = kDigits[x & 0xFu];
    }
    return out;
}

std::optional<std::string> Decode(std::string_view hex, const CodecKey& key) {
    if (hex.size() % 2 != 0) return std::nullopt;
    const size_t n = hex.size() / 2;
    std::string out;
    out.resize(n);
    size_t pos = n % 3;
    for (size_t j = 0; j < n; ++j) {
        int hi = HexValue(hex[2 * j]);
        int lo = HexValue(hex[2 * j + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        unsigned v = static_cast<unsigned>(hi * 16 + lo);
        out[j] = static_cast<char>((static_cast<unsigned>(key.k[pos]) ^ v) & 0xFFu);
        pos = pos == 2 ? 0 : pos + 1;
    }
    return out;
}

// Makes the same checks as Decode in the same order, so the text is empty exactly when Decode
// would succeed. Positions count from 0.
std::string DecodeFailureReason(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return "odd length " + std::to_string(hex.size()) + " of a hexadecimal text";
    }
    for (size_t i = 0; i < hex.size(); ++i) {
        if (HexValue(hex[i]) < 0) {
            return "character at position " + std::to_string(i) + " is not a hexadecimal digit";
        }
    }
    return {};
}

}  // namespace ab::protocol
