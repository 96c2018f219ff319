#pragma once
// A battery-saver switch on the settings screen. What it should switch is not decided yet, so
// showing and toggling it change nothing; the widget only carries its look.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/graphics.hpp"

namespace ab {

class BatterySaver : public engine::Component {
  public:
    engine::Ref<ui::Image> saverBG;
    engine::Ref<ui::Text> buttonText;
    ui::Color active{0.5f, 0.9f, 0.5f, 1};
    ui::Color disabled{1, 0.5f, 0.5f, 1};

    // The toggle's click action; intentionally inert.
    void ToggleStatus() {}

  protected:
    // Shown: intentionally inert as well.
    void OnEnable() override {}
};

}  // namespace ab
