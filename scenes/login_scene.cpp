#include "scenes/login_scene.hpp"

#include "core/dont_destroy.hpp"
#include "core/game_instance_information.hpp"
#include "engine/ui/widgets.hpp"
#include "scenes/dialog_overlay.hpp"

namespace ab {

void BuildLoginScene(engine::Engine& e) {
    // A holder that survives from an earlier load makes this one a duplicate, which removes
    // itself after re-reading the stores.
    engine::GameObject* holder = e.CreateObject("GameInstance");
    holder->AddComponent<GameInstanceInformation>();
    holder->AddComponent<DontDestroy>();

    engine::GameObject* canvas = ui::MakeCanvas(e, "LoginCanvas");
    ui::Text* title = ui::MakeText(canvas, "Title", "annebaba", 96, ui::palette::kBrand,
                                   ui::TextAnchor::MiddleCenter);
    title->fontStyle = ui::FontStyle::Bold;
    ui::RectOf(&title->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -360}, {900, 160});
    // The sign-in panels are added here by the login screen.
    ui::MakeObject(canvas, "LoginPanel");

    BuildDialogOverlay(e);
}

void RegisterLoginScene(engine::Engine& e) {
    e.RegisterScene(kLoginSceneName, BuildLoginScene);
}

}  // namespace ab
