/*
 * Keeps the chosen position, the avatar image and the picker's backdrop in step, so that selecting
 * or resetting changes all three together.
 */
#include "kids/avatar_selection_button.hpp"

#include <string>

#include "common/log.hpp"
#include "core/view_check.hpp"

namespace ab {

void AvatarSelectionButton::SetView(View view) {
    ViewCheck("AvatarSelectionButton")
        .Require("buttonImage", view.buttonImage)
        .Require("avatarImage", view.avatarImage)
        .RequireNonEmpty("avatars", view.avatars);
    view_ = std::move(view);
}

void AvatarSelectionButton::SelectAvatar(int id) {
    // Positions run from 0 to size - 1: with eight pictures, 8 is refused and the earlier choice
    // stays.
    if (id < 0 || id >= static_cast<int>(view_.avatars.size())) {
        log::Line("No avatar picture " + std::to_string(id));
        return;
    }
    if (ui::Image* img = view_.avatarImage.get()) {
        img->SetPicture(view_.avatars[static_cast<size_t>(id)]);
        img->SetColor(highlightColor);
    }
    avatarID_ = id;
    if (ui::Image* b = view_.buttonImage.get()) b->SetPicture(view_.buttonBackdrop);
}

void AvatarSelectionButton::ResetSelector() {
    if (ui::Image* img = view_.avatarImage.get()) {
        // Clearing the picture and fading the colour to alpha 0 leaves only the backdrop visible.
        img->SetPicture({});
        img->SetColor(fadedColor);
    }
    avatarID_ = kNoAvatar;
    if (ui::Image* b = view_.buttonImage.get()) b->SetPicture(view_.defaultBackdrop);
}

}  // namespace ab
