#pragma once
// ShowInfoForDebug: a hidden diagnostics display for support, on a control of the settings
// page (the version line). When it starts it fetches the service's diagnostics text; from then
// on ten taps show the text, exactly as the service sent it, in a panel for five seconds.
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"

namespace ab {

namespace engine {
class GameObject;
}
namespace ui {
class Button;
class Text;
}  // namespace ui
struct SettingsPage;
struct MainMenuShell;

class ShowInfoForDebug : public engine::Component {
  public:
    struct View {
        engine::Ref<engine::GameObject> debugInfoPanel;
        engine::Ref<ui::Text> infoText;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // Seconds the panel stays.
    double timer = 5;
    // Taps that open it.
    int32_t clickTarget = 10;

    // One tap (the button's click once the text has arrived).
    void DisplayDebugInfo();

    // ---- run-time state, read only
    ui::Button* button() const { return button_.get(); }
    bool displayingDebugInfoPanel() const { return displayingDebugInfoPanel_; }
    int32_t clickAmount() const { return clickAmount_; }
    // The text arrived and the button counts taps.
    bool armed() const { return armed_; }

  protected:
    void OnEnable() override;
    void Start() override;

  private:
    engine::Task GetDebugInfo();
    engine::Task PeekDebug();

    View view_;
    engine::Ref<ui::Button> button_;
    bool displayingDebugInfoPanel_ = false;
    int32_t clickAmount_ = 0;
    bool armed_ = false;
    engine::Subscription click_;
};

// The panel over the settings page and the controller on the version line. Call inside the
// scene builder, after BuildSettingsPage.
ShowInfoForDebug* BuildDebugInfo(const MainMenuShell& shell, const SettingsPage& settings);

}  // namespace ab
