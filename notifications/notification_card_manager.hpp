#pragma once
// NotificationCardManager: the notification page's list. It asks the service for the
// parent's notifications six at a time, in the service's order, shows one card per
// notification (created one fixed step apart), a load-more button while a full page came back,
// and the empty-feed notice when the first page is empty. Pull-to-refresh and the page being
// shown reload it from the first page; the cards already shown stay when a later page fails.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/math.hpp"
#include "notifications/notification_card_behavior.hpp"
#include "protocol/records/notifications.hpp"
#include "ui/refreshable.hpp"

namespace ab {

namespace engine {
class GameObject;
}
namespace ui {
class Button;
}
class NTFChecker;

class NotificationCardManager : public Refreshable {
  public:
    // Builds one card (an object carrying a NotificationCardBehavior) under `parent`.
    using CardTemplate = std::function<engine::GameObject*(engine::GameObject& parent)>;

    struct View {
        CardTemplate notificationCardTemplate;
        engine::Ref<engine::GameObject> notificationCardPanel;  // where the cards go
        engine::Ref<engine::GameObject> loadMoreObj;            // optional; its button loads on
        engine::Ref<engine::GameObject> noNotifcationFound;     // the empty-feed notice
        engine::Ref<engine::GameObject> loadingText;            // the loading notice
        engine::Ref<NTFChecker> ntfChecker;                     // the badge (optional)
    };
    void SetView(View view);
    const View& view() const { return view_; }
    // What a screenshot card opens (the viewer on "NTFDetailCanvas"); set by the scene.
    void SetOpenScreenshot(NotificationCardBehavior::OpenScreenshot open) {
        openScreenshot_ = std::move(open);
    }

    // Notifications per page.
    int32_t activityListSize = 6;

    // Reloads from the first page (pull-to-refresh, the page shown). Ignored while loading.
    void Refresh() override;
    // The next page after the last card shown (the load-more button). Ignored while loading.
    void GetAdditionalCards();

    // ---- run-time state, read only
    const protocol::NotificationActivityData& a_Data() const { return a_Data_; }
    const std::vector<engine::Ref<engine::GameObject>>& cards() const { return cards_; }
    bool waitForResponse() const { return waitForResponse_; }
    // The paging key of the next page: 0 for the first, else the `O` of the last card.
    int32_t listIndex() const { return listIndex_; }
    ui::Button* loadMoreButton() const { return loadMoreButton_.get(); }

  protected:
    void Start() override;

  private:
    engine::Task GetActivityCards(int32_t offsetIndex, int32_t listSize);
    void ShowLoading(bool on);

    View view_;
    NotificationCardBehavior::OpenScreenshot openScreenshot_;
    protocol::NotificationActivityData a_Data_;
    ui::Vec2 loadingTransform_{};
    std::vector<engine::Ref<engine::GameObject>> cards_;
    bool waitForResponse_ = false;
    int32_t listIndex_ = 0;
    engine::Ref<ui::Button> loadMoreButton_;
    engine::Subscription loadMoreClick_;
};

}  // namespace ab
