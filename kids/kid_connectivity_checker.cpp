/*
 * Disables a set of buttons and waits in a task until the current user has a kid. Start begins the
 * check only for a signed-in user without one; KidManager starts it again when a removal leaves
 * the list empty.
 */
#include "kids/kid_connectivity_checker.hpp"

#include "core/game_instance_information.hpp"
#include "core/view_check.hpp"

namespace ab {

namespace {
// The wait's condition: no current user counts as no kid, so the buttons stay disabled then too.
bool ParentHasKid() {
    const auto& user = GameInstanceInformation::currentUser;
    return user && user->hasKid;
}
}  // namespace

void KidConnectivityChecker::SetView(View view) {
    ViewCheck("KidConnectivityChecker").Require("buttonsToDisable", view.buttonsToDisable);
    view_ = std::move(view);
}

void KidConnectivityChecker::Awake() {
    if (!instance) instance = this;
}

void KidConnectivityChecker::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void KidConnectivityChecker::Start() {
    const auto& user = GameInstanceInformation::currentUser;
    if (user && !user->hasKid) CheckForKidConnectivity();
}

void KidConnectivityChecker::CheckForKidConnectivity() {
    // Stopping the old task first leaves a single wait that can enable the buttons.
    if (IsTaskRunning(currentConnectivityChecker_)) StopTask(currentConnectivityChecker_);
    currentConnectivityChecker_ = StartTask(Check());
}

void KidConnectivityChecker::SetButtons(bool interactable) {
    for (auto& b : view_.buttonsToDisable)
        if (ui::Button* button = b.get()) button->SetInteractable(interactable);
}

engine::Task KidConnectivityChecker::Check() {
    SetButtons(false);
    co_await engine::WaitUntil(&ParentHasKid);
    SetButtons(true);
}

}  // namespace ab
