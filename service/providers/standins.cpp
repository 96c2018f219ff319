/*
 * Runs a provider's sign-in from memory, with each step leaving a random key for the next. Handle
 * picks the step by exact path: Authorize stores a consent and shows the accounts, Choose trades
 * the consent for a code, ExchangeCode trades the code for a token, and the user endpoints find
 * the token through Bearer. Client, redirect address, scope and PKCE challenge stay in the maps
 * between steps, not in the browser. All three maps are guarded by mutex_, which is not recursive:
 * leave the locked block before calling a method that locks, but hold the lock when calling Prune.
 */
#include "service/providers/standins.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "common/html.hpp"
#include "common/log.hpp"
#include "protocol/json_record.hpp"
#include "protocol/provider_paths.hpp"
#include "protocol/records/providers.hpp"
#include "service/seed.hpp"

namespace ab::service::providers {
namespace {

namespace paths = protocol::provider_paths;

std::string Base64UrlNoPadding(const unsigned char* data, size_t size) {
    // The macro's length counts the terminating NUL that sodium_bin2base64 writes, so 32 bytes
    // need 44 here. The resize below cuts the string back to the 43 visible characters; without it
    // the NUL would become part of every id and digest.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Makes the keys of all three maps: 256 random bits as 43 URL-safe characters, so an id can stand
// in a query without escaping.
std::string RandomId() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure and repeated calls are fine.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    return Base64UrlNoPadding(raw, sizeof raw);
}

// The PKCE transform: SHA-256 of the verifier, then base64url without padding. The 32-byte digest
// gives 43 characters, the same form IsBase64UrlOf43 demands of the challenge.
std::string S256(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64UrlNoPadding(digest, sizeof digest);
}

// CRYPTO_memcmp takes the same time wherever the first difference lies. The sizes must be compared
// first, because it reads a.size() bytes from both sides; a difference in length does return
// early.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Percent-encodes everything outside RFC 3986's unreserved set, byte by byte: a space becomes %20
// and the two UTF-8 bytes of "ş" become %C5%9F. The loop variable is unsigned so that c >> 4 stays
// within 0..15 for bytes above 127.
std::string Escape(std::string_view s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Folds ASCII letters only, so the result does not depend on the process's locale, unlike tolower.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// A missing key and an empty value look the same to the caller. Where the difference matters, as
// with "deny" in Choose, the map is asked directly.
std::string Get(const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

// RFC 8252 section 7.3: an installed app's redirect goes to a loopback address over plain
// HTTP, on any port. Nothing else is redirected to, so the stand-in cannot be used to send a
// browser (and a code) elsewhere.
bool IsLoopbackRedirect(std::string_view uri) {
    constexpr std::string_view kScheme = "http://";
    if (!uri.starts_with(kScheme)) return false;
    std::string_view rest = uri.substr(kScheme.size());
    std::string_view host;
    // The IPv6 literal contains colons, so it has to be matched whole before the general rule,
    // which ends the host at the first colon.
    if (rest.starts_with("[::1]")) {
        host = "[::1]";
    } else {
        host = rest.substr(0, rest.find_first_of(":/?#"));
    }
    if (host != "127.0.0.1" && host != "localhost" && host != "[::1]") return false;
    rest.remove_prefix(host.size());
    if (rest.starts_with(':')) {
        rest.remove_prefix(1);
        size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits == 0 || digits > 5) return false;
        rest.remove_prefix(digits);
    }
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?') return false;
    // The address is later copied into a Location header, so control characters such as CR and LF
    // must not pass. A "#" is refused because WithQuery appends at the end, and the code would
    // then land in the fragment, which a browser does not send.
    for (char c : uri) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '#' || c == '\\') return false;
    }
    return true;
}

// Checks the shape of an S256 challenge: 32 bytes are 256 bits, and at 6 bits a character that
// takes 43 characters without padding.
bool IsBase64UrlOf43(std::string_view s) {
    if (s.size() != 43) return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Compares whole entries of a list separated by spaces or commas, so "users.email" does not grant
// "email". With "openid email" the first round ends at 6 and starts the next at 7, which matches
// "email". After the last entry pos becomes size + 1 and the loop ends.
bool HasScope(std::string_view scope, std::string_view want) {
    size_t pos = 0;
    while (pos <= scope.size()) {
        size_t end = scope.find_first_of(" ,", pos);
        if (end == std::string_view::npos) end = scope.size();
        if (scope.substr(pos, end - pos) == want) return true;
        pos = end + 1;
    }
    return false;
}

struct Paths {
    std::string_view auth, token;
};
// The one place that ties a provider to its pair of paths; Paths, Handle and Authorize all build
// on it, so registration, dispatch and links cannot drift apart. The final return covers a value
// outside the enum.
Paths PathsOf(Provider p) {
    switch (p) {
        case Provider::Google:
            return {paths::kGoogleAuth, paths::kGoogleToken};
        case Provider::Facebook:
            return {paths::kFacebookAuth, paths::kFacebookToken};
        case Provider::Twitter:
            return {paths::kTwitterAuth, paths::kTwitterToken};
    }
    return {};
}

PlainResponse JsonAnswer(int status, const nlohmann::json& j) {
    PlainResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    // The replace handler turns invalid UTF-8 into U+FFFD. With the default handler dump would
    // throw, and some answers echo text that came from the client, such as the scope.
    r.body = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
}

PlainResponse OAuthError(int status, std::string_view error, std::string_view description) {
    return JsonAnswer(status, {{"error", error}, {"error_description", description}});
}

// Only the title is escaped. The content is inserted as HTML, so callers must pass every variable
// part of it through HtmlEscape first.
std::string Page(std::string_view title, std::string_view content) {
    std::string p =
        "<!DOCTYPE html><html lang=\"tr\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    p += HtmlEscape(title);
    p += "</title><style>"
         "body{margin:0;background:#eef2f7;font-family:'DejaVu Sans',sans-serif;color:#1f2a37}"
         "main{max-width:420px;margin:48px auto;background:#fff;border-radius:16px;"
         "box-shadow:0 4px 18px rgba(0,0,0,.08);padding:28px}"
         "h1{font-size:22px;margin:0 0 6px}p{color:#5b6675;margin:0 0 18px}"
         "a.account{display:block;padding:14px 16px;margin:8px 0;border:1px solid #d7dde6;"
         "border-radius:12px;color:#1f2a37;text-decoration:none}"
         "a.account small{display:block;color:#5b6675}"
         "a.cancel{display:inline-block;margin-top:12px;color:#b42318}"
         "</style></head><body><main>";
    p += content;
    p += "</main></body></html>";
    return p;
}

PlainResponse HtmlPage(int status, std::string_view title, std::string_view content) {
    PlainResponse r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = Page(title, content);
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
}

// Puts the location into the header unchanged. Callers build it from a redirect address that has
// passed IsLoopbackRedirect plus an escaped query.
PlainResponse Redirect(const std::string& location) {
    PlainResponse r;
    r.status = 302;
    r.contentType = "text/html; charset=utf-8";
    r.headers.push_back({"Location", location});
    r.headers.push_back({"Cache-Control", "no-store"});
    r.body = Page("Yönlendiriliyor", "<p>Uygulamaya yönlendiriliyorsunuz...</p>");
    return r;
}

// Keeps a query the app already has: ".../cb" gets "?code=...", while ".../cb?x=1" gets
// "&code=...". It relies on the address having no fragment.
std::string WithQuery(const std::string& uri, const std::string& query) {
    return uri + (uri.find('?') == std::string::npos ? '?' : '&') + query;
}

std::string DisplayName(const TestAccount& a) {
    return a.familyName.empty() ? a.givenName : a.givenName + " " + a.familyName;
}

}  // namespace

std::string_view ProviderName(Provider p) {
    switch (p) {
        case Provider::Google:
            return "Google";
        case Provider::Facebook:
            return "Facebook";
        case Provider::Twitter:
            return "Twitter";
    }
    return "";
}

// Built once on first use and not changed afterwards, so the pointers FindTestAccount returns stay
// valid. The entries differ on purpose-relevant points: one Facebook account has no address and
// one Twitter account does not share its own, which lets both refusals be exercised.
const std::vector<TestAccount>& TestAccounts() {
    static const std::vector<TestAccount> accounts = {
        {Provider::Google, kDemoGoogleSub, "Ayşe", "Yılmaz", "", "ayse.yilmaz@gmail.test", true},
        {Provider::Google, "104857600000000000002", "Mehmet", "Kaya", "", "mehmet.kaya@gmail.test",
         true},
        {Provider::Facebook, "10150000000000001", "Zeynep", "Demir", "",
         "zeynep.demir@facebook.test", true},
        {Provider::Facebook, "10150000000000002", "Elif", "Şahin", "", "", true},
        {Provider::Twitter, "1500000000000000001", "Can", "Aydın", "canaydin", "can.aydin@x.test",
         true},
        {Provider::Twitter, "1500000000000000002", "Deniz", "Koç", "denizkoc", "deniz.koc@x.test",
         false},
    };
    return accounts;
}

// The provider must match as well as the id, so an id of one provider finds nothing under another.
const TestAccount* FindTestAccount(Provider p, std::string_view id) {
    for (const auto& a : TestAccounts()) {
        if (a.provider == p && a.id == id) return &a;
    }
    return nullptr;
}

ProviderStandIns& ProviderStandIns::Shared() {
    static ProviderStandIns s;
    return s;
}

// Gives 14 paths: three for each of the three providers and five more. RegisterProviderStandIns
// registers just these, so a path added to Handle must be added here too or no route will lead to
// it.
std::vector<std::string> ProviderStandIns::Paths() {
    std::vector<std::string> out;
    for (Provider p : {Provider::Google, Provider::Facebook, Provider::Twitter}) {
        auto [auth, token] = PathsOf(p);
        out.emplace_back(auth);
        out.push_back(std::string(auth) + std::string(paths::kChooseSuffix));
        out.emplace_back(token);
    }
    out.emplace_back(paths::kGoogleUserInfo);
    out.push_back(std::string(paths::kFacebookGraph) + "/me");
    out.emplace_back(paths::kTwitterUser);
    out.emplace_back(paths::kTwitterEmail);
    out.emplace_back(paths::kSignInDone);
    return out;
}

// Compares whole paths, so the order of the tests does not matter. The request's method is not
// looked at here; only ExchangeCode distinguishes, to decide where its parameters are.
PlainResponse ProviderStandIns::Handle(const PlainRequest& r) {
    for (Provider p : {Provider::Google, Provider::Facebook, Provider::Twitter}) {
        auto [auth, token] = PathsOf(p);
        if (r.path == auth) return Authorize(p, r);
        if (r.path == std::string(auth) + std::string(paths::kChooseSuffix)) return Choose(p, r);
        if (r.path == token) return ExchangeCode(p, r);
    }
    if (r.path == paths::kGoogleUserInfo) return GoogleUserInfo(r);
    if (r.path == std::string(paths::kFacebookGraph) + "/me") return FacebookGraph(r);
    if (r.path == paths::kTwitterUser) return TwitterUser(r);
    if (r.path == paths::kTwitterEmail) return TwitterEmail(r);
    if (r.path == paths::kSignInDone) {
        return HtmlPage(200, "Giriş tamamlandı",
                        "<h1>Giriş tamamlandı</h1><p>Uygulamaya dönebilirsiniz.</p>");
    }
    return HtmlPage(404, "Bulunamadı", "<h1>Bulunamadı</h1>");
}

void RegisterProviderStandIns(RouteRegistry& registry) {
    for (const std::string& path : ProviderStandIns::Paths()) {
        // The handler captures nothing and goes to Shared(), so several registries in one process
        // see the same consents, codes and tokens.
        registry.AddHttpRoute("*", path, [](HttpContext& c) {
            return ProviderStandIns::Shared().Handle(c.request);
        });
    }
}

PlainResponse ProviderStandIns::Authorize(Provider p, const PlainRequest& r) {
    auto q = r.QueryParams();
    std::string clientId = Get(q, "client_id");
    std::string redirectUri = Get(q, "redirect_uri");
    // Nothing may be redirected before the client and its redirect address are known good.
    if (clientId.empty() || !IsLoopbackRedirect(redirectUri)) {
        return HtmlPage(400, "Geçersiz istek",
                        "<h1>Geçersiz istek</h1><p>Uygulama ya da yönlendirme adresi "
                        "tanınmadı.</p>");
    }
    std::string state = Get(q, "state");
    // Reports an error to the app through its redirect address, with its state so that it can
    // match the answer to its request. Use it only after the loopback check above, and note that
    // it takes no lock, so it may be called while mutex_ is held.
    auto refuse = [&](std::string_view error) {
        std::string query = "error=" + std::string(error);
        if (!state.empty()) query += "&state=" + Escape(state);
        return Redirect(WithQuery(redirectUri, query));
    };
    if (Get(q, "response_type") != "code") return refuse("unsupported_response_type");
    // Only S256 is accepted, and the challenge is checked now, so a malformed one fails here and
    // not at the token endpoint after the user has chosen.
    if (Get(q, "code_challenge_method") != "S256" || !IsBase64UrlOf43(Get(q, "code_challenge"))) {
        return refuse("invalid_request");
    }
    std::string id = RandomId();
    {
        std::lock_guard lock(mutex_);
        // Expired entries go first, so that they do not count against the limit tested next.
        Prune();
        if (consents_.size() >= kMaxEntries) return refuse("temporarily_unavailable");
        consents_[id] = Consent{p,
                                clientId,
                                redirectUri,
                                state,
                                Get(q, "code_challenge"),
                                Get(q, "scope"),
                                Clock::now() + std::chrono::seconds(kConsentSeconds)};
    }
    // The links carry only the consent id. Choose reads the client, redirect address and scope
    // from the stored entry, so editing a link cannot change them.
    std::string choose =
        std::string(PathsOf(p).auth) + std::string(paths::kChooseSuffix) + "?consent=" + id;
    std::string name(ProviderName(p));
    std::string content = "<h1>" + HtmlEscape(name) +
                          " ile oturum açın</h1><p>annebaba uygulamasına " +
                          "devam etmek için bir hesap seçin.</p>";
    for (const auto& a : TestAccounts()) {
        if (a.provider != p) continue;
        std::string detail = p == Provider::Twitter ? "@" + a.username : a.email;
        if (detail.empty()) detail = "e-posta adresi yok";
        // Two escapes for two layers: Escape protects the id inside the URL, then HtmlEscape
        // protects the whole URL inside the attribute, turning its "&" into an entity that the
        // browser undoes.
        content += "<a class=\"account\" data-account=\"" + HtmlEscape(a.id) + "\" href=\"" +
                   HtmlEscape(choose + "&account=" + Escape(a.id)) + "\">" +
                   HtmlEscape(DisplayName(a)) + "<small>" + HtmlEscape(detail) + "</small></a>";
    }
    content += "<a class=\"cancel\" href=\"" + HtmlEscape(choose + "&deny=1") + "\">İptal</a>";
    return HtmlPage(200, name + " ile oturum açın", content);
}

// Trades a consent for a code, or for an error sent to the app. Until the consent is found there
// is no known redirect address, so that failure is shown as a page instead.
PlainResponse ProviderStandIns::Choose(Provider p, const PlainRequest& r) {
    auto q = r.QueryParams();
    Consent consent;
    {
        std::lock_guard lock(mutex_);
        auto it = consents_.find(Get(q, "consent"));
        // An expired consent is treated like an unknown one, because Prune runs only when
        // something is added. A consent shown at another provider's path is refused without being
        // used up.
        if (it == consents_.end() || it->second.provider != p ||
            it->second.expires <= Clock::now()) {
            return HtmlPage(400, "Oturum süresi doldu",
                            "<h1>Oturum süresi doldu</h1><p>Lütfen uygulamadan yeniden "
                            "deneyiniz.</p>");
        }
        // Copied before the erase, which destroys the entry. Finding and erasing under one lock
        // means that of two simultaneous clicks only one gets the consent.
        consent = it->second;
        consents_.erase(it);  // one choice per consent page
    }
    std::string stateQuery = consent.state.empty() ? "" : "&state=" + Escape(consent.state);
    // The presence of "deny" counts, whatever its value. The consent is already gone, so after
    // cancelling the app has to start again at Authorize.
    if (q.contains("deny")) {
        return Redirect(WithQuery(consent.redirectUri, "error=access_denied" + stateQuery));
    }
    // An account that is unknown or belongs to another provider is answered as a denial, just like
    // the cancel link.
    const TestAccount* account = FindTestAccount(p, Get(q, "account"));
    if (!account)
        return Redirect(WithQuery(consent.redirectUri, "error=access_denied" + stateQuery));
    std::string code = RandomId();
    {
        std::lock_guard lock(mutex_);
        Prune();
        if (codes_.size() >= kMaxEntries) {
            return Redirect(
                WithQuery(consent.redirectUri, "error=temporarily_unavailable" + stateQuery));
        }
        // Takes over all that ExchangeCode must compare, plus the chosen account. The state is
        // left out, since its work ends with this redirect.
        codes_[code] = Code{p,
                            consent.clientId,
                            consent.redirectUri,
                            consent.challenge,
                            consent.scope,
                            account->id,
                            Clock::now() + std::chrono::seconds(kCodeSeconds)};
    }
    ab::log::Line(std::string(ProviderName(p)) + " stand-in: consent given");
    return Redirect(WithQuery(consent.redirectUri, "code=" + code + stateQuery));
}

// Checks a code against what was stored with it and issues a token. The code is erased before the
// checks, so a wrong client, address or verifier costs the code and the app must sign in again.
PlainResponse ProviderStandIns::ExchangeCode(Provider p, const PlainRequest& r) {
    auto f = r.method == "POST" ? r.FormParams() : r.QueryParams();
    if (Get(f, "grant_type") != "authorization_code") {
        return OAuthError(400, "unsupported_grant_type", "only authorization_code is supported");
    }
    Code code;
    {
        std::lock_guard lock(mutex_);
        auto it = codes_.find(Get(f, "code"));
        if (it == codes_.end()) return OAuthError(400, "invalid_grant", "unknown or used code");
        code = it->second;
        // A code is good for one exchange, whatever its outcome.
        codes_.erase(it);
    }
    if (code.provider != p || code.expires <= Clock::now()) {
        return OAuthError(400, "invalid_grant", "unknown or expired code");
    }
    if (!SameText(Get(f, "client_id"), code.clientId)) {
        return OAuthError(400, "invalid_client", "the code was issued to another client");
    }
    if (Get(f, "redirect_uri") != code.redirectUri) {
        return OAuthError(400, "invalid_grant", "redirect_uri differs from the authorization");
    }
    // Hashes the verifier afresh and compares it with the stored challenge, which ties the
    // exchange to whoever began the sign-in: the challenge went through the browser, the verifier
    // did not.
    if (!SameText(S256(Get(f, "code_verifier")), code.challenge)) {
        return OAuthError(400, "invalid_grant", "code_verifier does not match the challenge");
    }
    // IssueToken locks mutex_ itself, so the block above must have ended; calling it from inside
    // would deadlock.
    std::string access = IssueToken(p, code.accountId, code.scope);
    if (p == Provider::Google) {
        protocol::GoogleAccessInfo info;
        info.access_token = protocol::Text(access);
        info.token_type = protocol::Text("Bearer");
        info.expires_in = kTokenSeconds;
        return JsonAnswer(200, protocol::ToJsonValue(info));
    }
    protocol::OAuthTokenAnswer answer;
    answer.access_token = protocol::Text(access);
    answer.token_type = protocol::Text("bearer");
    answer.expires_in = kTokenSeconds;
    answer.scope = protocol::Text(code.scope);
    return JsonAnswer(200, protocol::ToJsonValue(answer));
}

std::optional<ProviderStandIns::Token> ProviderStandIns::Bearer(Provider p, const PlainRequest& r) {
    std::string auth = r.Header("Authorization");
    std::string token;
    // The scheme is matched without regard to case, and 7 is the length of "Bearer " with its
    // space. The size must exceed that, so a header without a token does not count. Only Facebook
    // then falls back to the query.
    if (auth.size() > 7 && EqualsNoCase(auth.substr(0, 7), "Bearer ")) {
        token = auth.substr(7);
    } else if (p == Provider::Facebook) {
        token = Get(r.QueryParams(), "access_token");
    }
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(token);
    if (it == tokens_.end() || it->second.provider != p || it->second.expires <= Clock::now()) {
        return std::nullopt;
    }
    // Returns a copy made under the lock, so the caller can go on using it after another thread
    // prunes or evicts the entry.
    return it->second;
}

PlainResponse ProviderStandIns::GoogleUserInfo(const PlainRequest& r) {
    auto token = Bearer(Provider::Google, r);
    // IssueToken does not check its account id, so a live token may name no test account; that
    // gets the same 401 as a bad token.
    const TestAccount* a = token ? FindTestAccount(Provider::Google, token->accountId) : nullptr;
    if (!a) {
        PlainResponse e = OAuthError(401, "invalid_token", "the access token is not valid");
        e.headers.push_back({"WWW-Authenticate", "Bearer error=\"invalid_token\""});
        return e;
    }
    protocol::GoogleUserInfo info;
    info.sub = protocol::Text(a->id);
    info.name = protocol::Text(DisplayName(*a));
    info.given_name = protocol::Text(a->givenName);
    info.family_name = protocol::Text(a->familyName);
    info.email = protocol::Text(a->email);
    info.email_verified = !a->email.empty();
    info.locale = protocol::Text("tr");
    return JsonAnswer(200, protocol::ToJsonValue(info));
}

PlainResponse ProviderStandIns::FacebookGraph(const PlainRequest& r) {
    auto token = Bearer(Provider::Facebook, r);
    const TestAccount* a = token ? FindTestAccount(Provider::Facebook, token->accountId) : nullptr;
    if (!a) {
        return JsonAnswer(400, {{"error",
                                 {{"message", "Invalid OAuth access token."},
                                  {"type", "OAuthException"},
                                  {"code", 190}}}});
    }
    std::string fields = Get(r.QueryParams(), "fields");
    if (fields.empty()) fields = "id,name";
    nlohmann::json out = nlohmann::json::object();
    size_t pos = 0;
    // Walks the comma-separated names as HasScope does. Unknown names are skipped and spaces are
    // not trimmed, so in "id, name" the second entry is " name" and adds nothing.
    while (pos <= fields.size()) {
        size_t comma = fields.find(',', pos);
        if (comma == std::string::npos) comma = fields.size();
        std::string field = fields.substr(pos, comma - pos);
        if (field == "id") out["id"] = a->id;
        if (field == "name") out["name"] = DisplayName(*a);
        if (field == "first_name") out["first_name"] = a->givenName;
        if (field == "last_name") out["last_name"] = a->familyName;
        // Only with the e-mail permission, and only when the account has an address.
        if (field == "email" && !a->email.empty() && HasScope(token->scope, "email")) {
            out["email"] = a->email;
        }
        pos = comma + 1;
    }
    // The id is part of the answer even when "fields" does not ask for it.
    out["id"] = a->id;
    return JsonAnswer(200, out);
}

PlainResponse ProviderStandIns::TwitterUser(const PlainRequest& r) {
    auto token = Bearer(Provider::Twitter, r);
    const TestAccount* a = token ? FindTestAccount(Provider::Twitter, token->accountId) : nullptr;
    if (!a) {
        return JsonAnswer(401,
                          {{"title", "Unauthorized"},
                           {"status", 401},
                           {"errors", {{{"code", 89}, {"message", "Invalid or expired token."}}}}});
    }
    protocol::TwitterUserAnswer answer;
    answer.data.id = protocol::Text(a->id);
    answer.data.name = protocol::Text(DisplayName(*a));
    answer.data.username = protocol::Text(a->username);
    return JsonAnswer(200, protocol::ToJsonValue(answer));
}

PlainResponse ProviderStandIns::TwitterEmail(const PlainRequest& r) {
    auto token = Bearer(Provider::Twitter, r);
    const TestAccount* a = token ? FindTestAccount(Provider::Twitter, token->accountId) : nullptr;
    if (!a) {
        return JsonAnswer(401,
                          {{"errors", {{{"code", 89}, {"message", "Invalid or expired token."}}}}});
    }
    // The token is valid here, so the answer is 403 and not 401. The account must share its
    // address, have one, and have signed in with "users.email"; the second Twitter account fails
    // the first test whatever its scope.
    if (!a->sharesEmail || a->email.empty() || !HasScope(token->scope, "users.email")) {
        return JsonAnswer(
            403, {{"errors",
                   {{{"code", 1001}, {"message", "The user has not shared an e-mail address."}}}}});
    }
    protocol::TwitterEmailAnswer answer;
    answer.email = protocol::Text(a->email);
    return JsonAnswer(200, protocol::ToJsonValue(answer));
}

// The lookup without HTTP, used by ProviderUserId when no provider URL is configured. It applies
// the same rules as Bearer: right provider, not yet expired.
std::optional<std::string> ProviderStandIns::UserIdForToken(Provider p, std::string_view token) {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(std::string(token));
    if (it == tokens_.end() || it->second.provider != p || it->second.expires <= Clock::now()) {
        return std::nullopt;
    }
    return it->second.accountId;
}

std::string ProviderStandIns::IssueToken(Provider p, std::string_view accountId,
                                         std::string scope) {
    std::string token = RandomId();
    std::lock_guard lock(mutex_);
    Prune();
    // Tokens are never refused for room: the oldest live one makes way instead.
    if (tokens_.size() >= kMaxEntries) {
        // All tokens get the same lifetime, so the earliest expiry belongs to the one issued
        // first. The scan covers the whole map because its order is that of the random keys.
        auto oldest = tokens_.begin();
        for (auto it = tokens_.begin(); it != tokens_.end(); ++it) {
            if (it->second.expires < oldest->second.expires) oldest = it;
        }
        tokens_.erase(oldest);
    }
    tokens_[token] = Token{p, std::string(accountId), std::move(scope),
                           Clock::now() + std::chrono::seconds(kTokenSeconds)};
    return token;
}

// Requires mutex_ to be held by the caller and does not lock. It uses the same "expires <= now"
// limit as the lookups, so it removes only what they would refuse already.
void ProviderStandIns::Prune() {
    auto now = Clock::now();
    std::erase_if(consents_, [&](const auto& e) { return e.second.expires <= now; });
    std::erase_if(codes_, [&](const auto& e) { return e.second.expires <= now; });
    std::erase_if(tokens_, [&](const auto& e) { return e.second.expires <= now; });
}

}  // namespace ab::service::providers
