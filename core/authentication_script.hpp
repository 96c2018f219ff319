#pragma once
// The main menu's session start: leaves full screen, prepares the transport from the signed-in
// parent and starts the first kid-list fetch. Also offers log-out and quit.
#include <functional>

#include "core/game_instance_information.hpp"
#include "engine/core/component.hpp"

namespace ab {

class AuthenticationScript : public engine::Component {
  public:
    // The kid list controller's fetch (GetKidInfo without a callback), set by the main menu
    // scene; nothing is fetched while it is empty.
    std::function<void()> k_Manager;
    ClientInfo cInfo;

    // Log-out: clears the stored credentials, sends a logout request, loads Login.
    void BackToLoginMenu();
    void ExitApp();

  protected:
    void Start() override;
};

}  // namespace ab
