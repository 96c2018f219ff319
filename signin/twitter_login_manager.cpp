/*
 * Runs a Twitter sign-in as a chain of callbacks that ends in the login controller. StartLogin
 * starts the TwitterLogin task, whose session goes to LoginComplete; that stores it and asks for
 * the e-mail address, and either answer to that request passes the stored user on to LoginManager.
 * The client's answers depend on Update polling it. GetTwitterLoginResult runs the same task with
 * the caller's handlers and leaves loginResult_ untouched.
 */
#include "signin/twitter_login_manager.hpp"

#include "common/log.hpp"
#include "core/login_manager.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void TwitterLoginManager::Awake() {
    if (!instance) instance = this;
}

void TwitterLoginManager::Update() {
    // The first manager to wake keeps `instance`; when its scene is gone, the live one takes
    // over (the old scene's objects may still be there when the new ones wake).
    if (!instance) instance = this;
    if (instance.get() == this && client) client->Poll();
}

void TwitterLoginManager::ShowLoading(bool on) {
    if (auto* l = view_.loading.get()) l->SetActive(on);
}

std::string TwitterLoginManager::ErrorLine(const platform::TwitterApiError& error) {
    return "Error code: " + std::to_string(error.code) + " - Error Message: " + error.message;
}

void TwitterLoginManager::StartLogin() {
    // The handlers hold a Ref and check it, so an answer that arrives after this manager is gone
    // is dropped.
    engine::Ref<TwitterLoginManager> self = this;
    auto complete = [self](const platform::TwitterSession& s) {
        if (auto* m = self.get()) m->LoginComplete(s);
    };
    // The same handler serves as success and complete: TwitterLogin uses one for a new log-in and
    // the other for a held session, so LoginComplete is reached either way.
    StartTask(TwitterLogin(
        complete,
        [self](const platform::TwitterApiError& e) {
            if (auto* m = self.get()) m->LoginFailure(e);
        },
        complete, true));
}

// With a session already held, only `complete` is called, not `success`; a caller that needs the
// session in both cases must pass both.
void TwitterLoginManager::GetTwitterLoginResult(SessionCallback success, ErrorCallback failure,
                                                SessionCallback complete) {
    StartTask(TwitterLogin(std::move(success), std::move(failure), std::move(complete), false));
}

engine::Task TwitterLoginManager::TwitterLogin(SessionCallback successCallback,
                                               ErrorCallback failureCallback,
                                               SessionCallback completeCallback, bool showLoading) {
    ShowLoading(showLoading);
    auto started = [c = client] { return c->IsStartupComplete(); };
    // Init and the session check must wait until the client reports its startup complete.
    co_await engine::WaitUntil(started);
    client->Init();
    if (const auto& session = client->Session()) {
        if (completeCallback) completeCallback(*session);
    } else {
        client->LogIn(std::move(successCallback), std::move(failureCallback));
    }
}

void TwitterLoginManager::LoginComplete(const platform::TwitterSession& session) {
    ShowLoading(false);
    // The session's token is not logged.
    log::Line("Twitter user: " + session.userName);
    // Stored before the e-mail request, because both of its handlers take the user id and token
    // from here.
    loginResult_ = session;
    StartRequestEmail();
}

void TwitterLoginManager::StartRequestEmail() {
    // Without a session the whole log-in starts again, and its LoginComplete leads back here.
    if (!client->Session()) {
        StartLogin();
        return;
    }
    engine::Ref<TwitterLoginManager> self = this;
    client->RequestEmail(
        [self](const std::string& email) {
            if (auto* m = self.get()) m->RequestEmailComplete(email);
        },
        [self](const platform::TwitterApiError& e) {
            if (auto* m = self.get()) m->RequestEmailFailure(e);
        });
}

void TwitterLoginManager::RequestEmailComplete(const std::string& email) {
    log::Line("Email: " + email);
    if (LoginManager* lm = LoginManager::instance.get(); lm && loginResult_) {
        lm->Login(LoginService::Twitter, std::to_string(loginResult_->userId), email,
                  loginResult_->userName, "", LoginManager::ProviderProof{loginResult_->authToken});
    }
    ShowLoading(false);
}

// A refused e-mail address does not stop the sign-in: the user id and token go on without address
// or name.
void TwitterLoginManager::RequestEmailFailure(const platform::TwitterApiError& error) {
    log::Line(ErrorLine(error));
    if (LoginManager* lm = LoginManager::instance.get(); lm && loginResult_) {
        lm->Login(LoginService::Twitter, std::to_string(loginResult_->userId),
                  LoginManager::ProviderProof{loginResult_->authToken});
    }
    ShowLoading(false);
}

void TwitterLoginManager::LoginFailure(const platform::TwitterApiError& error) {
    ShowLoading(false);
    log::Line(ErrorLine(error));
}

void TwitterLoginManager::LogOut() {
    if (client->Session()) {
        log::Line("Logging out of Twitter!");
        client->LogOut();
    }
}

}  // namespace ab
