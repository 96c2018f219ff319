#pragma once
// The provider sign-ins of the Login scene: a divider and a row of three buttons (Google,
// Facebook, Twitter) in the provider choice after the phone button, and the three provider
// controllers on the scene's canvas.
#include "engine/ui/picture.hpp"
#include "signin/login_shell.hpp"

namespace ab {

class FacebookLoginManager;
class GoogleLoginManager;
class TwitterLoginManager;

struct ProviderButtons {
    ui::Button* google = nullptr;
    ui::Button* facebook = nullptr;
    ui::Button* twitter = nullptr;
    GoogleLoginManager* googleLogin = nullptr;
    FacebookLoginManager* facebookLogin = nullptr;
    TwitterLoginManager* twitterLogin = nullptr;
};

ProviderButtons BuildProviderButtons(const LoginShell& shell);

// An outlined icon of ours in another colour ("#RRGGBB" in place of the brand blue).
ui::Picture TintedIcon(const char* name, const char* hexColour);

}  // namespace ab
