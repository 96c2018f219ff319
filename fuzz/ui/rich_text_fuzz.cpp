// Label texts with their markup come from the service (names, descriptions, messages). The
// markup handed to Pango must always be markup Pango accepts, with exactly the visible text
// the parser reports, and the text helpers must give valid UTF-8.
#include <pango/pango.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ui/color.hpp"
#include "engine/ui/rich_text.hpp"

using namespace ab::ui;

namespace {

void CheckMarkup(const RichText& r) {
    char* text = nullptr;
    GError* error = nullptr;
    if (!pango_parse_markup(r.markup.c_str(), static_cast<int>(r.markup.size()), 0, nullptr, &text,
                            nullptr, &error)) {
        std::fprintf(stderr, "Pango refused %s: %s\n", r.markup.c_str(), error->message);
        std::abort();
    }
    bool same = r.plain == text;
    g_free(text);
    if (!same) std::abort();
}

bool ValidUtf8(const std::string& s) {
    return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckMarkup(ParseRichText(input, true));
    CheckMarkup(ParseRichText(input, false));

    std::string clean = SanitizeUtf8(input);
    if (!ValidUtf8(clean) ||
        Utf8Length(clean) != static_cast<size_t>(g_utf8_strlen(clean.data(), clean.size())))
        std::abort();
    std::string escaped = EscapeMarkup(input);
    if (!ValidUtf8(escaped)) std::abort();
    if (auto c = ParseColor(input)) {
        char a[10], b[10];
        std::string_view hex = FormatColorHex(*c, a);
        auto again = ParseColor(hex);
        if (!again || FormatColorHex(*again, b) != hex) std::abort();
    }
    return 0;
}
