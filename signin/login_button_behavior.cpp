/*
 * Connects the button on the same object to Login, which runs the function registered for its
 * method. The method is read at each tap, so it may be set after the component is added, as
 * BuildProviderButtons does.
 */
#include "signin/login_button_behavior.hpp"

#include "common/log.hpp"

namespace ab {

void LoginButtonBehavior::Start() {
    selfButton_ = GetComponent<ui::Button>();
    selfButton_.Do([this](ui::Button& b) { click_ = b.onClick.AddListener([this] { Login(); }); });
}

void LoginButtonBehavior::Login() {
    switch (loginMethod) {
        case LoginMethod::None:
            log::Line("No login method selected");
            return;
        case LoginMethod::Google:
            return;
        case LoginMethod::Facebook:
            // Tested first because calling an empty std::function throws.
            if (facebookLogin)
                facebookLogin();
            else
                log::Line("Facebook sign-in is not available in this build");
            return;
        case LoginMethod::Twitter:
            if (twitterLogin)
                twitterLogin();
            else
                log::Line("Twitter sign-in is not available in this build");
            return;
    }
}

}  // namespace ab
