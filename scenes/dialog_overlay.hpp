#pragma once
// The dialog layer of a scene: its own canvas drawn above every screen, holding the
// ErrorDialogManager and its overlay panel, and the two dialog-box templates.
#include "core/error_dialog_manager.hpp"
#include "engine/core/engine.hpp"

namespace ab {

// Builds the root "Dialogs" (a canvas above the others, with the manager) and its inactive,
// full-screen, input-blocking "Dialogs/ErrorPanel". Call from a scene builder.
ErrorDialogManager* BuildDialogOverlay(engine::Engine& e);

// The templates: a rounded card with the wrapped, centred text
// "Scroll/Viewport/Content/Text" and the button "CloseButton" ("Tamam"). The normal card grows
// with its text up to a height that keeps it on the screen, then scrolls the text; the large
// one is tall and scrolls its text.
engine::GameObject* BuildNormalDialog(engine::GameObject& parent);
engine::GameObject* BuildLargeDialog(engine::GameObject& parent);

}  // namespace ab
