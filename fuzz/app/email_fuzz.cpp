// The sign-in form's e-mail check runs a large pattern with lookarounds and conditionals on
// whatever is typed or pasted: it must answer (no crash, no runaway matching) for any bytes,
// and, the pattern being caseless, the same for a text whatever the case of its ASCII letters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "signin/email_login_manager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    bool valid = ab::EmailLoginManager::IsValidEmail(input);
    std::string upper(input);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (ab::EmailLoginManager::IsValidEmail(upper) != valid) std::abort();
    return 0;
}
