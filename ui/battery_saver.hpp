#pragma once
// The battery-saver switch of the settings screen. On, the app runs at most 30 frames per second
// and drops to 5 after a minute without input (AdaptiveFramerateManager); the state is kept in
// the preferences and shown by the row's colour and label.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/graphics.hpp"

namespace ab {

class BatterySaver : public engine::Component {
  public:
    // The switch's background and label, given once by the settings page.
    struct View {
        engine::Ref<ui::Image> saverBG;
        engine::Ref<ui::Text> buttonText;
    };
    void SetView(View view) { view_ = std::move(view); }
    const View& view() const { return view_; }
    ui::Color active{0.5f, 0.9f, 0.5f, 1};
    ui::Color disabled{1, 0.5f, 0.5f, 1};

    // The switch's click action: turns the saver on or off and remembers it.
    void ToggleStatus();
    bool isOn() const;

  protected:
    // Shown: the row shows the stored state.
    void OnEnable() override;

  private:
    void ShowState(bool on);
    View view_;
};

}  // namespace ab
