#pragma once
// DeviceUserBehavior: one button of the wizard's list of game users on a device. A user that is
// already connected is listed but cannot be chosen.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/connection.hpp"

namespace ab {

class AccountManager;

class DeviceUserBehavior : public engine::Component {
  public:
    struct View {
        engine::Ref<ui::Text> infoText;
        engine::Ref<ui::Graphic> addIcon;
        engine::Ref<ui::Button> button;
        engine::Ref<engine::GameObject> connectedLabel;  // shown for a connected user; may be none
    };
    void SetView(View view);
    const View& view() const { return view_; }

    AccountManager* aManager() const { return aManager_.get(); }
    const protocol::DeviceUser& dUser() const { return dUser_; }

    void AdjustSelf(AccountManager& manager, const protocol::DeviceUser& user);
    void TaskOnClick();

  protected:
    void OnDestroy() override { clicks_.Reset(); }

  private:
    View view_;
    engine::Ref<AccountManager> aManager_;
    protocol::DeviceUser dUser_;
    engine::Subscription clicks_;
};

}  // namespace ab
