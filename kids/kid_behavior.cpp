#include "kids/kid_behavior.hpp"

#include "engine/core/game_object.hpp"
#include "kids/kid_format.hpp"
#include "shell/horizontal_scroll_menu.hpp"

namespace ab {

void KidBehavior::AdjustSelf(const protocol::ConnectedKid& kidInfo, int index) {
    kInfo = kidInfo;
    selfIndex = index;
    if (ui::Text* t = kidText.get()) t->SetText(kids::ShortName(kInfo.N.str()));
    if (ui::Image* img = avatarImage.get(); img && !avatars.empty())
        img->SetPicture(
            avatars[static_cast<size_t>(kids::AvatarPictureIndex(kInfo.AVATAR, avatars.size()))]);
    if (ui::Button* b = button.get()) {
        // A card filled again keeps one listener.
        if (clickListener_ >= 0) b->onClick.RemoveListener(clickListener_);
        clickListener_ = b->onClick.AddListener([this] { TaskOnClick(); });
    }
}

void KidBehavior::TaskOnClick() {
    engine::GameObject* parent = gameObject().parent();
    HorizontalScrollMenu* menu =
        parent ? parent->GetComponentInParent<HorizontalScrollMenu>() : nullptr;
    if (!menu) return;
    menu->GoToIndex(selfIndex);
    menu->ToggleDetection(false);
}

void KidBehavior::OnDestroy() {
    if (ui::Button* b = button.get(); b && clickListener_ >= 0)
        b->onClick.RemoveListener(clickListener_);
    clickListener_ = -1;
}

}  // namespace ab
