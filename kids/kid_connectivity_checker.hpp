#pragma once
// KidConnectivityChecker: keeps the kid-dependent buttons non-interactive until the signed-in
// parent has at least one kid (currentUser.hasKid), then makes them interactive again.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class KidConnectivityChecker : public engine::Component {
  public:
    // The first checker created while none is alive.
    static inline engine::Ref<KidConnectivityChecker> instance;

    struct View {
        // The kid-dependent buttons (required, at least one).
        std::vector<engine::Ref<ui::Button>> buttonsToDisable;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // The running check task, or none.
    engine::TaskHandle currentConnectivityChecker() const { return currentConnectivityChecker_; }

    // (Re)starts the check: the buttons are disabled now and enabled once hasKid is true.
    void CheckForKidConnectivity();
    bool IsChecking() const { return IsTaskRunning(currentConnectivityChecker_); }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    engine::Task Check();
    void SetButtons(bool interactable);

    View view_;
    engine::TaskHandle currentConnectivityChecker_;
};

}  // namespace ab
