#pragma once
// The widget gallery: one scene that shows every widget of the toolkit, for screenshots and
// for checking the look by eye. Reached with `annebaba --gallery`, not from the app.
#include "engine/core/engine.hpp"

namespace ab::ui {

inline constexpr const char* kGallerySceneName = "Gallery";
void BuildGalleryScene(engine::Engine& e);
void RegisterGalleryScene(engine::Engine& e);

}  // namespace ab::ui
