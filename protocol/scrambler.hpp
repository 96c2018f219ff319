#pragma once
// The protocol's scrambler: a repeating XOR with a three-element key, written as lowercase
// hexadecimal. It hides request parameters and answer bodies; it is not encryption.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ab::protocol {

// Only the low 8 bits of each element take effect.
struct CodecKey {
    std::array<int, 3> k{23, 109, 181};
    bool operator==(const CodecKey&) const = default;
};

// The built-in key; both the app and the service can override it with `--codec-key` or
// ANNEBABA_CODEC_KEY ("A,B,C").
inline constexpr CodecKey kDefaultCodecKey{};

// Parses "A,B,C" (three decimal integers, spaces allowed around them). Anything else: none.
std::optional<CodecKey> ParseCodecKey(std::string_view text);
// "A,B,C"
std::string FormatCodecKey(const CodecKey& key);

// The key from a command-line value when given, else ANNEBABA_CODEC_KEY when set, else the
// built-in key. A value that does not parse gives none, so a typo is reported, not ignored.
std::optional<CodecKey> ResolveCodecKey(std::optional<std::string_view> flagValue);

// Key position starts at (byte count mod 3) and advances by one per byte.
std::string Encode(std::string_view text, const CodecKey& key = kDefaultCodecKey);
// Fails (none) on a text that is not an even-length hexadecimal string; either letter case.
std::optional<std::string> Decode(std::string_view hex, const CodecKey& key = kDefaultCodecKey);
// Why Decode fails on `hex`, in English for a log line ("" when it does not fail). The text
// names lengths and positions only, never the content.
std::string DecodeFailureReason(std::string_view hex);

}  // namespace ab::protocol
