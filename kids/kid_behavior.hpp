#pragma once
// KidBehavior: one kid card in the kid carousel. Shows the kid's short name and avatar; a tap
// centres the card in the carousel that holds it.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/kids.hpp"

namespace ab {

class KidBehavior : public engine::Component {
  public:
    // The card's widgets, given once by the card template (all required).
    struct View {
        engine::Ref<ui::Text> kidText;
        engine::Ref<ui::Image> avatarImage;
        std::vector<ui::Picture> avatars;  // index = avatar number - 1
        engine::Ref<ui::Button> button;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // The card's kid and its position in the kid list.
    const protocol::ConnectedKid& kInfo() const { return kInfo_; }
    int selfIndex() const { return selfIndex_; }

    void AdjustSelf(const protocol::ConnectedKid& kidInfo, int index);
    // Centres this card and ends the carousel's gesture detection.
    void TaskOnClick();

  protected:
    void OnDestroy() override;

  private:
    View view_;
    protocol::ConnectedKid kInfo_;
    int selfIndex_ = 0;
    engine::Subscription click_;
};

}  // namespace ab
