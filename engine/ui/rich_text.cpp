/*
 * Turns label text with a small tag language into two parallel strings, Pango markup for drawing
 * and plain characters for everything else. Input is first repaired to valid UTF-8, and the
 * scanner then copies text through an escaping helper and translates the tags it recognises. Open
 * tags are kept on a stack, so the spans it emits are closed in reverse order. A tag that is
 * unknown, badly formed or closed out of order stays visible as literal text.
 */
#include "engine/ui/rich_text.hpp"

#include <charconv>
#include <vector>

#include "engine/ui/color.hpp"

namespace ab::ui {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is malformed.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    // The lead byte gives the length and the first payload bits, and each following byte adds six
    // more. For C3 A9 the lead leaves 3, and 3 shifted by six plus 0x29 gives U+00E9, length 2.
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    std::size_t n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to s[i + n - 1]; a sequence cut off by the end of
    // the text counts as malformed.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return n;
}

void AppendEscaped(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = SequenceLength(text, i);
        // Only one byte is skipped after a failure, so a valid character right behind a broken
        // lead byte is still found.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        auto c = static_cast<unsigned char>(text[i]);
        // Carriage returns and DEL are dropped here without a replacement character.
        if (n == 1 && (c < 0x20 || c == 0x7F) && c != '\n' && c != '\t') {
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    // Continuation bytes have the top bits 10, so counting the other bytes counts code points.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string EscapeMarkup(std::string_view text) {
    std::string clean = SanitizeUtf8(text);
    std::string out;
    out.reserve(clean.size() + 16);
    AppendEscaped(out, clean);
    return out;
}

RichText ParseRichText(std::string_view raw, bool richText) {
    std::string text = SanitizeUtf8(raw);
    RichText r;
    if (!richText) {
        AppendEscaped(r.markup, text);
        r.plain = text;
        return r;
    }
    // The views for b and i point into text, so text must stay unchanged until the stack is empty.
    std::vector<std::string_view> stack;
    std::string_view s = text;
    std::size_t i = 0;
    // Both outputs grow together here; only the markup copy is escaped.
    auto literal = [&](std::string_view piece) {
        AppendEscaped(r.markup, piece);
        r.plain.append(piece);
    };
    while (i < s.size()) {
        std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) {
            literal(s.substr(i));
            break;
        }
        literal(s.substr(i, lt - i));
        std::size_t gt = s.find('>', lt + 1);
        std::size_t nextLt = s.find('<', lt + 1);
        // Another '<' before the next '>' means this one opens no tag. In "1 < 2 <b>x</b>" the
        // first '<' is literal and the b tag still works.
        if (gt == std::string_view::npos || (nextLt != std::string_view::npos && nextLt < gt)) {
            literal(s.substr(lt, 1));
            i = lt + 1;
            continue;
        }
        std::string_view tag = s.substr(lt + 1, gt - lt - 1);
        bool handled = false;
        if (!tag.empty() && tag[0] == '/') {
            std::string_view name = tag.substr(1);
            // Only the innermost open tag can be closed. With b opened and then i, a closing b is
            // shown as text, which keeps Pango's nesting valid.
            if (!stack.empty() && stack.back() == name) {
                stack.pop_back();
                r.markup += name == "b" ? "</b>" : (name == "i" ? "</i>" : "</span>");
                handled = true;
            }
        } else if (tag == "b" || tag == "i") {
            stack.push_back(tag);
            r.markup += tag == "b" ? "<b>" : "<i>";
            handled = true;
        } else if (tag.starts_with("color=")) {
            std::string_view value = tag.substr(6);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (auto c = ParseColor(value)) {
                char buf[10];
                std::string_view hex = FormatColorHex(*c, buf);
                int alphaPct = static_cast<int>(c->a * 100.0f + 0.5f);
                if (alphaPct < 1) alphaPct = 1;  // Pango refuses 0%; near-invisible is close
                r.markup += "<span foreground=\"";
                r.markup.append(hex.substr(0, 7));
                r.markup += "\" fgalpha=\"";
                r.markup += std::to_string(alphaPct);
                r.markup += "%\">";
                stack.push_back("color");
                handled = true;
            }
        } else if (tag.starts_with("size=")) {
            std::string_view value = tag.substr(5);
            int px = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), px);
            // The whole value must be a number from 1 to 1000: "12px" stops early and an
            // overflowing number sets ec, and both leave the tag literal.
            if (ec == std::errc() && p == value.data() + value.size() && px > 0 && px <= 1000) {
                r.markup += "<span size=\"";
                // Pango counts a numeric size in 1024ths, so 20 becomes 20480; the limit of 1000
                // keeps the product well inside int.
                r.markup += std::to_string(px * 1024);
                r.markup += "\">";
                stack.push_back("size");
                handled = true;
            }
        }
        if (handled) {
            i = gt + 1;
        } else {
            // Emits just the '<' and resumes behind it, so the rest of the rejected tag goes
            // through the normal scan.
            literal(s.substr(lt, 1));
            i = lt + 1;
        }
    }
    // Tags left open run to the end of the text.
    while (!stack.empty()) {
        std::string_view name = stack.back();
        stack.pop_back();
        r.markup += name == "b" ? "</b>" : (name == "i" ? "</i>" : "</span>");
    }
    return r;
}

}  // namespace ab::ui
