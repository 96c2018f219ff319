/*
 * Each adjuster checks every frame whether its field needs room and asks the shared manager to
 * slide the panel up or back. The manager runs slides as tasks and can refuse one, so an adjuster
 * marks a move as done only when it was accepted. A list of all adjusters lets one field see that
 * another field of the same panel still needs it raised.
 */
#include "ui/keyboard_adjuster.hpp"

#include <algorithm>
#include <vector>

#include "common/log.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/keyboard.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

namespace {

std::vector<engine::Ref<KeyboardAdjuster>>& Adjusters() {
    static std::vector<engine::Ref<KeyboardAdjuster>> list;
    return list;
}

}  // namespace

// ---- KeyboardAdjustmentManager

void KeyboardAdjustmentManager::Awake() {
    if (!instance) instance = this;
}

void KeyboardAdjustmentManager::OnDestroy() {
    // A manager that never became the instance must not clear the one in use.
    if (instance.get() == this) instance = nullptr;
}

bool KeyboardAdjustmentManager::AdjustPanel(ui::RectTransform* panel, ui::Vec2 target) {
    if (!panel) return false;
    // The count rises inside the slide task; at ten, 10 + 1 > 10 refuses and nothing changes.
    if (routineCount_ + 1 > kMaxRoutines) return false;
    if (panel == currentPanel_.get()) {
        // The panel's running slide gives way to the new one, and its count is taken back.
        if (currentRoutine_) {
            StopTask(currentRoutine_);
            // A stopped task never reaches its own clean-up, so its count is taken back here. A
            // finished slide has already cleared the flag and lowered the count.
            if (shiftInProgress_) {
                shiftInProgress_ = false;
                --routineCount_;
            }
        }
    } else {
        currentPanel_ = panel;  // a slide of another panel keeps running
    }
    currentRoutine_ = StartTask(ShiftPanel(panel, ui::Vec3{target.x, target.y, 0}));
    return true;
}

engine::Task KeyboardAdjustmentManager::ShiftPanel(engine::Ref<ui::RectTransform> panel,
                                                   ui::Vec3 target) {
    shiftInProgress_ = true;
    ++routineCount_;
    animTimer_ = engine().time().time();
    while (engine().time().time() - animTimer_ < animTime) {
        // The panel can go away between frames, so it is looked up each time; the task still runs
        // on to lower the count.
        if (ui::RectTransform* p = panel.get()) {
            float t = static_cast<float>((engine().time().time() - animTimer_) / animTime);
            p->SetLocalPosition(ui::Lerp(p->localPosition(), target, t));
        }
        co_await engine::NextFrame{};
    }
    // The loop ends without a step at t = 1, so this puts the panel exactly on the target, even
    // after one long frame.
    if (ui::RectTransform* p = panel.get()) p->SetLocalPosition(target);
    shiftInProgress_ = false;
    --routineCount_;
}

// ---- KeyboardAdjuster

void KeyboardAdjuster::Awake() {
    Adjusters().emplace_back(this);
}

void KeyboardAdjuster::OnDestroy() {
    // References to adjusters that are already gone are dropped in the same pass.
    std::erase_if(Adjusters(), [this](const auto& r) { return !r || r.get() == this; });
}

void KeyboardAdjuster::Start() {
    currentField_ = GetComponent<ui::InputField>();
    if (!currentField_) log::Line("KeyboardAdjuster on " + name() + " has no text field");
    ui::RectTransform* panel = panelToAdjust.get();
    if (!panel) {
        log::Line("KeyboardAdjuster on " + name() + " has no panel to adjust");
        return;
    }
    ui::Vec3 p = panel->localPosition();
    // The resting place is read once and every later slide aims at it or at the raised place, so
    // repeated slides add no drift. A local y of 100 with a shift of 500 gives 600.
    initPanelPosition_ = {p.x, p.y};
    targetPanelPosition_ = {p.x, p.y + shiftAmount};
    started_ = true;
}

bool KeyboardAdjuster::FieldWantsRoom() const {
    ui::InputField* f = currentField_.get();
    return f && f->isFocused() && ui::OnScreenKeyboard::IsOpenFor(f);
}

bool KeyboardAdjuster::PanelHeldByAnother() const {
    for (const auto& ref : Adjusters()) {
        KeyboardAdjuster* a = ref.get();
        if (a && a != this && a->isActiveAndEnabled() &&
            a->panelToAdjust.get() == panelToAdjust.get() && a->FieldWantsRoom())
            return true;
    }
    return false;
}

void KeyboardAdjuster::Update() {
    if (!started_) return;
    KeyboardAdjustmentManager* m = KeyboardAdjustmentManager::instance.get();
    ui::RectTransform* panel = panelToAdjust.get();
    if (!m || !panel) return;
    if (FieldWantsRoom()) {
        // A refused slide leaves hasShifted_ false, so the next frame asks again. Once it is
        // accepted, the following frame clears hasReseated_, which arms the way back.
        if (hasShifted_)
            hasReseated_ = false;
        else
            hasShifted_ = m->AdjustPanel(panel, targetPanelPosition_);
    } else {
        // The panel is back or left to another field; clearing hasShifted_ lets the next focus
        // raise it again.
        if (hasReseated_) {
            hasShifted_ = false;
        } else if (PanelHeldByAnother()) {
            // The focus moved to another field of this panel: sliding back now would take the
            // panel down under the keyboard that field has.
            hasReseated_ = true;
        } else {
            // Retried each frame until accepted. It also runs before the first focus, toward the
            // place the panel started from.
            hasReseated_ = m->AdjustPanel(panel, initPanelPosition_);
        }
    }
}

KeyboardAdjuster* AddKeyboardAdjuster(ui::InputField* field, engine::GameObject* panel,
                                      float shift) {
    if (!field || !panel) return nullptr;
    auto* a = field->gameObject().AddComponent<KeyboardAdjuster>();
    // Start reads the panel and the shift, so both must be set before it runs.
    a->panelToAdjust = ui::RectOf(panel);
    a->shiftAmount = shift;
    return a;
}

}  // namespace ab
