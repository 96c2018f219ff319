// The query of the browser's sign-in redirect, as the loopback listener hands it over. Reading
// it must follow the rules (a refusal wins; a code counts only with the state that was sent),
// and the text written to the log must hide every code- or token-like value the app reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/oauth.hpp"
#include "platform/uri.hpp"

using namespace ab::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view query(reinterpret_cast<const char*>(data), size);
    const std::string expected = "s7A_te-0123456789";
    auto params = ParseQuery(query);
    oauth::Redirect r = oauth::ReadRedirect(params, expected);

    auto has = [&](const char* k) { return params.count(k) > 0; };
    using K = oauth::RedirectKind;
    K want = has("error")                     ? K::Error
             : !has("code") || !has("state")  ? K::Malformed
             : params.at("state") == expected ? K::Code
                                              : K::InvalidState;
    if (r.kind != want) std::abort();
    if (r.kind == K::Code && r.code != params.at("code")) std::abort();
    if (r.kind == K::Error && r.error != params.at("error")) std::abort();

    auto logged = ParseQuery(oauth::RedactedQuery(query));
    for (const char* secret :
         {"code", "access_token", "id_token", "refresh_token", "token", "code_verifier"}) {
        auto it = params.find(secret);
        if (it != params.end() && !it->second.empty() && logged[secret] != "[redacted]")
            std::abort();
    }
    return 0;
}
