/*
 * Creates dialog boxes from templates under a shared overlay panel, and keeps the overlay active
 * while a box is listed as open. The manager records each box it spawns; a box's close button
 * leads back through ErrorDialogBehavior to the manager, which drops the record and hides the
 * overlay after the last one. DialogAccent lends the manager a button colour, which is read when a
 * box is spawned, so boxes already open keep theirs.
 */
#include "core/error_dialog_manager.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"

namespace ab {

void ErrorDialogManager::SetView(View view) {
    ViewCheck("ErrorDialogManager")
        .Require("errorDialogTemplate", view.errorDialogTemplate)
        .Require("largeErrorDialogTemplate", view.largeErrorDialogTemplate)
        .Require("errorPanel", view.errorPanel);
    view_ = std::move(view);
}

void ErrorDialogBehavior::SetView(View view) {
    ViewCheck("ErrorDialogBehavior")
        .Require("errorText", view.errorText)
        .Require("closeButton", view.closeButton);
    view_ = std::move(view);
}

void ErrorDialogManager::Awake() {
    if (!instance) instance = this;
    // One manager per scene: a second one removes itself.
    if (instance.get() != this) engine::Destroy(&gameObject());
}

engine::GameObject* ErrorDialogManager::SpawnCustomDialogBox(std::string errorText,
                                                             DialogType dialogType) {
    const DialogTemplate& make = dialogType == DialogType::Large ? view_.largeErrorDialogTemplate
                                                                 : view_.errorDialogTemplate;
    engine::GameObject* panel = view_.errorPanel.get();
    if (!panel || !make) {
        log::Line("Dialog box cannot be shown: the overlay or its template is missing");
        return nullptr;
    }
    engine::GameObject* box = nullptr;
    {
        // Awake of the copy waits until it is wired up.
        auto batch = panel->engine().BeginBuild();
        // The template may give no box; returning at once leaves the list and the overlay
        // untouched.
        box = make(*panel);
        if (!box) return nullptr;
        box->SetAsLastSibling();
        if (auto* behavior = box->GetComponent<ErrorDialogBehavior>()) {
            behavior->AdjustSelf(errorText);
            ui::Button* close = behavior->view().closeButton.get();
            // The target graphic need not be an Image; when it is not, or no accent is set, the
            // button keeps the template's colour.
            auto* background =
                close ? dynamic_cast<ui::Image*>(close->targetGraphic.get()) : nullptr;
            if (background && buttonColor) background->SetColor(*buttonColor);
        }
    }
    dialogs_.push_back(box->ref());
    if (!panel->activeSelf()) panel->SetActive(true);
    return box;
}

// Closes one box, and the overlay with it if no live box remains. With A and B listed and B
// already destroyed elsewhere, closing A removes both records and hides the overlay.
void ErrorDialogManager::RemoveDialogBox(engine::GameObject* dialog) {
    auto it = std::find_if(
        dialogs_.begin(), dialogs_.end(),
        [dialog](const engine::Ref<engine::GameObject>& d) { return d.get() == dialog; });
    if (it != dialogs_.end()) dialogs_.erase(it);
    // Boxes destroyed some other way leave dead handles behind; they do not count as open.
    std::erase_if(dialogs_, [](const engine::Ref<engine::GameObject>& d) {
        return !d || d.get()->destroyPending();
    });
    if (dialogs_.empty()) CloseErrorPanel();
    // The box left the list above, so CloseErrorPanel did not destroy it; that happens here, also
    // for a box that was never listed.
    engine::Destroy(dialog);
}

void ErrorDialogManager::CloseErrorPanel() {
    // Empties the member before destroying anything, so the list no longer names boxes that are on
    // their way out.
    auto open = std::move(dialogs_);
    dialogs_.clear();
    for (auto& d : open) engine::Destroy(d);
    if (auto* panel = view_.errorPanel.get()) panel->SetActive(false);
}

void ErrorDialogBehavior::AdjustSelf(const std::string& text) {
    if (auto* label = view_.errorText.get()) label->SetText(text);
}

void ErrorDialogBehavior::Start() {
    view_.closeButton.Do(
        [this](ui::Button& b) { close_ = b.onClick.AddListener([this] { CloseDialog(); }); });
}

void ErrorDialogBehavior::CloseDialog() {
    // The manager is looked up through the parents, so the overlay that holds the boxes has to sit
    // at or below the manager's object.
    if (auto* manager = gameObject().GetComponentInParent<ErrorDialogManager>()) {
        manager->RemoveDialogBox(&gameObject());
    } else {
        log::Line("Dialog box has no manager above it");
    }
}

void DialogAccent::OnEnable() {
    if (ErrorDialogManager* m = ErrorDialogManager::instance.get()) m->buttonColor = color;
}

void DialogAccent::OnDisable() {
    ErrorDialogManager* m = ErrorDialogManager::instance.get();
    // Clears the colour only while it is still this one's. If a red accent is enabled, then a blue
    // one, disabling the red leaves blue in place.
    if (m && m->buttonColor == color) m->buttonColor.reset();
}

}  // namespace ab
