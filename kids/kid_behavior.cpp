/*
 * Fills a kid card and turns a tap into a carousel move. SetView supplies the widgets first;
 * AdjustSelf then copies the kid and its list position, and TaskOnClick hands that position to the
 * menu found above the card.
 */
#include "kids/kid_behavior.hpp"

#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "kids/kid_format.hpp"
#include "shell/horizontal_scroll_menu.hpp"

namespace ab {

void KidBehavior::SetView(View view) {
    ViewCheck("KidBehavior")
        .Require("kidText", view.kidText)
        .Require("avatarImage", view.avatarImage)
        .RequireNonEmpty("avatars", view.avatars)
        .Require("button", view.button);
    view_ = std::move(view);
}

void KidBehavior::AdjustSelf(const protocol::ConnectedKid& kidInfo, int index) {
    kInfo_ = kidInfo;
    selfIndex_ = index;
    const auto& avatars = view_.avatars;
    if (ui::Text* t = view_.kidText.get()) t->SetText(kids::ShortName(kInfo_.N.str()));
    // The fallback picture is index 0, which an empty list does not have, hence the check for
    // pictures first.
    if (ui::Image* img = view_.avatarImage.get(); img && !avatars.empty())
        img->SetPicture(
            avatars[static_cast<size_t>(kids::AvatarPictureIndex(kInfo_.AVATAR, avatars.size()))]);
    // A card filled again keeps one listener: the new subscription replaces the old one.
    if (ui::Button* b = view_.button.get())
        click_ = b->onClick.AddListener([this] { TaskOnClick(); });
}

void KidBehavior::TaskOnClick() {
    // The search starts at the parent; a card without one, or outside a carousel, ignores the tap.
    engine::GameObject* parent = gameObject().parent();
    HorizontalScrollMenu* menu =
        parent ? parent->GetComponentInParent<HorizontalScrollMenu>() : nullptr;
    if (!menu) return;
    menu->GoToIndex(selfIndex_);
    menu->ToggleDetection(false);
}

void KidBehavior::OnDestroy() {
    click_.Reset();
}

}  // namespace ab
