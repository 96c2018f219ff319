/*
 * Runs a log-in as a state machine that Poll() moves forward: the browser redirect leads to a
 * token request, the token to a user request, and the user answer to a session. Either outcome is
 * parked in readySession_ or readyError_ with the step at Ready, and Poll() hands it to the
 * caller's callback. E-mail requests run beside the log-in in their own list and carry the token
 * of session_. Nothing here locks, so calls belong on the thread that polls.
 */
#include "platform/twitter_client.hpp"

#include <charconv>

#include "common/log.hpp"
#include "platform/settings.hpp"
#include "protocol/json_record.hpp"
#include "protocol/records/providers.hpp"

namespace ab::platform {
namespace {

using E = Settings::ProviderEndpoint;

// What the app asks Twitter for: the user and, when the user agrees, the e-mail address.
constexpr std::string_view kScope = "users.read users.email";

// The whole text must be one positive number that fits 64 bits. "12a" stops at the 'a', short of
// the end, and is refused, as are empty text, an overflow, "0" and negative numbers.
std::optional<int64_t> ParseUserId(const std::string& text) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return std::nullopt;
    return v;
}

}  // namespace

TwitterApiError TwitterErrorOf(const HttpResponse& r) {
    if (!r.ok()) return {TwitterApiError::kUnreachable, oauth::RequestFailure(r)};
    // Parsed with exceptions off: a body that is not JSON gives a discarded value, which is no
    // object, so the HTTP status below is used. An empty "errors" list ends there too.
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (j.is_object() && j.contains("errors")) {
        protocol::TwitterErrorAnswer a;
        protocol::FromJsonValue(j, a);
        if (!a.errors.empty()) return {a.errors.front().code, a.errors.front().message.str()};
    }
    return {r.httpCode, oauth::RequestFailure(r)};
}

TwitterClient& TwitterClient::Instance() {
    static TwitterClient client;
    return client;
}

TwitterClient::TwitterClient(oauth::BrowserAuthorization::Clock clock)
    : browser_(std::move(clock)) {}

void TwitterClient::LogIn(SessionCallback success, ErrorCallback failure) {
    // Parked results are cleared along with the running requests, so an outcome of the old attempt
    // cannot reach the new callbacks. session_ stays: an earlier session remains in use until a
    // new log-in succeeds.
    browser_.Cancel();
    loginRequest_.Cancel();
    loginRequest_ = {};
    pendingToken_.clear();
    readyError_.reset();
    readySession_.reset();
    success_ = std::move(success);
    failure_ = std::move(failure);
    const Settings& s = Settings::Get();
    std::string why;
    if (!browser_.Begin({s.Endpoint(E::TwitterAuth), std::string(kScope), s.twitterClientId,
                         s.Endpoint(E::GoogleDone)},
                        &why)) {
        // Fail() only parks the error, so the failure callback runs from the next Poll() and not
        // from inside LogIn().
        Fail(TwitterApiError::kNoBrowser, why);
        return;
    }
    step_ = Step::Browser;
}

void TwitterClient::RequestEmail(EmailCallback complete, ErrorCallback failure) {
    EmailCall call;
    call.complete = std::move(complete);
    call.failure = std::move(failure);
    if (session_) {
        call.request =
            oauth::GetWithBearer(Settings::Get().Endpoint(E::TwitterEmail), session_->authToken);
    }
    // A call without a request fails at the next Poll().
    emailCalls_.push_back(std::move(call));
}

void TwitterClient::Reset() {
    browser_.Cancel();
    loginRequest_.Cancel();
    for (auto& c : emailCalls_) c.request.Cancel();
    emailCalls_.clear();
    loginRequest_ = {};
    startupComplete_ = initialized_ = false;
    session_.reset();
    step_ = Step::Idle;
    success_ = {};
    failure_ = {};
    pendingToken_.clear();
    readyError_.reset();
    readySession_.reset();
}

void TwitterClient::Poll() {
    startupComplete_ = true;
    // Stepped before the Ready check, so a log-in that finishes here is delivered in the same
    // Poll().
    StepLogin(browser_.Poll());

    if (step_ == Step::Ready) {
        // Everything is moved out and the step is back at Idle before a callback runs, so a
        // callback may start the next LogIn() without its state being wiped afterwards. The
        // explicit resets are needed because a moved-from optional still holds a value.
        step_ = Step::Idle;
        auto success = std::move(success_);
        auto failure = std::move(failure_);
        success_ = {};
        failure_ = {};
        auto session = std::move(readySession_);
        auto error = std::move(readyError_);
        readySession_.reset();
        readyError_.reset();
        if (session && success) success(*session);
        if (error && failure) failure(*error);
    }

    // Finished calls leave emailCalls_ before their callbacks run: a callback that calls
    // RequestEmail() appends to that vector, which would invalidate the iterator of a loop over
    // it.
    std::vector<EmailCall> finished;
    for (auto it = emailCalls_.begin(); it != emailCalls_.end();) {
        if (!it->request.valid() || it->request.done()) {
            finished.push_back(std::move(*it));
            it = emailCalls_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& call : finished) {
        if (!call.request.valid()) {
            if (call.failure) call.failure({TwitterApiError::kNoSession, "no session"});
            continue;
        }
        const HttpResponse& resp = call.request.response();
        if (!oauth::RequestFailure(resp).empty()) {
            if (call.failure) call.failure(TwitterErrorOf(resp));
            continue;
        }
        auto answer = protocol::FromJson<protocol::TwitterEmailAnswer>(resp.body);
        if (!answer || answer->email.empty()) {
            if (call.failure) call.failure({TwitterApiError::kBadAnswer, "no e-mail address"});
            continue;
        }
        if (call.complete) call.complete(answer->email.str());
    }
}

// Makes at most one transition per call. A step whose request is still running returns and is
// looked at again at the next Poll().
void TwitterClient::StepLogin(std::optional<oauth::Redirect> redirect) {
    const Settings& s = Settings::Get();
    switch (step_) {
        case Step::Idle:
        case Step::Ready:
            return;
        case Step::Browser: {
            // A result of another kind than the three below leaves the step at Browser, so the
            // wait goes on.
            auto step = oauth::StepBrowserLogin(browser_, redirect, s.Endpoint(E::TwitterToken),
                                                s.twitterClientId);
            using Kind = oauth::BrowserLoginStep::Kind;
            if (step.kind == Kind::Cancelled) {
                Fail(TwitterApiError::kCancelled, step.why);
            } else if (step.kind == Kind::Failed) {
                Fail(TwitterApiError::kBadRedirect, step.why);
            } else if (step.kind == Kind::TokenRequested) {
                loginRequest_ = std::move(step.tokenRequest);
                step_ = Step::Token;
            }
            return;
        }
        case Step::Token: {
            if (!loginRequest_.done()) return;
            const HttpResponse& resp = loginRequest_.response();
            std::string why;
            auto token = oauth::AccessTokenOf(resp, &why);
            if (!token) {
                // A request that succeeded but holds no token is a bad answer. Otherwise the
                // provider's code is passed on: status 400 without an "errors" entry gives 400.
                int code = oauth::RequestFailure(resp).empty() ? TwitterApiError::kBadAnswer
                                                               : TwitterErrorOf(resp).code;
                Fail(code, why);
                return;
            }
            // The token stays apart from session_ until the user id is known, so a log-in that
            // fails at the user request leaves no half-filled session.
            pendingToken_ = std::move(*token);
            // This replaces the request that resp refers to, so resp must not be used from here
            // on.
            loginRequest_ = oauth::GetWithBearer(s.Endpoint(E::TwitterUser), pendingToken_);
            step_ = Step::User;
            return;
        }
        case Step::User: {
            if (!loginRequest_.done()) return;
            const HttpResponse& resp = loginRequest_.response();
            if (!oauth::RequestFailure(resp).empty()) {
                Fail(TwitterErrorOf(resp).code,
                     "user request failed: " + TwitterErrorOf(resp).message);
                return;
            }
            auto user = protocol::FromJson<protocol::TwitterUserAnswer>(resp.body);
            auto id = user ? ParseUserId(user->data.id.str()) : std::nullopt;
            if (!id) {
                Fail(TwitterApiError::kBadAnswer, "the user answer holds no user id");
                return;
            }
            TwitterSession session;
            session.userId = *id;
            session.userName = user->data.username.str();
            session.authToken = std::move(pendingToken_);
            pendingToken_.clear();
            // session_ takes a copy and is set before the success callback runs, so that callback
            // can already call RequestEmail().
            session_ = session;
            readySession_ = std::move(session);
            loginRequest_ = {};
            step_ = Step::Ready;
            return;
        }
    }
}

// Ends the log-in from whichever step it is in. Dropping loginRequest_ ends the use of its
// response, so callers build the message first. session_ is not touched.
void TwitterClient::Fail(int code, std::string message) {
    loginRequest_ = {};
    pendingToken_.clear();
    readyError_ = TwitterApiError{code, std::move(message)};
    step_ = Step::Ready;
}

}  // namespace ab::platform
