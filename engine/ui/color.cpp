/*
 * Converts colours between text and floats. ParseColor takes the hex route when the text starts
 * with '#', and otherwise folds it to lower case and scans the name table; input that fits neither
 * gives nullopt. FormatColorHex writes a form that ParseColor reads back, to within 8-bit
 * rounding.
 */
#include "engine/ui/color.hpp"

#include <array>
#include <cctype>

#include "engine/ui/math.hpp"

namespace ab::ui {

Color Lerp(const Color& a, const Color& b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

namespace {

struct Named {
    std::string_view name;
    Color color;
};

// Lower-case names the text markup accepts.
constexpr std::array kNamed{
    Named{"aqua", Color::Rgb(0x00FFFF)},      Named{"black", Color::Rgb(0x000000)},
    Named{"blue", Color::Rgb(0x0000FF)},      Named{"brown", Color::Rgb(0xA52A2A)},
    Named{"cyan", Color::Rgb(0x00FFFF)},      Named{"darkblue", Color::Rgb(0x0000A0)},
    Named{"fuchsia", Color::Rgb(0xFF00FF)},   Named{"green", Color::Rgb(0x008000)},
    Named{"grey", Color::Rgb(0x808080)},      Named{"gray", Color::Rgb(0x808080)},
    Named{"lightblue", Color::Rgb(0xADD8E6)}, Named{"lime", Color::Rgb(0x00FF00)},
    Named{"magenta", Color::Rgb(0xFF00FF)},   Named{"maroon", Color::Rgb(0x800000)},
    Named{"navy", Color::Rgb(0x000080)},      Named{"olive", Color::Rgb(0x808000)},
    Named{"orange", Color::Rgb(0xFFA500)},    Named{"purple", Color::Rgb(0x800080)},
    Named{"red", Color::Rgb(0xFF0000)},       Named{"silver", Color::Rgb(0xC0C0C0)},
    Named{"teal", Color::Rgb(0x008080)},      Named{"white", Color::Rgb(0xFFFFFF)},
    Named{"yellow", Color::Rgb(0xFFFF00)},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Color> ParseColor(std::string_view text) {
    if (!text.empty() && text[0] == '#') {
        // Only these lengths pass, so the digits come in whole pairs and text[i + 1] stays in
        // range.
        if (text.size() != 7 && text.size() != 9) return std::nullopt;
        // Alpha starts at 1, so the six-digit form is opaque.
        std::array<float, 4> ch{1, 1, 1, 1};
        for (std::size_t i = 1, k = 0; i < text.size(); i += 2, ++k) {
            int hi = HexDigit(text[i]);
            int lo = HexDigit(text[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // The pair "80" gives 8 * 16 + 0 = 128, about 0.502.
            ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Color{ch[0], ch[1], ch[2], ch[3]};
    }
    // The limit keeps the copy inside the buffer and loses no match, since the table's names are
    // shorter.
    if (text.size() > 16) return std::nullopt;
    char lower[17] = {};
    // The unsigned cast matters because tolower is undefined for negative char values.
    for (std::size_t i = 0; i < text.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    std::string_view key(lower, text.size());
    for (const auto& n : kNamed)
        if (n.name == key) return n.color;
    return std::nullopt;
}

// The returned view points into buf, so it lasts only as long as the caller's array; the closing
// null is not part of it.
std::string_view FormatColorHex(const Color& c, char (&buf)[10]) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto byte = [](float v) {
        // Clamping keeps both digit indexes within 0 to 15, and adding 0.5 rounds to nearest: 0.5
        // becomes 128, written "80".
        v = Clamp(v, 0, 1);
        return static_cast<int>(v * 255.0f + 0.5f);
    };
    int v[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    buf[0] = '#';
    for (int i = 0; i < 4; ++i) {
        buf[1 + 2 * i] = kHex[v[i] >> 4];
        buf[2 + 2 * i] = kHex[v[i] & 15];
    }
    buf[9] = 0;
    return {buf, 9};
}

}  // namespace ab::ui
