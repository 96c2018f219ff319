#pragma once
// MainMenuManager: the nine mutually exclusive panels of the main menu. The main panel holds
// the tab pages; the eight task panels (add kid, add device, hour settings, feedback, kid info,
// activity detail, favourites, skill detail) are opened by the screens that own them and closed
// back to the main panel. After any Open...Panel call at most one of the nine is shown.
#include <array>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace ab {

class MainMenuManager : public engine::Component {
  public:
    // The newest manager that woke (it replaces an older one).
    static inline engine::Ref<MainMenuManager> instance;

    // The nine panels, given once by the scene (all required), in this order.
    struct View {
        engine::Ref<engine::GameObject> mainPanel, addKidPanel, addDevicePanel, hourSettingsPanel,
            feedBackPanel, kidInfoPanel, activityDetailPanel, dashFavoritesPanel, dashDetailPanel;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // Shows the main panel; a screen left in landscape-left (the full-screen video) returns to
    // portrait here.
    void OpenMainPanel();
    void OpenAddKidPanel();
    void OpenAddDevicePanel();
    void OpenHourSettingsPanel();
    void OpenFeedbackPanel();
    void OpenKidInfoPanel();
    void OpenActivityDetailPanel();
    void OpenDashFavoritesPanel();
    void OpenDashDetailsPanel();
    // Hides all nine; the account-linking panel is shown by its own controller.
    void OpenMergerPanel();

  protected:
    void Awake() override;
    void Start() override;

  private:
    // Sets the nine panels in field order: `shown` active, every other inactive.
    void Show(const engine::Ref<engine::GameObject>* shown);
    std::array<const engine::Ref<engine::GameObject>*, 9> Panels() const;
    View view_;
};

}  // namespace ab
