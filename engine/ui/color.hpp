#pragma once
// Colours are four floats (red, green, blue, alpha), 1 is full intensity.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ab::ui {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static constexpr Color Rgb(std::uint32_t rgb, float alpha = 1) {
        return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f,
                alpha};
    }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

Color Lerp(const Color& a, const Color& b, float t);

// "#RRGGBB" or "#RRGGBBAA" (case-insensitive), or one of the named colours of the text markup.
std::optional<Color> ParseColor(std::string_view text);

// Two-digit upper-case hex form "#RRGGBBAA" (alpha always written).
std::string_view FormatColorHex(const Color& c, char (&buf)[10]);

// The design palette shared by the screens: one brand colour on a calm light background.
namespace palette {
inline constexpr Color kBackground = Color::Rgb(0xF4F6FA);
inline constexpr Color kCard = Color::Rgb(0xFFFFFF);
inline constexpr Color kBrand = Color::Rgb(0x3D7BE0);
inline constexpr Color kBrandDark = Color::Rgb(0x2A5DB0);
inline constexpr Color kText = Color::Rgb(0x26303D);
inline constexpr Color kTextMuted = Color::Rgb(0x7A8594);
inline constexpr Color kLine = Color::Rgb(0xDCE1E8);
inline constexpr Color kSuccess = Color::Rgb(0x2EAA5C);
inline constexpr Color kDanger = Color::Rgb(0xD64545);
inline constexpr Color kShadow = Color{0.1f, 0.15f, 0.25f, 0.18f};
}  // namespace palette

}  // namespace ab::ui
