/*
 * Runs the Google sign-in as one task of three nested coroutines: AskForConsent gets a code
 * through the browser, PerformCodeExchange turns it into an access token, and UserInfoCall uses
 * the token to learn the user's id and calls Login. Each step awaits the next, so stopping or
 * querying `attempt_` covers the whole chain. The state, verifier and redirect address are made
 * afresh per attempt and live in the coroutine. Most failures are only logged; a user-info answer
 * without a usable id also shows a dialog.
 */
#include "signin/google_login_manager.hpp"

#include "common/log.hpp"
#include "core/login_manager.hpp"
#include "core/service_call.hpp"
#include "engine/core/time.hpp"
#include "platform/crypto.hpp"
#include "platform/links.hpp"
#include "platform/oauth.hpp"
#include "platform/settings.hpp"
#include "protocol/json_record.hpp"

namespace ab {
namespace {

namespace oauth = platform::oauth;
using E = platform::Settings::ProviderEndpoint;

constexpr const char* kScope = "openid profile email";

}  // namespace

// The reference is read once here; if it is empty when the user info arrives, UserInfoCall logs
// that and no login is made.
void GoogleLoginManager::Start() {
    lManager = LoginManager::instance;
}

void GoogleLoginManager::Update() {
    // The last redirect page may still be on its way to the browser.
    if (answered_) answered_->Poll();
}

void GoogleLoginManager::output(const std::string& text) {
    log::Line(text);
}

int GoogleLoginManager::GetRandomUnusedPort() {
    return platform::FreeLoopbackPort();
}

std::string GoogleLoginManager::randomDataBase64url(size_t length) {
    return platform::RandomBase64Url(length);
}

std::string GoogleLoginManager::base64urlencodeNoPadding(const std::string& bytes) {
    return platform::Base64UrlNoPadding(bytes);
}

// Gives the digest's bytes, not hex text, since the PKCE challenge is the base64url form of the 32
// raw bytes: 43 characters without padding.
std::string GoogleLoginManager::sha256(const std::string& text) {
    return platform::DigestBytes(platform::Sha256(text));
}

void GoogleLoginManager::StartLoginSequence() {
    // Each tap is a new attempt: new port, state and verifier; the earlier one ends here.
    StopTask(attempt_);
    attempt_ = StartTask(AskForConsent());
}

engine::Task GoogleLoginManager::AskForConsent() {
    const platform::Settings& settings = platform::Settings::Get();
    const std::string state = randomDataBase64url(32);
    const std::string code_verifier = randomDataBase64url(32);
    // The browser request carries only this hash. The verifier itself is sent later with the code,
    // which lets the token endpoint tie the two requests together.
    const std::string code_challenge = base64urlencodeNoPadding(sha256(code_verifier));

    const int port = GetRandomUnusedPort();
    // The same address goes into the consent request and the code exchange; OAuth requires the two
    // to match.
    const std::string redirectURI = oauth::LoopbackRedirectUri(port);
    output("redirect URI: " + redirectURI);
    auto listener = std::make_unique<platform::LoopbackListener>();
    // Listening starts before the browser opens, so a quick redirect finds the port in use. The
    // listener belongs to this coroutine until it has answered, so an early `co_return` destroys
    // it.
    if (port <= 0 || !listener->Start(port)) {
        output("Cannot listen for the sign-in redirect on " + redirectURI);
        co_return;
    }
    output("Listening..");

    const std::string authorizationRequest =
        oauth::AuthorizationRequest({settings.Endpoint(E::GoogleAuth), kScope, redirectURI,
                                     settings.googleClientId, state, code_challenge});
    co_await engine::EndOfFrame();
    if (!platform::OpenUrl(authorizationRequest)) {
        output("The browser could not be opened for the Google sign-in");
        co_return;
    }

    // The redirect may never come (the parent left the browser): the wait has a limit, on
    // unscaled time, and never blocks a frame.
    const double started = engine::Time::unscaledTime();
    std::optional<platform::LoopbackRequest> request;
    // Poll gives nothing until a request has come in. The time limit is tested only after an empty
    // poll, so a redirect that is already there wins over an expired wait.
    while (!(request = listener->Poll())) {
        if (engine::Time::unscaledTime() - started > redirectWaitSeconds) {
            output("No sign-in redirect arrived; the Google sign-in was given up");
            co_return;
        }
        co_await engine::NextFrame();
    }
    // The page is sent before the parameters are examined, so the browser gets the same answer for
    // a refusal or a wrong state as for a code.
    listener->Respond(oauth::RedirectPage(settings.Endpoint(E::GoogleDone)));
    // Ownership moves to the member so that Update can go on polling after this coroutine ends. It
    // replaces the previous attempt's listener; `request` is a separate local and stays usable.
    answered_ = std::move(listener);

    // The state sent with the request is compared with the one that came back; of the four
    // outcomes only Code goes on to the token exchange.
    oauth::Redirect redirect = oauth::ReadRedirect(request->params, state);
    switch (redirect.kind) {
        case oauth::RedirectKind::Error:
            output("OAuth authorization error: " + redirect.error + ".");
            co_return;
        case oauth::RedirectKind::InvalidState:
            output("Received request with invalid state (" + redirect.receivedState + ")");
            co_return;
        case oauth::RedirectKind::Malformed:
            output("Malformed authorization response. " + oauth::RedactedQuery(request->query));
            co_return;
        case oauth::RedirectKind::Code:
            output("Authorization code received.");
            co_await PerformCodeExchange(std::move(redirect.code), code_verifier, redirectURI);
            co_return;
    }
}

// The strings are taken by value, so the coroutine's frame owns them while it is suspended.
engine::Task GoogleLoginManager::PerformCodeExchange(std::string code, std::string code_verifier,
                                                     std::string redirectURI) {
    output("Exchanging code for tokens...");
    const platform::Settings& settings = platform::Settings::Get();
    std::string body =
        oauth::CodeExchangeBody(code, code_verifier, redirectURI, settings.googleClientId);
    platform::RequestHandle request =
        oauth::PostForm(settings.Endpoint(E::GoogleToken), std::move(body));
    auto exchanged = [request] { return request.done(); };
    co_await engine::WaitUntil(exchanged);
    // The answer holds tokens: only why it failed is logged.
    if (std::string why = oauth::RequestFailure(request.response()); !why.empty()) {
        output("Token request failed: " + why);
        co_return;
    }
    auto info = protocol::FromJson<GoogleAccessInfo>(request.response().body);
    // An answer that cannot be parsed and one with an empty token end the same way, before any
    // user-info request.
    if (!info || info->access_token.empty()) {
        output("Token answer holds no access token");
        co_return;
    }
    co_await UserInfoCall(info->access_token.str());
}

engine::Task GoogleLoginManager::UserInfoCall(std::string access_token) {
    output("Making API Call to Userinfo...");
    platform::RequestHandle request =
        oauth::GetWithBearer(platform::Settings::Get().Endpoint(E::GoogleUserInfo), access_token);
    auto answered = [request] { return request.done(); };
    co_await engine::WaitUntil(answered);
    const platform::HttpResponse& response = request.response();
    if (std::string why = oauth::RequestFailure(response); !why.empty()) {
        output("Userinfo request failed: " + why);
        co_return;
    }
    auto info = protocol::FromJson<GoogleUserInfo>(response.body);
    // `sub` is the user's identifier for Login, so an answer without it cannot sign in, even if it
    // parsed.
    if (info && !info->sub.empty()) {
        if (LoginManager* lm = lManager.get()) {
            // The access token goes along as proof beside the id.
            lm->Login(LoginService::Google, info->sub.str(),
                      LoginManager::ProviderProof{access_token});
        } else {
            output("No login controller for the Google sign-in");
        }
    } else {
        ShowMessage(kGoogleFailedMessage);
    }
    output(response.body);
}

}  // namespace ab
