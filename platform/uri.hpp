#pragma once
// URI escaping, byte-wise on UTF-8 text. Escapes use upper-case hex digits (%C3%BC).
#include <map>
#include <string>
#include <string_view>

namespace ab::platform {

// A whole URI: unreserved (A-Z a-z 0-9 - . _ ~) and reserved (: / ? # [ ] @ ! $ & ' ( ) * + , ; =)
// characters stay; everything else (space, '%', '"', '<', '>', '\', '^', '`', '{', '|', '}',
// control characters and every non-ASCII byte) is percent-encoded.
std::string EscapeUri(std::string_view uri);

// A data value: everything outside the unreserved set is percent-encoded, ':' and '/' too.
std::string EscapeDataString(std::string_view value);

// Decodes %XX sequences (either case); a '%' not followed by two hex digits stays as it is.
// `plusIsSpace` also turns '+' into ' ' (form and query encoding).
std::string Unescape(std::string_view text, bool plusIsSpace = false);

// "a=1&b=x%20y" -> {a: "1", b: "x y"}; '+' means space; the first of repeated names wins;
// a leading '?' is skipped.
std::map<std::string, std::string> ParseQuery(std::string_view query);

}  // namespace ab::platform
