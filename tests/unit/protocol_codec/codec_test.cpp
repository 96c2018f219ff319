/*
 * Pins down the request text layers: a keyed XOR codec that writes bytes as hex digits, the
 * name=value parameter format with its escaping, and the route table. Encoding is checked against
 * hand-computed values and by round trips through the matching decoder. Malformed input has to
 * come back as an empty optional, not as a partial result. The tests keep no state between them,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>

#include "protocol/params.hpp"
#include "protocol/routes.hpp"
#include "protocol/scrambler.hpp"

namespace ab::protocol {
namespace {

const CodecKey kKey{{0x11, 0x22, 0x33}};

TEST(Scrambler, KeyPositionStartsAtLengthModThree) {
    // 1 byte: position 1; 2 bytes: 2 then 0; 3 bytes: 0, 1, 2.
    EXPECT_EQ(Encode("A", kKey), "63");        // 0x41 ^ 0x22
    EXPECT_EQ(Encode("AB", kKey), "7253");     // 0x41 ^ 0x33, 0x42 ^ 0x11
    EXPECT_EQ(Encode("ABC", kKey), "506070");  // 0x41 ^ 0x11, 0x42 ^ 0x22, 0x43 ^ 0x33
    EXPECT_EQ(Encode("", kKey), "");
}

TEST(Scrambler, OnlyLowEightBitsOfTheKeyCount) {
    // The second number is negative (-3550) and the third is 0x8233, yet their low bytes are still
    // 0x22 and 0x33, so the output must equal that of the plain key.
    CodecKey wide{{0x111, 0x222 - 0x1000, 0x333 + 0x7F00}};
    EXPECT_EQ(Encode("ABC", wide), Encode("ABC", kKey));
}

TEST(Scrambler, RoundTripsEveryByteAndUtf8) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (const std::string& t : {all, std::string("Çağrı Şükrü öğün İı"), std::string("x")}) {
        auto back = Decode(Encode(t));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, t);
    }
}

TEST(Scrambler, DecodeRejectsOddLengthAndNonHex) {
    EXPECT_EQ(Decode("", kKey), std::optional<std::string>(""));
    EXPECT_EQ(Decode("506070", kKey), std::optional<std::string>("ABC"));
    EXPECT_EQ(Decode("50607A", kKey), Decode("50607a", kKey));  // either letter case
    // Two grounds for refusal are mixed here: an odd number of digits (506, 5), and an even length
    // holding a character that is no hex digit, such as the space in "50 6" or the x in "0x50".
    for (const char* bad : {"506", "5", "zz", "50 6", "0x50", "5g"}) {
        EXPECT_FALSE(Decode(bad, kKey)) << bad;
        EXPECT_NE(DecodeFailureReason(bad), "") << bad;
    }
    EXPECT_EQ(DecodeFailureReason("5g"), "character at position 1 is not a hexadecimal digit");
    EXPECT_EQ(DecodeFailureReason("50607A"), "");
}

TEST(Scrambler, ParsesKeySetting) {
    EXPECT_EQ(ParseCodecKey("1,2,3"), std::optional<CodecKey>(CodecKey{{1, 2, 3}}));
    EXPECT_EQ(ParseCodecKey(" 23 , 109,181 "), std::optional<CodecKey>(kDefaultCodecKey));
    for (const char* bad : {"", "1,2", "1,2,3,4", "a,b,c", "1,,3", "1;2;3", "1,2,3x"}) {
        EXPECT_FALSE(ParseCodecKey(bad)) << bad;
    }
    EXPECT_EQ(FormatCodecKey(kDefaultCodecKey), "23,109,181");
}

TEST(Params, BuildAndParseRoundTripAwkwardValues) {
    const std::vector<std::string> values = {
        "p&ss=w%rd", "%26 stays %26", "a=b=c", "'; DROP TABLE parents; --", "\"quoted\"", "", "%",
        "%3D%3d",    "Çağla Nur",     "100%"};
    ParamBuilder b;
    // Names run from a to j. A value holding %26 survives because its own percent sign is escaped,
    // giving %2526, which must decode in one pass back to %26 and not on to an ampersand.
    for (size_t i = 0; i < values.size(); ++i) b.Add(std::string(1, char('a' + i)), values[i]);
    auto parsed = Params::Parse(b.Str());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->Pairs().size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(parsed->Get(std::string(1, char('a' + i))), values[i]);
    }
}

TEST(Params, EncodesExactlyThreeCharacters) {
    EXPECT_EQ(EncodeValue("a%b&c=d e+f/?:"), "a%25b%26c%3Dd e+f/?:");
    // Only the three codes are decoded; other sequences stay as they were sent.
    EXPECT_EQ(DecodeValue("%25%26%3D%3d%41%2%"), "%&==%41%2%");
}

TEST(Params, SplitsEachPairAtItsFirstEquals) {
    auto p = Params::Parse("a=12&b=x=y&c=");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetInt("a"), 12);
    EXPECT_EQ(p->Get("b"), "x=y");
    EXPECT_EQ(p->Get("c"), "");
    EXPECT_TRUE(p->Has("c"));
    EXPECT_FALSE(p->Has("d"));
    EXPECT_FALSE(p->GetInt("b"));
    EXPECT_FALSE(p->GetInt("c"));
    EXPECT_EQ(Params::Parse("")->Pairs().size(), 0u);
    // Empty text is a valid list of no pairs, but an empty piece between or after ampersands is
    // refused, as are a pair without an equals sign and one with an empty name.
    for (const char* bad : {"a", "a=1&b", "=1", "a=1&&b=2", "a=1&"}) {
        EXPECT_FALSE(Params::Parse(bad)) << bad;
    }
}

TEST(Routes, TableHasUniquePathsAndTheFourUncalled) {
    std::set<std::string_view> paths;
    int uncalled = 0;
    for (const auto& r : kRouteTable) {
        EXPECT_TRUE(paths.insert(r.path).second) << r.path;
        if (!r.hasCaller) ++uncalled;
    }
    EXPECT_EQ(uncalled, 4);
    EXPECT_EQ(apiKey_LOGIN, "yrdqr");
    EXPECT_EQ(apiKey_HEARTBEAT, "heartbeat");
}

}  // namespace
}  // namespace ab::protocol
