/*
 * Runs one log-in at a time as a chain of steps, beside a list of independent Graph calls, both
 * moved on by Poll(). A log-in goes from the browser's redirect to the token request, then to a
 * request for the user's id, and ends in a stored result. Success and failure both end in
 * FinishLogin(), and Poll() then shows the app again and calls the owner back. The token is kept
 * apart in pendingToken_ until the id is known, so the signed-in state changes in one go.
 */
#include "platform/facebook_client.hpp"

#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "platform/settings.hpp"
#include "protocol/json_record.hpp"
#include "protocol/records/providers.hpp"

namespace ab::platform {
namespace {

using E = Settings::ProviderEndpoint;

// The separator goes in once `out` holds text: {"public_profile", "email"} with ',' gives
// "public_profile,email", and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, char sep) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += sep;
        out += i;
    }
    return out;
}

// The top-level fields of a JSON object as texts (numbers and booleans in their JSON form);
// objects and lists are left out.
std::optional<ProviderDictionary> Dictionary(const std::string& body) {
    // With exceptions off, malformed text gives a discarded value, which is not an object either,
    // so both cases return none.
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    ProviderDictionary d;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it->is_null()) {
            // The key stays, without a value. Callers must therefore test the value as well as the
            // key's presence.
            d[it.key()] = std::nullopt;
        } else if (it->is_string()) {
            d[it.key()] = it->get<std::string>();
        } else if (it->is_primitive()) {
            // Strings were taken above because dump() would put quotes around them. Here 42
            // becomes "42" and true becomes "true".
            d[it.key()] = it->dump();
        }
    }
    return d;
}

// The message of a Graph error answer ({"error":{"message":...}}), else why it failed.
std::string GraphError(const HttpResponse& r) {
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    // ok() only says that an answer arrived, whatever its status code, so the message in the body
    // of a 400 answer is found here.
    if (r.ok() && j.is_object()) {
        auto e = j.find("error");
        if (e != j.end() && e->is_object()) {
            auto m = e->find("message");
            if (m != e->end() && m->is_string()) return m->get<std::string>();
        }
    }
    return oauth::RequestFailure(r);
}

}  // namespace

FacebookClient& FacebookClient::Instance() {
    static FacebookClient client;
    return client;
}

FacebookClient::FacebookClient(oauth::BrowserAuthorization::Clock clock)
    : browser_(std::move(clock)) {}

// Only stores the callbacks; Poll() does the rest. Once the client is initialised, another Init()
// replaces them but does not run the completion again unless Reset() came between.
void FacebookClient::Init(InitCallback onInitComplete, HideCallback onHideApp) {
    onInit_ = std::move(onInitComplete);
    onHide_ = std::move(onHideApp);
    initStarted_ = true;
}

void FacebookClient::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                              LoginCallback callback) {
    // Everything of an earlier attempt goes before the new callback is stored, so an old answer
    // can't reach it. step_ needs no reset here, as each path below sets it to Ready or Browser.
    browser_.Cancel();
    loginRequest_.Cancel();
    loginRequest_ = {};
    pendingToken_.clear();
    loginCallback_ = std::move(callback);
    if (!initialized_) {
        // Even this immediate failure is only stored; the callback runs from the next Poll(), not
        // inside this call.
        FailLogin("the Facebook client is not initialised");
        return;
    }
    const Settings& s = Settings::Get();
    std::string why;
    if (!browser_.Begin({s.Endpoint(E::FacebookAuth), Join(permissions, ','), s.facebookAppId,
                         s.Endpoint(E::GoogleDone)},
                        &why)) {
        FailLogin(why);
        return;
    }
    step_ = Step::Browser;
    // hidden_ can still be set from a log-in that this one replaced. The owner is then not told a
    // second time, and a single onHide_(true) closes the whole stretch.
    if (!hidden_ && onHide_) {
        hidden_ = true;
        onHide_(false);
    }
}

void FacebookClient::API(const std::string& query, const std::string& method,
                         GraphCallback callback) {
    GraphCall call;
    call.callback = std::move(callback);
    if (method == "GET" && IsLoggedIn()) {
        // "me" becomes "/me" and "/me" stays as it is; an empty query addresses the endpoint
        // itself.
        std::string path = query.empty() || query.front() == '/' ? query : "/" + query;
        call.request =
            oauth::GetWithBearer(Settings::Get().Endpoint(E::FacebookGraph) + path, accessToken_);
    }
    // A call without a request is answered with an error at the next Poll().
    graphCalls_.push_back(std::move(call));
}

// Forgets the local copies and sends nothing. A log-in still under way goes on and can sign a user
// in again.
void FacebookClient::LogOut() {
    userId_.clear();
    accessToken_.clear();
}

void FacebookClient::Reset() {
    browser_.Cancel();
    loginRequest_.Cancel();
    // Dropping a handle does not end its transfer, because the backend shares the call, so
    // cancelling comes before the list is cleared.
    for (auto& c : graphCalls_) c.request.Cancel();
    graphCalls_.clear();
    loginRequest_ = {};
    initStarted_ = initialized_ = hidden_ = false;
    onInit_ = {};
    onHide_ = {};
    step_ = Step::Idle;
    loginCallback_ = {};
    ready_ = {};
    pendingToken_.clear();
    LogOut();
}

void FacebookClient::Poll() {
    if (initStarted_ && !initialized_ && !Settings::Get().facebookAppId.empty()) {
        // Set before the callback runs, so that the callback can start a log-in at once. The
        // callback is a copy, which keeps it alive if it calls Init() or Reset().
        initialized_ = true;
        if (auto cb = onInit_) cb();
    }
    StepLogin(browser_.Poll());

    if (step_ == Step::Ready) {
        // State is put back to idle, and the result and callback are taken out of the members,
        // before the owner is called: its callback may start the next log-in, whose state must not
        // be overwritten afterwards.
        step_ = Step::Idle;
        ShowApp();
        FacebookLoginResult result = std::move(ready_);
        ready_ = {};
        if (auto cb = std::move(loginCallback_)) {
            loginCallback_ = {};
            cb(result);
        }
    }

    // Callbacks may start new requests: hand over the finished ones from a snapshot.
    std::vector<GraphCall> finished;
    for (auto it = graphCalls_.begin(); it != graphCalls_.end();) {
        // An empty handle is never done, so it needs its own test; otherwise a call refused in
        // API() would wait forever.
        if (!it->request.valid() || it->request.done()) {
            finished.push_back(std::move(*it));
            it = graphCalls_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& call : finished) {
        FacebookGraphResult r;
        if (!call.request.valid()) {
            r.error = IsLoggedIn() ? "only GET requests are supported" : "not logged in";
        } else {
            const HttpResponse& resp = call.request.response();
            r.rawResult = resp.body;
            auto dict = Dictionary(resp.body);
            std::string why = oauth::RequestFailure(resp);
            // An empty `why` means success. A failed request is reported first, even if its body
            // is a readable object; rawResult holds the body either way.
            if (!why.empty()) {
                r.error = GraphError(resp);
            } else if (!dict) {
                r.error = "the Graph answer is not a JSON object";
            } else {
                r.resultDictionary = std::move(*dict);
            }
        }
        if (call.callback) call.callback(r);
    }
}

// Takes at most one step per call. Each stage puts its own request into loginRequest_, so done()
// refers to the current stage.
void FacebookClient::StepLogin(std::optional<oauth::Redirect> redirect) {
    const Settings& s = Settings::Get();
    switch (step_) {
        case Step::Idle:
        case Step::Ready:
            return;
        case Step::Browser: {
            auto step = oauth::StepBrowserLogin(browser_, redirect, s.Endpoint(E::FacebookToken),
                                                s.facebookAppId);
            using Kind = oauth::BrowserLoginStep::Kind;
            if (step.kind == Kind::Cancelled) {
                log::Line("Facebook log-in: " + step.why);
                FacebookLoginResult r;
                r.cancelled = true;
                FinishLogin(std::move(r));
            } else if (step.kind == Kind::Failed) {
                // A result of none of these three kinds leaves step_ alone, and the next Poll()
                // asks again.
                FailLogin(step.why);
            } else if (step.kind == Kind::TokenRequested) {
                loginRequest_ = std::move(step.tokenRequest);
                step_ = Step::Token;
            }
            return;
        }
        case Step::Token: {
            if (!loginRequest_.done()) return;
            std::string why;
            auto token = oauth::AccessTokenOf(loginRequest_.response(), &why);
            if (!token) {
                FailLogin(why);
                return;
            }
            // Not yet in accessToken_: IsLoggedIn() looks at that alone and would report a user
            // whose id is still unknown.
            pendingToken_ = std::move(*token);
            loginRequest_ =
                oauth::GetWithBearer(s.Endpoint(E::FacebookGraph) + "/me?fields=id", pendingToken_);
            step_ = Step::Me;
            return;
        }
        case Step::Me: {
            if (!loginRequest_.done()) return;
            const HttpResponse& resp = loginRequest_.response();
            if (std::string why = oauth::RequestFailure(resp); !why.empty()) {
                FailLogin("user request failed: " + GraphError(resp));
                return;
            }
            auto dict = Dictionary(resp.body);
            auto id = dict ? dict->find("id") : ProviderDictionary::iterator{};
            // !dict is tested first, so the placeholder iterator is never compared or read.
            // {"id":null} and {"id":""} fail here, while a numeric id passes as its text.
            if (!dict || id == dict->end() || !id->second || id->second->empty()) {
                FailLogin("the user answer holds no id");
                return;
            }
            // Id and token change together. A log-in that fails earlier leaves a previously
            // signed-in user in place.
            userId_ = *id->second;
            accessToken_ = std::move(pendingToken_);
            pendingToken_.clear();
            FacebookLoginResult r;
            r.resultDictionary["user_id"] = userId_;
            FinishLogin(std::move(r));
            return;
        }
    }
}

// Stores the result without calling anyone. Reached from StepLogin(), it is delivered later in the
// same Poll(). Clearing the handle can free the response, so references into it must not be used
// after this.
void FacebookClient::FinishLogin(FacebookLoginResult result) {
    loginRequest_ = {};
    ready_ = std::move(result);
    step_ = Step::Ready;
}

void FacebookClient::FailLogin(const std::string& why) {
    FacebookLoginResult r;
    r.error = why;
    FinishLogin(std::move(r));
}

// Does nothing when the browser never covered the app, as after a log-in that failed at once.
void FacebookClient::ShowApp() {
    if (!hidden_) return;
    hidden_ = false;
    if (onHide_) onHide_(true);
}

}  // namespace ab::platform
