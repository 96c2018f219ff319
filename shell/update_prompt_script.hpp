#pragma once
// The two prompts the login controller may open after an accepted login: the update panel
// (a newer app version exists) and the rating panel (the service asks for a store rating).
// Closing the rating panel tells the service the parent did not rate ("a=0"); choosing to
// rate tells it "a=1" and opens the store page.
//
// The prompts sit on a layer that outlives the Login scene: the login controller loads the
// main menu right after opening one, and the parent must still see it there.
#include <memory>

#include "core/network_proxy.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace ab {

class UpdatePromptScript : public engine::Component {
  public:
    // The first one to wake; a later one does not replace it while it lives.
    static inline engine::Ref<UpdatePromptScript> instance;

    struct View {
        engine::Ref<engine::GameObject> updatePanel;
        engine::Ref<engine::GameObject> ratePanel;
    };
    // Both panels are required.
    void SetView(View view);
    const View& view() const { return view_; }
    // One request object for every rating request.
    std::shared_ptr<NetworkProxy> n_Proxy = std::make_shared<NetworkProxy>();

    void OpenUpdatePanel();
    void CloseUpdatePanel();
    // Shows (true) or hides (false) the rating panel; hiding sends "a=0".
    void ToggleRatePanel(bool value);
    // The rating panel's button: sends "a=1", hides the panel, opens the store page.
    void OpenRatePage();
    // The update panel's button: the app's own store page.
    void OpenStorePage();

  protected:
    void Awake() override;

  private:
    void SendRated(int rated);
    View view_;
};

}  // namespace ab
