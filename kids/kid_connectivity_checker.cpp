#include "kids/kid_connectivity_checker.hpp"

#include "core/game_instance_information.hpp"

namespace ab {

namespace {
bool ParentHasKid() {
    const auto& user = GameInstanceInformation::currentUser;
    return user && user->hasKid;
}
}  // namespace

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
    if (IsTaskRunning(currentConnectivityChecker)) StopTask(currentConnectivityChecker);
    currentConnectivityChecker = StartTask(Check());
}

void KidConnectivityChecker::SetButtons(bool interactable) {
    for (auto& b : buttonsToDisable)
        if (ui::Button* button = b.get()) button->SetInteractable(interactable);
}

engine::Task KidConnectivityChecker::Check() {
    SetButtons(false);
    co_await engine::WaitUntil(&ParentHasKid);
    SetButtons(true);
}

}  // namespace ab
