// Escaping and unescaping of addresses and query strings: whatever is escaped must unescape to
// itself, escaped output holds only what its rules allow, and query parsing never crashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/uri.hpp"

using namespace ab::platform;

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Only unreserved characters (and, for a whole address, reserved ones) and %XX with
// upper-case digits.
bool WellEscaped(std::string_view s, std::string_view alsoAllowed) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
            i += 2;
        } else if (!Unreserved(c) && alsoAllowed.find(static_cast<char>(c)) == alsoAllowed.npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string value = EscapeDataString(input);
    if (!WellEscaped(value, "") || Unescape(value) != input) std::abort();
    std::string uri = EscapeUri(input);
    if (!WellEscaped(uri, ":/?#[]@!$&'()*+,;=") || Unescape(uri) != input) std::abort();
    (void)Unescape(input, true);

    // A query built from escaped names and values parses back to them (the first name wins).
    auto parsed = ParseQuery(input);
    std::string rebuilt;
    for (const auto& [k, v] : parsed) {
        if (!rebuilt.empty()) rebuilt += '&';
        rebuilt += EscapeDataString(k) + "=" + EscapeDataString(v);
    }
    if (ParseQuery(rebuilt) != parsed) std::abort();
    return 0;
}
