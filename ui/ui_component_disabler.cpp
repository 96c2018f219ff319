#include "ui/ui_component_disabler.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"

namespace ab {

int RendererExtensions::CountCornersVisibleFrom(const ui::RectTransform& rect,
                                                const ui::Camera& camera) {
    const float w = static_cast<float>(camera.pixelWidth());
    const float h = static_cast<float>(camera.pixelHeight());
    int visible = 0;
    for (const ui::Vec3& corner : rect.GetWorldCorners()) {
        ui::Vec3 s = camera.WorldToScreenPoint(corner);
        if (s.x >= 0 && s.x <= w && s.y >= 0 && s.y <= h) ++visible;
    }
    return visible;
}

void UIComponentDisabler::ToggleComponents(bool toggle) {
    for (auto& c : compsToDisable)
        if (engine::Component* comp = c.get()) comp->SetEnabled(toggle);
}

void UIComponentDisabler::OnEnable() {
    // The watch belongs to this component: hiding the object ends it (a switch half done
    // stays so), showing it starts a new one.
    StartTask(Watch());
}

engine::Task UIComponentDisabler::SwitchOneByOne(bool on) {
    interrupted_ = true;  // until the last one is switched
    for (auto& c : compsToDisable) {
        if (engine::Component* comp = c.get()) comp->SetEnabled(on);
        co_await engine::NextFrame{};
    }
    interrupted_ = false;
}

engine::Task UIComponentDisabler::Watch() {
    // From the next frame: the list item's builder sets the components after adding this.
    co_await engine::NextFrame{};
    if (!rTransform) rTransform = ui::RectOf(&gameObject());
    // A switch cut short by hiding left some components off while the state says on (or the
    // reverse); finished first, a row shown again never lacks its texts.
    if (interrupted_) co_await SwitchOneByOne(enabledStatus_);
    for (;;) {
        if (ui::RectTransform* rt = rTransform.get()) {
            const float y = rt->position().y;
            const bool outside = y >= kBand || y <= -kBand;
            if (outside) {
                if (enabledStatus_ &&
                    RendererExtensions::CountCornersVisibleFrom(*rt, ui::Camera::main()) == 0) {
                    co_await SwitchOneByOne(false);
                    enabledStatus_ = false;
                }
            } else if (!enabledStatus_) {
                co_await SwitchOneByOne(true);
                enabledStatus_ = true;
            }
        }
        co_await engine::NextFrame{};
    }
}

}  // namespace ab
