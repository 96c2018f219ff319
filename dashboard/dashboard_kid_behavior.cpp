/*
 * Fills one selector entry and passes its kid to the dashboard on a tap. AdjustSelf has to run
 * first, since it stores the record and binds the button.
 */
#include "dashboard/dashboard_kid_behavior.hpp"

#include "common/log.hpp"
#include "dashboard/dashboard_manager.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void DashboardKidBehavior::AdjustSelf(std::shared_ptr<const protocol::ConnectedKid> kInfo,
                                      ui::Picture avatar) {
    kidInfo = std::move(kInfo);
    if (ui::Image* img = avatarImg.get()) img->SetPicture(std::move(avatar));
    if (ui::Text* t = nameText.get()) t->SetText(kidInfo ? kidInfo->N.str() : std::string());
    if (ui::Button* b = button.get()) {
        // An entry filled again keeps one listener.
        click_ = b->onClick.AddListener([this] { TaskOnClick(); });
    }
}

void DashboardKidBehavior::TaskOnClick() {
    // Looked up at tap time among the parents, so the entry must hang below the manager's object.
    DashboardManager* d = gameObject().GetComponentInParent<DashboardManager>();
    if (!d) {
        log::Line("Kid selector entry without a dashboard");
        return;
    }
    d->SetUserInfo(kidInfo);
}

}  // namespace ab
