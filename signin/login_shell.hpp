#pragma once
// The Login scene as its builder hands it to the sign-in screens: the three panels, the busy
// indicator, the controllers and the layers that outlive the scene. A sign-in method's builder
// (a provider's button) takes what it needs from here and never looks a host up by its path.
// The pointers are valid while the scene lives (the prompts and session objects longer).

namespace ab {

namespace engine {
class GameObject;
}
namespace ui {
class Button;
}  // namespace ui
class EmailLoginManager;
class ErrorDialogManager;
class LoginManager;
class PhoneLoginManager;
class UpdatePromptScript;

struct LoginShell {
    engine::GameObject* canvas = nullptr;  // "LoginCanvas", carrying the LoginManager
    // The provider choice: a column (logo, welcome texts, the sign-in buttons). A provider's
    // button goes in after `phoneButton`; the footer floats at the bottom.
    engine::GameObject* providerChoice = nullptr;
    ui::Button* emailButton = nullptr;
    ui::Button* phoneButton = nullptr;
    engine::GameObject* emailPanel = nullptr;
    engine::GameObject* phonePanel = nullptr;
    engine::GameObject* loading = nullptr;
    LoginManager* manager = nullptr;
    EmailLoginManager* emailLogin = nullptr;
    PhoneLoginManager* phoneLogin = nullptr;
    // The update and rating prompts; they outlive the scene (built once per process).
    UpdatePromptScript* prompts = nullptr;
    ErrorDialogManager* dialogs = nullptr;
};

}  // namespace ab
