#pragma once
// KidBehavior: one kid card in the kid carousel. Shows the kid's short name and avatar; a tap
// centres the card in the carousel that holds it.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/kids.hpp"

namespace ab {

class KidBehavior : public engine::Component {
  public:
    // ---- provided by the card template
    engine::Ref<ui::Text> kidText;
    engine::Ref<ui::Image> avatarImage;
    std::vector<ui::Picture> avatars;  // index = avatar number - 1
    engine::Ref<ui::Button> button;

    // ---- the card's kid
    protocol::ConnectedKid kInfo;
    int selfIndex = 0;  // position in the kid list

    void AdjustSelf(const protocol::ConnectedKid& kidInfo, int index);
    // Centres this card and ends the carousel's gesture detection.
    void TaskOnClick();

  protected:
    void OnDestroy() override;

  private:
    int clickListener_ = -1;
};

}  // namespace ab
