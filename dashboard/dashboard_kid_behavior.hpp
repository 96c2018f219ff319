#pragma once
// DashboardKidBehavior: one entry of the dashboard's kid selector. Shows the kid's avatar and
// full name; a tap shows that kid on the dashboard that holds the entry.
#include <memory>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/kids.hpp"

namespace ab {

class DashboardKidBehavior : public engine::Component {
  public:
    // ---- provided by the entry template
    engine::Ref<ui::Image> avatarImg;
    engine::Ref<ui::Text> nameText;
    engine::Ref<ui::Button> button;

    // The kid the entry stands for: a record of the list the selector was filled from.
    std::shared_ptr<const protocol::ConnectedKid> kidInfo;

    void AdjustSelf(std::shared_ptr<const protocol::ConnectedKid> kInfo, ui::Picture avatar);
    void TaskOnClick();

  private:
    engine::Subscription click_;
};

}  // namespace ab
