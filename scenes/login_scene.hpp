#pragma once
// The Login scene, built in code: the app-state holder (which survives scene loads), the
// session services and the prompt layer (created once, they survive too), the login screen
// with its three panels and the busy indicator, and the dialog layer.
#include "engine/core/engine.hpp"
#include "signin/login_shell.hpp"
#include "signin/provider_buttons.hpp"

namespace ab {

inline constexpr const char* kLoginSceneName = "Login";

// Root objects: "GameInstance" (built first so the holder wakes first), "Session" and
// "Prompts" (only while none survives from an earlier load), "LoginCanvas" and "Dialogs".
//
// Paths under LoginCanvas:
//   LoginPanel/EmailButton, LoginPanel/PhoneButton
//   EmailPanel/Back, EmailPanel/Tabs/SignInTab, EmailPanel/Tabs/SignUpTab,
//   EmailPanel/SignIn/{Email,Password,Submit},
//   EmailPanel/SignUp/{Name,Surname,Email,Password,Submit} PhonePanel/... the same with Phone
//   instead of Email Loading
// Under Prompts: UpdatePanel/Card/{Update,Later}, RatePanel/Card/{Rate,NotNow}.
LoginShell BuildLoginScene(engine::Engine& e);

// Everything the scene's builders made: the shell and each sign-in method's parts.
struct LoginScene {
    LoginShell shell;
    ProviderButtons providers;
};
LoginScene BuildLogin(engine::Engine& e);
// Registers BuildLogin under "Login". With `built`, each load also writes what it built there
// (tests read the scene's parts from it).
void RegisterLoginScene(engine::Engine& e, LoginScene* built = nullptr);

}  // namespace ab
