// The connection QR code's text: only the game's payload with a device code is taken.
#include <gtest/gtest.h>

#include "kids/qr_payload.hpp"
#include "protocol/scrambler.hpp"

namespace ab::kids {
namespace {

// Default key for both scrambling and parsing, so a test gets a mismatch only by handing Payload
// another key.
const protocol::CodecKey kKey{{41, 7, 203}};

// The scrambled text is put between the quotes without escaping, which holds because the encoding
// yields hexadecimal digits only.
std::string Payload(const std::string& innerJson, const protocol::CodecKey& key = kKey) {
    return R"({"lorvane":")" + protocol::Encode(innerJson, key) + R"("})";
}

TEST(QrPayload, TheDeviceCodeOfTheGamesPayloadIsTaken) {
    auto p = ParseQrPayload(Payload(R"({"userConnCode":"U-1","deviceConnCode":"ECE5QR"})"), kKey);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->codes.deviceConnCode, "ECE5QR");
    EXPECT_EQ(p->codes.userConnCode, "U-1");
    EXPECT_EQ(p->innerText, R"({"userConnCode":"U-1","deviceConnCode":"ECE5QR"})");
    // Spacing and further keys do not matter; non-ASCII text passes through.
    std::string spaced = " { \"x\": 1, \"lorvane\" : \"" +
                         protocol::Encode(R"({ "deviceConnCode" : "ÇÖ-1" })", kKey) + "\" } ";
    auto q = ParseQrPayload(spaced, kKey);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->codes.deviceConnCode, "ÇÖ-1");
}

TEST(QrPayload, EveryOtherTextIsIgnored) {
    // The cases go from the outer text inwards. Those built with Payload have a valid outer object
    // and valid hexadecimal, so their refusal has to come from the inner text. The last one also
    // passes the hexadecimal checks, since a different key changes the digits but not their form
    // or number; it fails only once descrambled with kKey.
    const std::pair<const char*, std::string> cases[] = {
        {"another QR code", "https://example.com/lorvan"},
        {"the word only", "lorvane"},
        {"not JSON", "{lorvane: 1"},
        {"a JSON array", R"(["lorvane"])"},
        {"a JSON text", R"("lorvane")"},
        {"value not a text", R"({"lorvane": 5})"},
        {"value empty", R"({"lorvane": ""})"},
        {"value null", R"({"lorvane": null})"},
        {"key in another field", R"({"x": "lorvane"})"},
        {"value not hexadecimal", R"({"lorvane": "zz"})"},
        {"value of odd length", R"({"lorvane": "abc"})"},
        {"inner not JSON", Payload("ECE5QR")},
        {"inner an array", Payload(R"(["ECE5QR"])")},
        {"inner without a device code", Payload(R"({"userConnCode":"U-1"})")},
        {"inner with an empty device code", Payload(R"({"deviceConnCode":""})")},
        {"inner device code not a text", Payload(R"({"deviceConnCode":7})")},
        {"scrambled with another key",
         Payload(R"({"deviceConnCode":"ECE5QR"})", protocol::CodecKey{{1, 2, 3}})},
    };
    // The loop goes on after a failed case, and `what` tells which one it was.
    for (const auto& [what, text] : cases) EXPECT_FALSE(ParseQrPayload(text, kKey)) << what;
}

}  // namespace
}  // namespace ab::kids
