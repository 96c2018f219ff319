#pragma once
// Keyboard avoidance. A KeyboardAdjuster on a text field slides the panel that holds the field
// up by shiftAmount while the on-screen keyboard is shown for the field, and back when it goes;
// the scene's one KeyboardAdjustmentManager runs the slides (0.2 s each, at most ten counted as
// running). With a physical keyboard no on-screen keyboard is drawn, so nothing slides.
//
//   auto* adj = field->gameObject().AddComponent<KeyboardAdjuster>();
//   adj->panelToAdjust = ui::RectOf(formPanel);
//   scene root: AddComponent<KeyboardAdjustmentManager>()
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/math.hpp"
#include "engine/ui/rect_transform.hpp"

namespace ab {

namespace ui {
class InputField;
}

class KeyboardAdjustmentManager : public engine::Component {
  public:
    // The first manager that woke; a later one does not replace it while it lives.
    static inline engine::Ref<KeyboardAdjustmentManager> instance;
    static constexpr int kMaxRoutines = 10;

    // Starts a slide of `panel` to `target`; false when ten slides are counted as running.
    // A new slide of the panel of the last accepted slide replaces that slide.
    bool AdjustPanel(ui::RectTransform* panel, ui::Vec2 target);

    // ---- run-time state, read only
    ui::RectTransform* currentPanel() const { return currentPanel_.get(); }
    double animTimer() const { return animTimer_; }
    static constexpr double animTime = 0.2;
    bool shiftInProgress() const { return shiftInProgress_; }
    int32_t routineCount() const { return routineCount_; }

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    engine::Task ShiftPanel(engine::Ref<ui::RectTransform> panel, ui::Vec3 target);

    engine::Ref<ui::RectTransform> currentPanel_;
    double animTimer_ = 0;
    bool shiftInProgress_ = false;
    int32_t routineCount_ = 0;
    engine::TaskHandle currentRoutine_;
};

class KeyboardAdjuster : public engine::Component {
  public:
    engine::Ref<ui::RectTransform> panelToAdjust;  // set by the scene
    float shiftAmount = 500;                       // canvas units, up

    // ---- run-time state, read only
    ui::Vec2 initPanelPosition() const { return initPanelPosition_; }
    ui::Vec2 targetPanelPosition() const { return targetPanelPosition_; }
    ui::InputField* currentField() const { return currentField_.get(); }
    bool hasShifted() const { return hasShifted_; }
    bool hasReseated() const { return hasReseated_; }
    // The field has the focus with the on-screen keyboard shown for it.
    bool FieldWantsRoom() const;

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    // Another field of the same panel has the keyboard now: the panel stays up for it.
    bool PanelHeldByAnother() const;

    ui::Vec2 initPanelPosition_{};
    ui::Vec2 targetPanelPosition_{};
    engine::Ref<ui::InputField> currentField_;
    bool hasShifted_ = false;
    bool hasReseated_ = false;
    bool started_ = false;
};

// Puts an adjuster on `field` that slides `panel` by `shift`; the scene needs one
// KeyboardAdjustmentManager.
KeyboardAdjuster* AddKeyboardAdjuster(ui::InputField* field, engine::GameObject* panel,
                                      float shift = 500);

}  // namespace ab
