#pragma once
// The rules every libcurl transfer of the app follows, in one place: http and https only, no
// redirect followed, signals left alone, the peer's certificate and host name verified against
// the app's trust file, loopback addresses never sent through a proxy.
#include "platform/curl_api.hpp"

#include <string>

#include "platform/trust_bundle.hpp"

namespace ab::platform {

// A new easy handle for `url` with those rules set (the caller adds the rest and cleans it up).
CURL* NewVerifiedTransfer(const std::string& url, const TrustBundle& trust);

}  // namespace ab::platform
