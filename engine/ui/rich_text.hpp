#pragma once
// The label markup: <color=NAME>, <color=#RRGGBB>, <color=#RRGGBBAA>, <b>, <i>, <size=N> and
// their closing tags. Everything else, including stray '<' and '&', is literal text and is
// escaped so it can never reach the drawing layer as markup.
#include <string>
#include <string_view>

namespace ab::ui {

struct RichText {
    std::string markup;  // Pango markup, safe to hand to pango_layout_set_markup
    std::string plain;   // the visible characters, tags removed
};

// <size=N> is in the label's own units (canvas units).
RichText ParseRichText(std::string_view text, bool richText = true);

// Escapes text for Pango markup and repairs invalid UTF-8 (each bad byte becomes U+FFFD).
std::string EscapeMarkup(std::string_view text);

// Valid UTF-8 with C0 controls other than newline and tab removed.
std::string SanitizeUtf8(std::string_view text);

// Number of code points in valid UTF-8.
std::size_t Utf8Length(std::string_view text);

}  // namespace ab::ui
