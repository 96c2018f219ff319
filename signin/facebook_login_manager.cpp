/*
 * Runs a Facebook sign-in as a chain of callbacks: LoginFacebook readies the client and asks for
 * the log-in, LoginResult sorts the outcome and requests the profile, and FetchProfileCallback
 * passes the identity to the login controller. The user id comes from the log-in result, the names
 * and e-mail from the profile answer, so `loginResult_` carries the first across to the last step.
 * On success the busy indicator stays on until the profile answer arrives. GetFacebookLoginResult
 * uses only the first step and gives the outcome to its caller's handler.
 */
#include "signin/facebook_login_manager.hpp"

#include "common/log.hpp"
#include "core/login_manager.hpp"
#include "core/service_call.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/time.hpp"

namespace ab {

void FacebookLoginManager::Awake() {
    if (!instance) instance = this;
}

void FacebookLoginManager::Update() {
    // The first manager to wake keeps `instance`; when its scene is gone, the live one takes
    // over (the old scene's objects may still be there when the new ones wake).
    if (!instance) instance = this;
    // Only the manager held by `instance` polls, so several managers alive at once do not poll the
    // shared client more than once a frame.
    if (instance.get() == this && client) client->Poll();
}

void FacebookLoginManager::ShowLoading(bool on) {
    if (auto* l = view_.loading.get()) l->SetActive(on);
}

void FacebookLoginManager::FacebookLogin() {
    // The handler holds a reference instead of `this`: the answer may come after the scene is
    // gone, and it is then dropped.
    engine::Ref<FacebookLoginManager> self = this;
    StartTask(LoginFacebook(
        [self](const platform::FacebookLoginResult& r) {
            if (auto* m = self.get()) m->LoginResult(r);
        },
        true));
}

void FacebookLoginManager::GetFacebookLoginResult(Callback callback) {
    StartTask(LoginFacebook(std::move(callback), false));
}

// The callback is taken by value because the coroutine's frame must keep it across the waiting
// frames. A false `showLoading` also switches off an indicator that was already on.
engine::Task FacebookLoginManager::LoginFacebook(Callback callbackMethod, bool showLoading) {
    ShowLoading(showLoading);
    if (!client->IsInitialized()) {
        engine::Ref<FacebookLoginManager> self = this;
        client->Init(
            [self] {
                if (auto* m = self.get()) m->SetInit();
            },
            [self](bool shown) {
                if (auto* m = self.get()) m->OnHideApp(shown);
            });
    }
    const double started = engine::Time::time();
    // Skipped when the client is ready at once. Otherwise it tests once per frame, up to
    // `initWaitSeconds` (60 by default), and then ends with a dialog; `callbackMethod` is not
    // called in that case.
    while (!client->IsInitialized() && engine::Time::time() - started <= initWaitSeconds) {
        log::Line("Waiting for Facebook to initialize");
        co_await engine::NextFrame();
    }
    if (client->IsInitialized()) {
        client->LogInWithReadPermissions({"public_profile", "email"}, std::move(callbackMethod));
    } else {
        ShowLoading(false);
        ShowMessage(kFacebookFailedMessage);
    }
}

void FacebookLoginManager::SetInit() {
    log::Line(client->IsLoggedIn() ? "Is logged in" : "Is not logged in");
}

void FacebookLoginManager::OnHideApp(bool isGameShown) {
    // The app's clock stands still while the provider covers it.
    engine::Time::SetTimeScale(isGameShown ? 1 : 0);
}

// An error is handled first, whatever the log-in state. A cancelled attempt gets the failure
// dialog only if the client is not logged in; otherwise it ends quietly.
void FacebookLoginManager::LoginResult(const platform::FacebookLoginResult& result) {
    if (result.error) {
        ShowMessage(kUnexpectedErrorMessage);
        log::Line(*result.error);
        ShowLoading(false);
    } else if (client->IsLoggedIn() && !result.cancelled) {
        // Stored before the profile request, because FetchProfileCallback takes `user_id` from it.
        loginResult_ = result;
        engine::Ref<FacebookLoginManager> self = this;
        client->API("/me?fields=first_name,last_name,email", "GET",
                    [self](const platform::FacebookGraphResult& r) {
                        if (auto* m = self.get()) m->FetchProfileCallback(r);
                    });
        // The raw result would hold the access token.
        log::Line("Log-in successful: ");
    } else if (client->IsLoggedIn()) {
        log::Line("Log-in Cancelled!");
        // A cancelled attempt while the client is still logged in also ends that log-in.
        client->LogOut();
        ShowLoading(false);
    } else {
        ShowMessage(kFacebookFailedMessage);
        ShowLoading(false);
    }
}

void FacebookLoginManager::FetchProfileCallback(const platform::FacebookGraphResult& result) {
    // Switched off first, so each path below leaves the indicator off.
    ShowLoading(false);
    log::Line(result.error ? *result.error : result.rawResult);
    // A missing key (or user id) ends the sign-in with a dialog; a null value goes as "null".
    std::string missing;
    // Gives nullopt for a missing key and notes only the first one: with both `email` and
    // `last_name` missing, the log names `email`. The later reads still run.
    auto read = [&](const platform::ProviderDictionary& d,
                    const std::string& key) -> std::optional<std::string> {
        auto it = d.find(key);
        if (it == d.end()) {
            if (missing.empty()) missing = "the key '" + key + "' is missing";
            return std::nullopt;
        }
        return it->second.value_or("null");
    };
    // A named local, so that the `login` reference below stays valid when there is no stored
    // result.
    const platform::ProviderDictionary none;
    const platform::ProviderDictionary& login =
        loginResult_ ? loginResult_->resultDictionary : none;
    LoginManager::ProviderProof proof{client->AccessToken()};
    LoginManager* lm = LoginManager::instance.get();
    // An error that is present but empty counts as success.
    if (!result.error || result.error->empty()) {
        auto id = read(login, "user_id");
        auto email = read(result.resultDictionary, "email");
        auto first = read(result.resultDictionary, "first_name");
        auto last = read(result.resultDictionary, "last_name");
        // An empty `missing` means that all four reads gave a value, which makes the dereferences
        // below valid.
        if (missing.empty()) {
            if (lm) lm->Login(LoginService::Facebook, *id, *email, *first, *last, proof);
            return;
        }
    } else {
        log::Line(*result.error);
        auto it = login.find("user_id");
        // The profile request failed, but the user id from the log-in is enough to sign in without
        // names or e-mail. Unlike in `read`, a null id does not pass as "null" here; it leads to
        // the dialog.
        if (it != login.end() && it->second) {
            if (lm) lm->Login(LoginService::Facebook, *it->second, proof);
            return;
        }
        missing = "the log-in result has no user id";
    }
    log::Line("Exception while trying to login with Facebook: " + missing);
    ShowMessage(kUnexpectedErrorMessage);
}

void FacebookLoginManager::LogOut() {
    if (client->IsLoggedIn()) {
        log::Line("Logging out of Facebook!");
        client->LogOut();
    }
}

}  // namespace ab
