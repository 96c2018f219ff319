/*
 * Fills one entry in the list of a device's users and passes a tap on to the wizard. AdjustSelf
 * keeps a reference to the manager and a copy of the user record, and TaskOnClick reads both
 * later, so SetView has to run first and AdjustSelf before a tap can have an effect.
 */
#include "kids/device_user_behavior.hpp"

#include "common/log.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "kids/account_manager.hpp"

namespace ab {

void DeviceUserBehavior::SetView(View view) {
    ViewCheck("DeviceUserBehavior")
        .Require("infoText", view.infoText)
        .Require("addIcon", view.addIcon)
        .Require("button", view.button);
    view_ = std::move(view);
}

void DeviceUserBehavior::AdjustSelf(AccountManager& manager, const protocol::DeviceUser& user) {
    aManager_ = &manager;
    dUser_ = user;
    if (ui::Text* t = view_.infoText.get()) t->SetText(user.NAME.str());
    if (user.ISCONNECTED == 1) {
        if (ui::Button* b = view_.button.get()) b->SetInteractable(false);
        if (ui::Graphic* icon = view_.addIcon.get()) {
            ui::Color c = icon->color();
            // Zero alpha makes the icon invisible without deactivating its object; the colour's
            // other channels keep their values.
            c.a = 0;
            icon->SetColor(c);
        }
        if (engine::GameObject* mark = view_.connectedLabel.get()) mark->SetActive(true);
    }
    if (ui::Button* b = view_.button.get())
        clicks_ = b->onClick.AddListener([this] { TaskOnClick(); });
}

void DeviceUserBehavior::TaskOnClick() {
    log::Line("Connecting kid " + dUser_.NAME.str() + " with this parent");
    if (AccountManager* m = aManager_.get()) m->AddAlreadyExistingKid(dUser_.USERID);
}

}  // namespace ab
