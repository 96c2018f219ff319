#pragma once
// Facebook sign-in through our Facebook client (platform/facebook_client): readies the client,
// starts its log-in, reads the profile and hands the user id, e-mail and names to the login
// controller with the client's token as proof. Account linking asks it for a log-in with its
// own result handler. One manager per scene; the first to wake is `instance`, and it polls the
// client once per frame.
#include <functional>
#include <optional>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "platform/facebook_client.hpp"

namespace ab {

inline constexpr std::string_view kFacebookFailedMessage = "Facebook'a bağlanılamadı!";
inline constexpr std::string_view kUnexpectedErrorMessage = "Beklenmedik bir hata oluştu!";

class FacebookLoginManager : public engine::Component {
  public:
    static inline engine::Ref<FacebookLoginManager> instance;

    using Callback = std::function<void(const platform::FacebookLoginResult&)>;

    // The sign-in screen's busy indicator; none in a scene without one.
    struct View {
        engine::Ref<engine::GameObject> loading;
    };
    void SetView(View view) { view_ = std::move(view); }
    const View& view() const { return view_; }

    // How long the client may take to become ready before the sign-in gives up.
    double initWaitSeconds = 60;
    // The client this manager drives (the process's own unless a test sets another).
    platform::FacebookClient* client = &platform::FacebookClient::Instance();

    // The result of the last successful log-in (it carries the user id).
    const std::optional<platform::FacebookLoginResult>& loginResult() const { return loginResult_; }

    // Sign in from the sign-in screen.
    void FacebookLogin();
    // A log-in for another screen, with its own result handler and without the busy indicator.
    void GetFacebookLoginResult(Callback callback);
    engine::Task LoginFacebook(Callback callbackMethod, bool showLoading);

    void LoginResult(const platform::FacebookLoginResult& result);
    void FetchProfileCallback(const platform::FacebookGraphResult& result);
    void SetInit();
    void OnHideApp(bool isGameShown);
    void LogOut();

  protected:
    void Awake() override;
    void Update() override;

  private:
    void ShowLoading(bool on);

    View view_;
    std::optional<platform::FacebookLoginResult> loginResult_;
};

}  // namespace ab
