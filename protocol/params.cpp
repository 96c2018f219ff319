/*
 * Turns name/value pairs into one request string and back. ParamBuilder appends pairs to a growing
 * text, passing values through EncodeValue; Params::Parse splits such a text first and decodes
 * values afterwards, so an escaped "&" or "=" cannot be mistaken for a separator. Lookups scan the
 * pairs in order.
 */
#include "protocol/params.hpp"

#include <charconv>

namespace ab::protocol {

std::string EncodeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            // Without escaping "%" itself, a value that literally holds "%26" would read back as
            // "&"; here it travels as "%2526".
            case '%':
                out += "%25";
                break;
            case '&':
                out += "%26";
                break;
            case '=':
                out += "%3D";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string DecodeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            char a = value[i + 1];
            char b = static_cast<char>(value[i + 2] | 0x20);  // lower-case a letter
            if (a == '2' && b == '5') {
                out += '%';
            } else if (a == '2' && b == '6') {
                out += '&';
            } else if (a == '3' && b == 'd') {
                out += '=';
            } else {
                out += '%';
                // Only the "%" is consumed, so the next characters are examined afresh: "%%25"
                // gives "%%".
                continue;
            }
            i += 2;
            continue;
        }
        out += value[i];
    }
    return out;
}

ParamBuilder& ParamBuilder::Add(std::string_view name, std::string_view value) {
    if (!text_.empty()) text_ += '&';
    // The name goes in unescaped, so it must not contain "&" or "=".
    text_.append(name);
    text_ += '=';
    text_ += EncodeValue(value);
    return *this;
}

ParamBuilder& ParamBuilder::Add(std::string_view name, int64_t value) {
    // The temporary string outlives the view, since it lasts until the full return expression
    // ends.
    return Add(name, std::string_view(std::to_string(value)));
}

std::optional<Params> Params::Parse(std::string_view text) {
    Params p;
    if (text.empty()) return p;
    while (true) {
        size_t amp = text.find('&');
        std::string_view piece = text.substr(0, amp);
        size_t eq = piece.find('=');
        // A trailing "&" also lands here: "a=1&" leaves an empty last piece, which rejects the
        // whole text.
        if (eq == std::string_view::npos || eq == 0) return std::nullopt;
        p.pairs_.emplace_back(std::string(piece.substr(0, eq)), DecodeValue(piece.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return p;
}

bool Params::Has(std::string_view name) const {
    for (const auto& [n, v] : pairs_) {
        if (n == name) return true;
    }
    return false;
}

std::optional<std::string> Params::Get(std::string_view name) const {
    for (const auto& [n, v] : pairs_) {
        if (n == name) return v;
    }
    return std::nullopt;
}

std::string Params::GetOr(std::string_view name, std::string_view fallback) const {
    auto v = Get(name);
    return v ? *v : std::string(fallback);
}

std::optional<int64_t> Params::GetInt(std::string_view name) const {
    auto v = Get(name);
    if (!v || v->empty()) return std::nullopt;
    int64_t out = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    // Rejects overflow through ec and leftover characters through end, so "12x" gives none rather
    // than 12.
    if (ec != std::errc() || end != v->data() + v->size()) return std::nullopt;
    return out;
}

void Params::Set(std::string name, std::string value) {
    for (auto& [n, v] : pairs_) {
        // Replaces the first match, the one Get reads; later duplicates stay in the list.
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    pairs_.emplace_back(std::move(name), std::move(value));
}

}  // namespace ab::protocol
