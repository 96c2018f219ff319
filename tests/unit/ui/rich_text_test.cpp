/*
 * Checks that rich text with a few known tags turns into markup Pango accepts, and that colour
 * strings are parsed and printed correctly. ParseRichText() returns both `plain` and `markup`;
 * most tests feed the markup to Pango's own parser through PangoPlain() and expect the characters
 * it shows to equal `plain`. Fixed cases pin down known tags, unknown tags and broken bytes, and a
 * seeded random run covers mixtures of them.
 */
#include "engine/ui/rich_text.hpp"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <random>

#include "engine/ui/color.hpp"

namespace ab::ui {
namespace {

// Pango must accept every markup we produce, and show exactly the expected characters.
std::string PangoPlain(const std::string& markup) {
    char* text = nullptr;
    GError* err = nullptr;
    bool ok = pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, &err);
    // The returned message matches none of the expected texts, so the caller's comparison fails
    // and prints Pango's reason. On success the text belongs to the caller and is released with
    // g_free().
    if (!ok) {
        std::string msg = err ? err->message : "?";
        if (err) g_error_free(err);
        return "<<parse failed: " + msg + ">>";
    }
    std::string out = text;
    g_free(text);
    return out;
}

TEST(RichText, TagsTheScreensUseBecomeFormatting) {
    // Sizes become Pango units, 60 * 1024 = 61440, and alpha becomes a percentage, 0x80 = 128 of
    // 255 giving 50%. Names ignore case, and a bold tag left open is closed at the end of the
    // text.
    struct Case {
        const char* in;
        const char* plain;
        const char* markupHas;
    } cases[] = {
        {"<color=green>●</color> Çevrimiçi", "● Çevrimiçi", "foreground=\"#008000\""},
        {"<color=#FF0000>kırmızı</color>", "kırmızı", "foreground=\"#FF0000\" fgalpha=\"100%\""},
        {"<color=#00FF0080>yarı</color>", "yarı", "fgalpha=\"50%\""},
        {"<b>Kalın</b> ve <i>eğik</i>", "Kalın ve eğik", "<b>Kalın</b>"},
        {"<size=60>Büyük</size>", "Büyük", "size=\"61440\""},
        {"<color=RED>ad</color>", "ad", "#FF0000"},
        {"<b>açık kalan", "açık kalan", "<b>açık kalan</b>"},
    };
    for (const auto& c : cases) {
        RichText r = ParseRichText(c.in);
        EXPECT_EQ(r.plain, c.plain) << c.in;
        EXPECT_EQ(PangoPlain(r.markup), c.plain) << c.in;
        EXPECT_NE(r.markup.find(c.markupHas), std::string::npos) << c.in << " -> " << r.markup;
    }
}

TEST(RichText, HostileTextIsShownLiterally) {
    const char* cases[] = {
        "a < b && c > d",
        "<span foreground='red'>x</span>",
        "<color=notacolour>x</color>",
        "<color=#12345>x</color>",
        "</b>stray close",
        "<b>mismatch</i></b>",
        "&amp; &lt; &#60; &bogus;",
        "<size=abc>x</size>",
        "<size=99999>x</size>",
        "<",
        ">",
        "<<b>>",
        "'\"quotes\"'",
        "<color=\"#FF0000\" onload=x>y</color>",
    };
    for (const char* in : cases) {
        RichText r = ParseRichText(in);
        std::string shown = PangoPlain(r.markup);
        // This only proves that the two outputs agree with each other; the fixed strings after the
        // loop pin down what is kept.
        EXPECT_EQ(shown, r.plain) << in;
        // No tag we do not know survives as formatting: what is shown keeps every character
        // except those of recognised tags.
        EXPECT_EQ(r.markup.find("<span foreground='red'>"), std::string::npos) << in;
    }
    EXPECT_EQ(ParseRichText("a < b && c > d").plain, "a < b && c > d");
    EXPECT_EQ(ParseRichText("<span foreground='red'>x</span>").plain,
              "<span foreground='red'>x</span>");
    // The closing italic tag has no open partner and stays as text, while the bold pair around it
    // is consumed.
    EXPECT_EQ(ParseRichText("<b>mismatch</i></b>").plain, "mismatch</i>");
    // Entities in the input are not decoded: they are shown just as typed.
    EXPECT_EQ(ParseRichText("&amp;").plain, "&amp;");
    EXPECT_EQ(ParseRichText("<<b>>").plain, "<>");
    EXPECT_EQ(ParseRichText("<color=\"#FF0000\" onload=x>y</color>").plain,
              "<color=\"#FF0000\" onload=x>y</color>");
}

TEST(RichText, PlainModeAndBrokenBytes) {
    RichText r = ParseRichText("<b>x</b>", false);
    EXPECT_EQ(r.plain, "<b>x</b>");
    EXPECT_EQ(PangoPlain(r.markup), "<b>x</b>");
    // Invalid UTF-8 and control bytes must not make the markup unparsable.
    std::string bad = "ok\xC3(\xFF\x01z\n";
    // 0xC3 starts a two-byte sequence, but the bracket cannot continue it, so a replacement
    // character takes its place. 0xFF and 0x01 together leave one more, and the newline survives.
    RichText b = ParseRichText(bad);
    EXPECT_EQ(PangoPlain(b.markup), "ok\xEF\xBF\xBD(\xEF\xBF\xBDz\n");
    // Counts characters, not bytes: each of these six letters takes two bytes in UTF-8.
    EXPECT_EQ(Utf8Length("İğüşöç"), 6u);
}

// Random mixes of tag pieces: whatever comes out must parse and show exactly `plain`.
TEST(RichText, RandomTagSoupAlwaysGivesValidMarkup) {
    const std::vector<std::string> pieces = {
        "<",           ">",        "/",         "=",       "#",     "&",    ";",       "\"",
        "'",           "b",        "i",         "color",   "size",  "red",  "#FF0000", "#00ff0080",
        "12",          "ğ",        "İ",         " ",       "<b>",   "</b>", "<i>",     "</i>",
        "<color=red>", "</color>", "<size=30>", "</size>", "&amp;", "\xC3", "\n"};
    // A fixed seed with plain remainders gives the same inputs on every run, so a failure can be
    // repeated.
    std::mt19937 rng(1234);
    for (int n = 0; n < 3000; ++n) {
        std::string in;
        // Lengths run from 0 to 11 pieces, so empty input is covered too.
        int len = static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k) in += pieces[rng() % pieces.size()];
        RichText r = ParseRichText(in);
        ASSERT_EQ(PangoPlain(r.markup), r.plain) << in;
    }
}

TEST(Color, ParsesHexAndNames) {
    EXPECT_EQ(ParseColor("#FF8000"), (Color{1, 128 / 255.0f, 0, 1}));
    EXPECT_EQ(ParseColor("#ff800040")->a, 64 / 255.0f);
    EXPECT_EQ(ParseColor("White"), Color::White());
    EXPECT_FALSE(ParseColor("#GG0000"));
    // The three-digit short form is refused, as are bad digits and empty text.
    EXPECT_FALSE(ParseColor("#FFF"));
    EXPECT_FALSE(ParseColor(""));
    // Room for the hash sign, eight hex digits and the terminating zero.
    char buf[10];
    // 0.5 * 255 = 127.5 is rounded up to 128, which prints as 80.
    EXPECT_EQ(FormatColorHex(Color{1, 0, 0.5f, 1}, buf), "#FF0080FF");
}

}  // namespace
}  // namespace ab::ui
