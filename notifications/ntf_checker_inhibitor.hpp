#pragma once
// NTFCheckerInhibitor: sits on the notification page; each time the page is shown it clears
// the badge and reloads the notification list from the first page.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace ab {

class NTFChecker;
class NotificationCardManager;

class NTFCheckerInhibitor : public engine::Component {
  public:
    // Either may be none.
    engine::Ref<NTFChecker> checker;
    engine::Ref<NotificationCardManager> cardManager;

  protected:
    void OnEnable() override;
};

}  // namespace ab
