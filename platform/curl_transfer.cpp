/*
 * Creates an easy handle and sets the shared rules before the caller adds its own options; an
 * empty trust path leaves libcurl's default certificate locations in force.
 */
#include "platform/curl_transfer.hpp"

namespace ab::platform {

CURL* NewVerifiedTransfer(const std::string& url, const TrustBundle& trust) {
    CURL* e = Curl().easy_init();
    Curl().easy_setopt(e, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trust.path().empty()) {
        Curl().easy_setopt(e, CURLOPT_CAINFO, trust.path().c_str());
        // Clears the default certificate directory, whose authorities would otherwise count beside
        // the trust file.
        Curl().easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    Curl().easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    return e;
}

}  // namespace ab::platform
