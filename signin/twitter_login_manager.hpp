#pragma once
// Twitter sign-in through our Twitter client (platform/twitter_client): readies the client,
// logs in (or goes on with the session it holds), asks for the e-mail address and hands the
// user id, address and user name to the login controller with the session's token as proof.
// Account linking asks it for a log-in with its own handlers. One manager per scene; the first
// to wake is `instance`, and it polls the client once per frame.
#include <functional>
#include <optional>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "platform/twitter_client.hpp"

namespace ab {

class TwitterLoginManager : public engine::Component {
  public:
    static inline engine::Ref<TwitterLoginManager> instance;

    using SessionCallback = std::function<void(const platform::TwitterSession&)>;
    using ErrorCallback = std::function<void(const platform::TwitterApiError&)>;

    // The sign-in screen's busy indicator; none in a scene without one.
    struct View {
        engine::Ref<engine::GameObject> loading;
    };
    void SetView(View view) { view_ = std::move(view); }
    const View& view() const { return view_; }

    platform::TwitterClient* client = &platform::TwitterClient::Instance();

    // The session of the last successful log-in.
    const std::optional<platform::TwitterSession>& loginResult() const { return loginResult_; }

    void StartLogin();
    void GetTwitterLoginResult(SessionCallback success, ErrorCallback failure,
                               SessionCallback complete);
    engine::Task TwitterLogin(SessionCallback successCallback, ErrorCallback failureCallback,
                              SessionCallback completeCallback, bool showLoading);

    void LoginComplete(const platform::TwitterSession& session);
    void LoginFailure(const platform::TwitterApiError& error);
    void StartRequestEmail();
    void RequestEmailComplete(const std::string& email);
    void RequestEmailFailure(const platform::TwitterApiError& error);
    void LogOut();

  protected:
    void Awake() override;
    void Update() override;

  private:
    void ShowLoading(bool on);
    static std::string ErrorLine(const platform::TwitterApiError& error);

    View view_;
    std::optional<platform::TwitterSession> loginResult_;
};

}  // namespace ab
