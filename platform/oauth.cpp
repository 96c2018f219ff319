/*
 * Builds the requests of a browser sign-in, runs one attempt against a loopback listener, and
 * turns what comes back into a step, a token or a reason. An attempt runs Listen, OpenBrowser,
 * then Poll once per frame; the Redirect from Poll goes to StepBrowserLogin, which posts the code,
 * and AccessTokenOf reads the finished answer. The attempt holds the verifier and redirect address
 * that tie the two requests together, so starting another attempt before the code is exchanged
 * would break the pairing. Failures come back as values with an optional text, not as exceptions.
 */
#include "platform/oauth.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "common/html.hpp"
#include "platform/crypto.hpp"
#include "platform/links.hpp"
#include "platform/uri.hpp"
#include "protocol/json_record.hpp"
#include "protocol/records/providers.hpp"

namespace ab::platform::oauth {
namespace {

// 32 bytes are 256 bits; at 6 bits a character that is 42.67, rounded up to 43, which is also the
// shortest code verifier PKCE allows. A smaller number would give verifiers a provider may refuse.
constexpr size_t kRandomBytes = 32;  // 43 characters of base64url

bool IsSecretName(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kSecret = {
        "code", "access_token", "id_token", "refresh_token", "token", "code_verifier"};
    return std::find(kSecret.begin(), kSecret.end(), name) != kSecret.end();
}

// Builds a new table on each call, so the bearer header that GetWithBearer adds stays with that
// one request.
HeaderTable ProviderHeaders() {
    return {{"Content-Type", "application/x-www-form-urlencoded"},
            {"Accept", std::string(kAcceptHeader)}};
}

}  // namespace

// The state and the verifier are drawn separately because the state travels through the browser:
// seeing it must tell nothing about the verifier, which is held back until the code exchange.
Pkce NewPkce() {
    Pkce p;
    p.state = RandomBase64Url(kRandomBytes);
    p.codeVerifier = RandomBase64Url(kRandomBytes);
    p.codeChallenge = S256Challenge(p.codeVerifier);
    return p;
}

// Hashes the verifier's characters as they will be sent, not the random bytes they encode, because
// the provider hashes the text it receives and compares the results.
std::string S256Challenge(std::string_view codeVerifier) {
    return Base64UrlNoPadding(DigestBytes(Sha256(codeVerifier)));
}

std::string LoopbackRedirectUri(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

std::string AuthorizationRequest(const AuthorizationParams& p) {
    std::string url = p.endpoint;
    // An endpoint such as "/auth?x=1" already has a query, so the parameters continue it with '&';
    // a plain "/auth" gets '?'.
    url += p.endpoint.find('?') == std::string::npos ? '?' : '&';
    url += "response_type=code&scope=" + EscapeDataString(p.scope);
    url += "&redirect_uri=" + EscapeDataString(p.redirectUri);
    url += "&client_id=" + EscapeDataString(p.clientId);
    url += "&state=" + EscapeDataString(p.state);
    url += "&code_challenge=" + EscapeDataString(p.codeChallenge);
    url += "&code_challenge_method=S256";
    return url;
}

Redirect ReadRedirect(const std::map<std::string, std::string>& params,
                      std::string_view expectedState) {
    Redirect r;
    if (auto e = params.find("error"); e != params.end()) {
        r.kind = RedirectKind::Error;
        r.error = e->second;
        if (auto d = params.find("error_description"); d != params.end()) r.errorDetail = d->second;
        return r;
    }
    auto code = params.find("code");
    auto state = params.find("state");
    // The kind is still the default Malformed, which is the result when either parameter is
    // missing.
    if (code == params.end() || state == params.end()) return r;
    const std::string& got = state->second;
    // The sizes are compared first because CRYPTO_memcmp reads got.size() bytes from both texts
    // and would run past a shorter expected state.
    bool same = got.size() == expectedState.size() &&
                CRYPTO_memcmp(got.data(), expectedState.data(), got.size()) == 0;
    // Two empty texts compare as equal, so an empty expected state has to be refused on its own;
    // otherwise "state=" would pass with no attempt behind it.
    if (!same || expectedState.empty()) {
        r.kind = RedirectKind::InvalidState;
        r.receivedState = got;
        return r;
    }
    r.kind = RedirectKind::Code;
    r.code = code->second;
    return r;
}

// Copies the query pair by pair and swaps out secret values alone: "?code=abc&lang=en" becomes
// "?code=[redacted]&lang=en". Names and other pairs keep their raw, still escaped spelling.
std::string RedactedQuery(std::string_view query) {
    std::string out;
    // The query parser skips a leading '?', so it is no part of the first name here either.
    if (query.starts_with('?')) {
        out += '?';
        query.remove_prefix(1);
    }
    size_t pos = 0;
    // The bound is inclusive so that an empty last pair is visited: for "a=1&" the second round
    // starts at 4, the size, and writes the closing '&'. An empty query runs once and adds
    // nothing.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string_view::npos) amp = query.size();
        std::string_view pair = query.substr(pos, amp - pos);
        size_t eq = pair.find('=');
        // The list is matched against the unescaped name, so a spelling such as "c%6Fde" is still
        // recognised as "code". Without a '=', eq is npos and the whole pair is the name.
        std::string name = Unescape(pair.substr(0, eq), true);
        if (pos > 0) out += '&';
        if (eq != std::string_view::npos && IsSecretName(name)) {
            out += std::string(pair.substr(0, eq)) + "=[redacted]";
        } else {
            out += pair;
        }
        pos = amp + 1;
    }
    return out;
}

std::string RedirectPage(std::string_view donePage) {
    std::string page =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta http-equiv=\"refresh\" content=\"10;url=";
    // The address sits inside a quoted attribute, where an unescaped quote would end the attribute
    // and turn the rest into markup.
    page += HtmlEscape(donePage);
    page +=
        "\"><title>annebaba</title><style>"
        "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
        "background:#f4f7fb;color:#1f2a37;font:600 22px 'DejaVu Sans',sans-serif}"
        "</style></head><body>Please return to the app.</body></html>";
    return page;
}

// redirectUri must be the same text that went into the authorization request, and codeVerifier the
// one whose challenge was sent there; the provider checks both before it gives a token.
std::string CodeExchangeBody(std::string_view code, std::string_view codeVerifier,
                             std::string_view redirectUri, std::string_view clientId) {
    // Every value is escaped: a code holding '+', '&' or '%' would otherwise change meaning.
    return "code=" + EscapeDataString(code) + "&redirect_uri=" + EscapeDataString(redirectUri) +
           "&client_id=" + EscapeDataString(clientId) +
           "&code_verifier=" + EscapeDataString(codeVerifier) +
           "&scope=&grant_type=authorization_code";
}

RequestHandle PostForm(std::string url, std::string body) {
    return Http::Post(std::move(url), std::move(body), ProviderHeaders());
}

RequestHandle GetWithBearer(std::string url, std::string_view accessToken) {
    HeaderTable h = ProviderHeaders();
    h.Add("Authorization", "Bearer " + std::string(accessToken));
    return Http::Get(std::move(url), std::move(h));
}

// An empty result means success, so callers test for emptiness. The outcome is judged before the
// status code, which is looked at only when r.ok() holds.
std::string RequestFailure(const HttpResponse& r) {
    if (!r.ok()) {
        std::string why(OutcomeName(r.outcome));
        if (!r.error.empty()) why += ": " + r.error;
        return why;
    }
    if (r.httpCode >= 200 && r.httpCode < 300) return {};
    std::string why = "status " + std::to_string(r.httpCode);
    // Only the error name is quoted: the rest of an answer may hold anything.
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    // Parsing does not throw: a body that is not JSON fails this test and leaves the bare status.
    // Both common shapes are read, so with status 400 {"error":"invalid_grant"} gives "status 400
    // (invalid_grant)" and {"error":{"message":"Bad"}} gives "status 400 (Bad)".
    if (j.is_object()) {
        auto e = j.find("error");
        if (e != j.end() && e->is_string()) {
            why += " (" + e->get<std::string>() + ")";
        } else if (e != j.end() && e->is_object()) {
            auto m = e->find("message");
            if (m != e->end() && m->is_string()) why += " (" + m->get<std::string>() + ")";
        }
    }
    return why;
}

BrowserLoginStep StepBrowserLogin(const BrowserAuthorization& browser,
                                  const std::optional<Redirect>& redirect,
                                  const std::string& tokenEndpoint, const std::string& clientId) {
    using Kind = BrowserLoginStep::Kind;
    BrowserLoginStep step;
    // Poll reports a timeout through the status alone and returns no redirect, so without this
    // test the step would read Waiting for ever.
    if (browser.status() == BrowserAuthorization::Status::TimedOut) {
        step.kind = Kind::Cancelled;
        step.why = "no redirect arrived in time";
        return step;
    }
    if (!redirect) return step;
    switch (redirect->kind) {
        case RedirectKind::Error:
            // access_denied is OAuth's name for a refusal by the user, so it counts as a cancelled
            // log-in and leaves step.error empty.
            if (redirect->error == "access_denied") {
                step.kind = Kind::Cancelled;
                step.why = "the log-in was cancelled";
            } else {
                step.kind = Kind::Failed;
                step.error = redirect->error;
                step.why = "authorization refused: " + redirect->error;
                if (!redirect->errorDetail.empty()) step.why += " - " + redirect->errorDetail;
            }
            return step;
        case RedirectKind::InvalidState:
            step.kind = Kind::Failed;
            step.why = "the redirect carried a state that was not sent";
            return step;
        case RedirectKind::Malformed:
            step.kind = Kind::Failed;
            step.why = "malformed authorization response";
            return step;
        case RedirectKind::Code:
            step.kind = Kind::TokenRequested;
            // The body is built now from the attempt's current verifier and address, so the
            // attempt must still be the one that gave this redirect. Cancelling it afterwards does
            // not change the request.
            step.tokenRequest =
                PostForm(tokenEndpoint, CodeExchangeBody(redirect->code, browser.codeVerifier(),
                                                         browser.redirectUri(), clientId));
            return step;
    }
    return step;
}

std::optional<std::string> AccessTokenOf(const HttpResponse& r, std::string* why) {
    if (std::string failure = RequestFailure(r); !failure.empty()) {
        if (why) *why = "token request failed: " + failure;
        return std::nullopt;
    }
    auto token = protocol::FromJson<protocol::OAuthTokenAnswer>(r.body);
    // A 2xx answer can still be unusable: one that yields no record and one with an empty token
    // get the same reason.
    if (!token || token->access_token.empty()) {
        if (why) *why = "the token answer holds no access token";
        return std::nullopt;
    }
    return token->access_token.str();
}

// The starting point of this clock is arbitrary, so only differences between two readings mean
// something. Changes to the system time do not move it.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An empty std::function tests false and would throw when called, so it is replaced here and
// clock_ can be called unchecked.
BrowserAuthorization::BrowserAuthorization(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {}

bool BrowserAuthorization::Begin(const Request& request, std::string* why) {
    // OpenBrowser is skipped when Listen fails, so `why` keeps the first reason.
    return Listen(request, why) && OpenBrowser(why);
}

bool BrowserAuthorization::Listen(const Request& request, std::string* why) {
    // Stops the old listener and sets Idle, so a failure below leaves no half-started attempt.
    Cancel();
    pkce_ = NewPkce();
    int port = FreeLoopbackPort();
    if (port <= 0 || !listener_.Start(port)) {
        if (why) *why = "no loopback port to listen on";
        return false;
    }
    // The address is built after the start, from the port the listener reports, because the
    // browser must come back to exactly that port.
    redirectUri_ = LoopbackRedirectUri(listener_.port());
    authorizationRequest_ =
        AuthorizationRequest({request.endpoint, request.scope, redirectUri_, request.clientId,
                              pkce_.state, pkce_.codeChallenge});
    donePage_ = request.donePage;
    // The wait counts from here rather than from OpenBrowser, and Poll applies it while Listening
    // too.
    startedAt_ = clock_();
    status_ = Status::Listening;
    return true;
}

bool BrowserAuthorization::OpenBrowser(std::string* why) {
    // A second call while Waiting is refused without disturbing the running attempt.
    if (status_ != Status::Listening) {
        if (why) *why = "no attempt is listening";
        return false;
    }
    if (!OpenUrl(authorizationRequest_)) {
        if (why) *why = "the browser could not be opened";
        Cancel();
        return false;
    }
    status_ = Status::Waiting;
    return true;
}

std::optional<Redirect> BrowserAuthorization::Poll() {
    if (status_ == Status::Done) {
        // Respond may leave part of the page unsent, so callers should keep polling after they
        // have received the redirect.
        listener_.Poll();  // finishes writing the page
        return std::nullopt;
    }
    if (status_ != Status::Listening && status_ != Status::Waiting) return std::nullopt;
    // The request is looked for before the time limit, so a redirect found in the very frame the
    // wait runs out still counts.
    if (auto req = listener_.Poll()) {
        // The page is sent before the redirect is judged, so a code, an error and a wrong state
        // are answered alike.
        listener_.Respond(RedirectPage(donePage_));
        status_ = Status::Done;
        return ReadRedirect(req->params, pkce_.state);
    }
    if (clock_() - startedAt_ > waitSeconds) {
        listener_.Stop();
        status_ = Status::TimedOut;
    }
    return std::nullopt;
}

// The verifier, addresses and port text of the old attempt stay readable until the next Listen.
// Listen calls this even before a first start, so it must work on an idle attempt.
void BrowserAuthorization::Cancel() {
    listener_.Stop();
    status_ = Status::Idle;
}

}  // namespace ab::platform::oauth
