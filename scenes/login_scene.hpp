#pragma once
// The Login scene, built in code: the app-state holder (which survives scene loads), the login
// screen's canvas and the dialog layer.
#include "engine/core/engine.hpp"

namespace ab {

inline constexpr const char* kLoginSceneName = "Login";

// Root objects: "GameInstance" (GameInstanceInformation + DontDestroy; built first so the
// holder wakes first), "LoginCanvas" and "Dialogs".
void BuildLoginScene(engine::Engine& e);
// Registers BuildLoginScene under "Login".
void RegisterLoginScene(engine::Engine& e);

}  // namespace ab
