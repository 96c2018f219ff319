/*
 * Checks CodecScript, which XORs text with the three-part key from the active settings and writes
 * it as hexadecimal. Each test installs its key through a ScopedSettings object before encoding or
 * decoding, as both calls take the key from there and not as an argument.
 */
#include "core/codec_script.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/settings.hpp"

namespace ab {
namespace {

platform::Settings WithKey(int a, int b, int c) {
    platform::Settings s;
    s.codecKey = protocol::CodecKey{{a, b, c}};
    return s;
}

// The key position starts at (byte count mod 3) and advances per byte; with the key
// 0x10, 0x20, 0x40 each output byte shows which position was used.
TEST(CodecScript, EncodeUsesKeyPositionsFromTheSettingsKey) {
    platform::ScopedSettings use(WithKey(0x10, 0x20, 0x40));
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", ""},
        {"a", "41"},        // 0x61 ^ key[1]
        {"ab", "2172"},     // key[2], key[0]
        {"abc", "714223"},  // key[0], key[1], key[2]
    };
    // With "ab", two bytes start at position 2: 0x61 ^ 0x40 is 0x21, then the position wraps to 0
    // and 0x62 ^ 0x10 is 0x72. Decoding finds the same start from half the number of digits.
    for (const auto& c : cases) {
        EXPECT_EQ(CodecScript::Encode(c.text), c.hex) << "text '" << c.text << "'";
        auto back = CodecScript::Decode(c.hex);
        ASSERT_TRUE(back.ok()) << back.error;
        EXPECT_EQ(back.text, c.text);
    }
    // An absent text stays absent, unlike the empty text, which encodes to an empty text.
    EXPECT_EQ(CodecScript::Encode(std::optional<std::string>()), std::nullopt);
}

TEST(CodecScript, DecodeFailuresAreReportedWithAReasonButNotTheText) {
    platform::ScopedSettings use(WithKey(23, 109, 181));
    auto odd = CodecScript::Decode("abc");
    EXPECT_FALSE(odd.ok());
    EXPECT_EQ(odd.text, std::nullopt);
    EXPECT_NE(odd.error.find("odd length"), std::string::npos) << odd.error;

    // Positions count from 0: "41" is valid, so the first bad character is at 2.
    auto notHex = CodecScript::Decode("41zq");
    EXPECT_FALSE(notHex.ok());
    EXPECT_NE(notHex.error.find("character 2"), std::string::npos) << notHex.error;
    EXPECT_EQ(notHex.error.find("zq"), std::string::npos);

    // Absent input is no failure, so ok() alone does not promise that there is a text.
    auto none = CodecScript::Decode(std::optional<std::string>());
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.text, std::nullopt);

    auto empty = CodecScript::Decode("");
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.text, "");
}

TEST(CodecScript, UpperCaseHexAndTurkishTextRoundTrip) {
    platform::ScopedSettings use(WithKey(23, 109, 181));
    const std::string text = "Şifre: ğüşıöç İ & = % {\"a\":1}";
    std::string hex = CodecScript::Encode(text);
    ASSERT_NE(hex.find_first_of("abcdef"), std::string::npos);  // has letters to upper-case
    // The parameter is unsigned char because std::toupper is undefined for negative values other
    // than EOF.
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    auto back = CodecScript::Decode(hex);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.text, text);
}

}  // namespace
}  // namespace ab
