/*
 * Percent-encodes and decodes URI text byte by byte. Both encoders share Escape and differ only in
 * the test for bytes that stay, while ParseQuery cuts a query into pairs and runs Unescape on each
 * name and value. Malformed input is not reported; it yields whatever can be read from it.
 */
#include "platform/uri.hpp"

namespace ab::platform {
namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool Reserved(unsigned char c) {
    switch (c) {
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

template <typename Keep>
std::string Escape(std::string_view in, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(in.size());
    // The byte must be unsigned: a negative char would give a negative index into kHex. 0xC3
    // splits into 12 and 3 and becomes "%C3".
    for (unsigned char c : in) {
        if (keep(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// '%' is in neither set, so text that is already escaped is escaped again: "%20" becomes "%2520".
std::string EscapeUri(std::string_view uri) {
    return Escape(uri, [](unsigned char c) { return Unreserved(c) || Reserved(c); });
}

std::string EscapeDataString(std::string_view value) {
    return Escape(value, Unreserved);
}

std::string Unescape(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Decoded bytes are not scanned again: "%2541" gives "%41", and "%2B" stays a plus even
        // with plusIsSpace.
        if (c == '%' && i + 2 < text.size()) {
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::map<std::string, std::string> ParseQuery(std::string_view query) {
    std::map<std::string, std::string> out;
    if (query.starts_with('?')) query.remove_prefix(1);
    while (!query.empty()) {
        // Cut before decoding, so an escaped "%26" or "%3D" stays inside its value. Only the first
        // '=' separates: "a=b=c" gives a the value "b=c", and a bare "a" gets an empty one.
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        std::string name = Unescape(pair.substr(0, eq), true);
        std::string value =
            eq == std::string_view::npos ? std::string() : Unescape(pair.substr(eq + 1), true);
        out.emplace(std::move(name), std::move(value));
    }
    return out;
}

}  // namespace ab::platform
