#include "service/providers/token_check.hpp"

#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "common/log.hpp"

namespace ab::service::providers {
namespace {

constexpr long kTimeoutMs = 10000;
constexpr size_t kMaxAnswerBytes = 64 * 1024;

// Appends a piece of the answer to the string given as CURLOPT_WRITEDATA. Returning fewer bytes
// than offered makes libcurl fail the transfer, so an answer over 64 KiB is dropped, not cut
// short.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    size_t n = size * count;
    if (out->size() + n > kMaxAnswerBytes) return 0;  // ends the transfer
    out->append(data, n);
    return n;
}

// GET `url` with the bearer token; the answer's body when it is a 200.
std::optional<std::string> AskProvider(const std::string& url, std::string_view token,
                                       std::string* why) {
    static std::once_flag once;
    // curl_global_init must not race with itself, so call_once runs it before the first handle is
    // made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* c = curl_easy_init();
    if (!c) {
        if (why) *why = "no HTTP client";
        return std::nullopt;
    }
    std::string body;
    std::string auth = "Authorization: Bearer " + std::string(token);
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    headers = curl_slist_append(headers, "Accept: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, kTimeoutMs);
    // Connecting may take 5 of the 10 seconds allowed for the whole request.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs / 2);
    // Keeps libcurl from using signals for timeouts, which is needed in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, so its 3xx status fails the test for 200 below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The peer and its name are always verified (libcurl's defaults, stated here on purpose).
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The list must outlive the transfer, because libcurl does not copy it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK) {
        if (why) *why = curl_easy_strerror(rc);
        return std::nullopt;
    }
    if (status != 200) {
        if (why) *why = "status " + std::to_string(status);
        return std::nullopt;
    }
    return body;
}

// The user id in a provider's user answer: Google's `sub`, Facebook's `id`, Twitter's
// `data.id`.
std::optional<std::string> IdInAnswer(Provider p, const std::string& body) {
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the next test.
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const nlohmann::json* obj = &j;
    const char* key = p == Provider::Google ? "sub" : "id";
    if (p == Provider::Twitter) {
        auto d = j.find("data");
        if (d == j.end() || !d->is_object()) return std::nullopt;
        obj = &*d;
    }
    auto it = obj->find(key);
    // The id must be a non-empty string; a numeric id is refused, not converted.
    if (it == obj->end() || !it->is_string() || it->get<std::string>().empty()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

}  // namespace

// An empty result means that no provider stands behind this kind of login.
std::optional<Provider> ProviderOf(LoginKind kind) {
    switch (kind) {
        case LoginKind::Google:
            return Provider::Google;
        case LoginKind::Facebook:
            return Provider::Facebook;
        case LoginKind::Twitter:
            return Provider::Twitter;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> ProviderUserId(const ServiceConfig& cfg, Provider p,
                                          std::string_view token, std::string* why) {
    if (token.empty()) {
        if (why) *why = "no token";
        return std::nullopt;
    }
    std::string url;
    switch (p) {
        case Provider::Google:
            url = cfg.googleUserInfoUrl;
            break;
        case Provider::Facebook:
            if (!cfg.facebookGraphUrl.empty()) url = cfg.facebookGraphUrl + "/me?fields=id";
            break;
        case Provider::Twitter:
            url = cfg.twitterUserUrl;
            break;
    }
    if (url.empty()) {
        auto id = ProviderStandIns::Shared().UserIdForToken(p, token);
        if (!id && why) *why = "unknown or expired token";
        return id;
    }
    auto body = AskProvider(url, token, why);
    if (!body) return std::nullopt;
    auto id = IdInAnswer(p, *body);
    if (!id && why) *why = "the answer names no user";
    return id;
}

// An empty result means no objection; otherwise it holds the refusal text. Kinds without a
// provider pass unchecked, so callers must prove those in another way.
std::optional<std::string> RefuseUnprovenIdentity(const ServiceConfig& cfg, LoginKind kind,
                                                  std::string_view id, std::string_view token) {
    auto provider = ProviderOf(kind);
    if (!provider) return std::nullopt;
    std::string why;
    auto confirmed = ProviderUserId(cfg, *provider, token, &why);
    if (!confirmed) {
        ab::log::Line(std::string(ProviderName(*provider)) + " identity not confirmed: " + why);
        return std::string(kNotConfirmed);
    }
    // The client gets the same text as for an unconfirmed token; only the log tells the two cases
    // apart.
    if (*confirmed != id) {
        ab::log::Line(std::string(ProviderName(*provider)) +
                      " identity refused: the token belongs to another user");
        return std::string(kNotConfirmed);
    }
    return std::nullopt;
}

}  // namespace ab::service::providers
