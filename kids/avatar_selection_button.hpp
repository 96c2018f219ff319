#pragma once
// AvatarSelectionButton: the avatar picker of the new-kid wizard's second page. Choosing a
// picture shows it in the wizard's avatar image at full strength and the picker's chosen
// backdrop; a reset shows no picture, faded, and the plain backdrop.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"

namespace ab {

class AvatarSelectionButton : public engine::Component {
  public:
    // 0-based position of the chosen picture; this value while nothing is chosen.
    static constexpr int kNoAvatar = 5;

    struct View {
        engine::Ref<ui::Image> buttonImage;  // the picker's own background
        engine::Ref<ui::Image> avatarImage;  // the wizard's avatar image
        std::vector<ui::Picture> avatars;    // the selectable pictures
        ui::Picture buttonBackdrop;          // background while a picture is chosen
        ui::Picture defaultBackdrop;         // background while none is
    };
    void SetView(View view);
    const View& view() const { return view_; }

    ui::Color highlightColor = ui::Color::White();
    ui::Color fadedColor{1, 1, 1, 0};

    int avatarID() const { return avatarID_; }
    // Bound to the avatar page's buttons, each with its picture's position. A position outside
    // the list is logged and changes nothing.
    void SelectAvatar(int id);
    void ResetSelector();

  private:
    View view_;
    int avatarID_ = kNoAvatar;
};

}  // namespace ab
