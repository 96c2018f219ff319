#pragma once
// Dialog boxes: every message the app shows the parent (service errors, form checks,
// confirmations) is a small card with the text and a close button, laid over the current
// screen. The manager copies one of two templates onto its overlay panel, keeps the open boxes
// stacked (newest on top) and hides the overlay when the last one is closed.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class ErrorDialogBehavior;

// Builds a fresh dialog box as the last child of `parent` and returns its root object, which
// carries an ErrorDialogBehavior.
using DialogTemplate = std::function<engine::GameObject*(engine::GameObject& parent)>;

class ErrorDialogManager : public engine::Component {
  public:
    enum class DialogType : int { Normal = 0, Large = 1 };

    // The live manager (one per scene).
    static inline engine::Ref<ErrorDialogManager> instance;

    // The templates and the overlay, given once by the scene's dialog layer (all required).
    struct View {
        DialogTemplate errorDialogTemplate;       // type Normal
        DialogTemplate largeErrorDialogTemplate;  // type Large, for long texts
        // The overlay that holds the open boxes; inactive while there are none.
        engine::Ref<engine::GameObject> errorPanel;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // The open boxes, oldest first.
    const std::vector<engine::Ref<engine::GameObject>>& dialogs() const { return dialogs_; }
    // The close button's colour of boxes opened from now on; none keeps the template's own.
    std::optional<ui::Color> buttonColor;

    // Opens a box showing `errorText` unchanged (an empty text gives an empty box). Any type
    // other than Large uses the Normal template. Returns the new box (none without a panel).
    engine::GameObject* SpawnCustomDialogBox(std::string errorText, DialogType dialogType);
    engine::GameObject* SpawnCustomDialogBox(std::string errorText, int dialogType) {
        return SpawnCustomDialogBox(std::move(errorText), static_cast<DialogType>(dialogType));
    }
    // Closes one box; the overlay hides when it was the last.
    void RemoveDialogBox(engine::GameObject* dialog);
    // Closes every box and hides the overlay.
    void CloseErrorPanel();

  protected:
    void Awake() override;

  private:
    View view_;
    std::vector<engine::Ref<engine::GameObject>> dialogs_;
};

// While its object is shown, boxes opened over it take `color` on their close button (a
// screen with its own accent colour), so a message matches the screen it belongs to.
class DialogAccent : public engine::Component {
  public:
    ui::Color color;

  protected:
    void OnEnable() override;
    void OnDisable() override;
};

class ErrorDialogBehavior : public engine::Component {
  public:
    // The box's message and close button, given once by its template (both required).
    struct View {
        engine::Ref<ui::Text> errorText;
        engine::Ref<ui::Button> closeButton;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // Sets the box's text.
    void AdjustSelf(const std::string& text);
    // The close button's action: the nearest manager above the box closes it.
    void CloseDialog();

  protected:
    void Start() override;

  private:
    View view_;
    engine::Subscription close_;
};

}  // namespace ab
