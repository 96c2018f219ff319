#pragma once
// Escaping text for HTML pages (the sign-in redirect page, the provider stand-ins' pages).
#include <string>
#include <string_view>

namespace ab {

// & < > " and ' as character references; safe in element content and in quoted attributes.
std::string HtmlEscape(std::string_view text);

}  // namespace ab
