/*
 * Checks the text helpers against fixed inputs and outputs: hashing and Base64, URI escaping and
 * query parsing, and the regular expression wrapper. The tests share no state and call the helpers
 * directly. Bad input is expected to come back as an empty result or as unchanged text, and the
 * cases lean on Turkish letters because those take several bytes in UTF-8.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/crypto.hpp"
#include "platform/regex.hpp"
#include "platform/uri.hpp"

using namespace ab::platform;

namespace {

TEST(Crypto, Sha256AndBase64Vectors) {
    EXPECT_EQ(HexLower(DigestBytes(Sha256(""))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HexLower(DigestBytes(Sha256("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    struct Case {
        std::string bytes, b64, b64url;
    };
    // Lengths 0 to 3 cover every padding case. The last row is chosen for its bits: its first
    // three bytes split into the 6-bit values 0, 62, 51 and 63, giving "A+z/", so it shows both
    // characters that the URL alphabet replaces.
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {std::string("\x03\xec\xff\xe0\xc1", 5), "A+z/4ME=", "A-z_4ME"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64(c.bytes), c.b64);
        EXPECT_EQ(Base64UrlNoPadding(c.bytes), c.b64url);
        // One decoder takes both alphabets, with or without padding.
        EXPECT_EQ(Base64Decode(c.b64), c.bytes);
        EXPECT_EQ(Base64Decode(c.b64url), c.bytes);
    }
    // '!' is in neither alphabet, and a single character carries only 6 bits, too few for one
    // byte.
    EXPECT_FALSE(Base64Decode("Zm9v!").has_value());
    EXPECT_FALSE(Base64Decode("Z").has_value());
}

TEST(Crypto, PkceChallengeOfTheReferenceVerifier) {
    // The worked example of the PKCE standard (S256).
    const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    // The verifier is hashed as the text it is, not decoded first.
    EXPECT_EQ(Base64UrlNoPadding(DigestBytes(Sha256(verifier))),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Crypto, RandomBase64UrlHas43UrlSafeCharactersAndVaries) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string s = RandomBase64Url(32);
        // 32 bytes are 256 bits, which need 43 characters of 6 bits each; padding would make it
        // 44.
        ASSERT_EQ(s.size(), 43u);
        EXPECT_EQ(
            s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos)
            << s;
        seen.insert(s);
    }
    // The set drops repeats, so 20 entries mean that no two draws were equal.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(Uri, EscapesSpacesAndTurkishLetters) {
    // Escaping works on UTF-8 bytes, so one letter can give two escapes: "ç" becomes "%C3%A7".
    EXPECT_EQ(EscapeUri("https://img.test/shots/a b/çocuk ğ.png?x=1&y=İ"),
              "https://img.test/shots/a%20b/%C3%A7ocuk%20%C4%9F.png?x=1&y=%C4%B0");
    // Reserved characters stay in a whole URI; '%' and characters never allowed are escaped.
    EXPECT_EQ(EscapeUri("http://h:1/p;q?a=b&c=d#f[]@!$'()*+,"),
              "http://h:1/p;q?a=b&c=d#f[]@!$'()*+,");
    EXPECT_EQ(EscapeUri("a\"<>\\^`{|}%"), "a%22%3C%3E%5C%5E%60%7B%7C%7D%25");

    // Here the separators are escaped too, which lets a whole address travel as the value of one
    // query parameter.
    EXPECT_EQ(EscapeDataString("http://127.0.0.1:51234/"), "http%3A%2F%2F127.0.0.1%3A51234%2F");
    EXPECT_EQ(EscapeDataString("Işık ü-._~"), "I%C5%9F%C4%B1k%20%C3%BC-._~");
}

TEST(Uri, UnescapeAndQueryParsing) {
    EXPECT_EQ(Unescape("I%C5%9F%c4%b1k%20x"), "Işık x");
    // A '%' without two hex digits after it is kept as it stands instead of failing.
    EXPECT_EQ(Unescape("100%"), "100%");
    EXPECT_EQ(Unescape("%zz%4"), "%zz%4");
    EXPECT_EQ(Unescape("a+b"), "a+b");
    // Only the second argument turns '+' into a space, as form-encoded queries need; a plain '+'
    // survives otherwise.
    EXPECT_EQ(Unescape("a+b", true), "a b");
    for (const std::string s : {"çocuk & anne = 100%", "https://x/y z?ü=ş"}) {
        EXPECT_EQ(Unescape(EscapeDataString(s)), s);
    }

    // The leading '?' is skipped, and of two values with the same key the first one stays:
    // "4/0Ab", not "second".
    auto q = ParseQuery("?code=4%2F0Ab&state=x+y&empty=&flag&code=second");
    EXPECT_EQ(q["code"], "4/0Ab");
    EXPECT_EQ(q["state"], "x y");
    // The count is checked before the lookup, because indexing a map would itself create a missing
    // key.
    EXPECT_EQ(q.count("empty"), 1u);
    EXPECT_EQ(q["empty"], "");
    // A name without '=' still counts as present.
    EXPECT_EQ(q.count("flag"), 1u);
}

// The sign-in form's address rule: conditional groups (as lookahead conditions), a
// lookbehind and Unicode word characters, compared without regard to case.
constexpr const char* kEmail =
    R"RE(^(?(?=")("[^"]+?"@)|(([0-9a-z]((\.(?!\.))|[-!#\$%&'\*\+/=\?\^`\{\}\|~\w])*)(?<=[0-9a-z])@))(?(?=\[)(\[(\d{1,3}\.){3}\d{1,3}\])|(([0-9a-z][-\w]*[0-9a-z]*\.)+[a-z0-9]{2,17}))$)RE";

TEST(Regex, ConditionalsLookbehindUnicodeAndCaseless) {
    std::string err;
    // The pattern spells out only a-z, so capitals depend on caseless. Without dollarEndOnly, '$'
    // in Perl-style patterns also matches before a final newline.
    auto re = Regex::Compile(kEmail, {.caseless = true, .dollarEndOnly = true}, &err);
    ASSERT_TRUE(re) << err;
    struct Case {
        const char* text;
        bool valid;
    };
    // The first three valid rows take the different branches of the conditions: plain, quoted
    // name, and address in brackets. The doubled dot fails at the lookahead, and the dot before
    // '@' fails at the lookbehind.
    const Case cases[] = {
        {"ali.veli@example.com", true},
        {"\"ali veli\"@example.com", true},
        {"ali@[192.168.1.1]", true},
        {"ALI.VELI@EXAMPLE.COM", true},
        {"çağrı.öz@örnek.com", false},  // the first character must be a Latin letter or digit
        {"açık.ş1@example.com", true},  // later ones may be any word character
        {"ali..veli@example.com", false},
        {".ali@example.com", false},
        {"ali.@example.com", false},
        {"ali@example.c", false},
        {"ali@example.abcdefghijklmnopqr", false},  // 18 characters
        {"ali@example.abcdefghijklmnopq", true},    // 17 characters
        {"ali@example.com\n", false},               // '$' only at the very end
    };
    for (const auto& c : cases) EXPECT_EQ(re->MatchWhole(c.text), c.valid) << c.text;
    // The same object serves many matches; copies share the compiled code.
    Regex copy = *re;
    // This is near the shortest address the rule takes: one character on each side and a last
    // label of two.
    EXPECT_TRUE(copy.MatchWhole("x@y.zz"));
}

TEST(Regex, WrapperBehaviour) {
    std::string err;
    EXPECT_FALSE(Regex::Compile(R"((?(")a|b))", {}, &err));  // needs a lookahead condition
    EXPECT_FALSE(err.empty());

    auto re = Regex::Compile(R"((\d+)-(x)?(\w+))");
    ASSERT_TRUE(re);
    auto m = re->Find("id: 42-ğüş", 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->offset, 4u);
    // Group 0 is the whole match, so three pairs of parentheses give four entries. The optional
    // group that took no part is nullopt, not an empty string.
    ASSERT_EQ(m->groups.size(), 4u);
    EXPECT_EQ(m->groups[1], "42");
    EXPECT_FALSE(m->groups[2].has_value());
    EXPECT_EQ(m->groups[3], "ğüş");

    // Search accepts a match anywhere in the text, while MatchWhole needs the match to cover all
    // of it.
    EXPECT_TRUE(re->Search("a 1-b c"));
    EXPECT_FALSE(re->MatchWhole("a 1-b c"));
    // "12" could go on to "12-a", while "ab" can never start with the digit the pattern needs.
    EXPECT_TRUE(re->MatchPartial("12"));  // could still become a match
    EXPECT_FALSE(re->MatchPartial("ab"));
    EXPECT_FALSE(re->Search("\xff\xfe 1-b"));  // invalid UTF-8: no match, no crash

    auto caseless = Regex::Compile("^şüğçö$", {.caseless = true});
    ASSERT_TRUE(caseless);
    EXPECT_TRUE(caseless->MatchWhole("ŞÜĞÇÖ"));
    // Ignoring case does not drop the marks on letters: "S" is not a form of "ş".
    EXPECT_FALSE(caseless->MatchWhole("SUGCO"));
}

}  // namespace
