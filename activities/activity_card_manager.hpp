#pragma once
// ActivityCardManager: the activity feed, a paged list of cards (six per page) of what the
// parent's kids did. The first page comes with the scene and with every refresh (pull to
// refresh, LoadActivityCards); the load-more control at the end of the list fetches the next.
// The cards appear one per fixed step. Notices tell that no kid is connected or that there is
// no activity yet; a loading text shows while a page is asked for.
//
// ActivityCardBehavior: one card (category picture, text, date text); its tap opens the kid's
// activity detail panel.
#include <functional>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/activities.hpp"
#include "ui/refreshable.hpp"

namespace ab {

class ActivityDetailManager;

class ActivityCardManager : public Refreshable {
  public:
    // Builds one card (an object carrying an ActivityCardBehavior) under `parent`.
    using CardTemplate = std::function<engine::GameObject*(engine::GameObject& parent)>;

    struct View {
        CardTemplate cardTemplate;
        engine::Ref<engine::GameObject> activityCardPanel;  // the list container
        engine::Ref<engine::GameObject> loadMoreObj;        // optional; carries a Button
        engine::Ref<engine::GameObject> noKidFound;
        engine::Ref<engine::GameObject> noActivityFound;
        engine::Ref<engine::GameObject> loadingText;
        // Optional: shown when the first page did not arrive at all (no connection, the
        // service gave up); the next refresh hides it.
        engine::Ref<engine::GameObject> loadFailed;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // ---- tuning
    int activityListSize = 6;
    // The first page is asked for when the scene starts.
    bool loadOnStart = true;

    // ---- run-time state, read only
    const std::vector<engine::Ref<engine::GameObject>>& cards() const { return cards_; }
    const protocol::ActivityData& a_Data() const { return a_Data_; }
    bool waitForResponse() const { return waitForResponse_; }
    int listIndex() const { return listIndex_; }
    ui::Button* loadMoreButton() const { return loadMoreButton_.get(); }

    // Reloads from the first page; ignored while a page is asked for.
    void Refresh() override;
    // Refresh(); the category does not change what is asked for.
    void LoadActivityCards(int categoryID);
    // The next page; ignored while a page is asked for.
    void GetAdditionalCards();

  protected:
    void Start() override;

  private:
    engine::Task GetActivityCards(int offsetIndex, int listSize);
    void ChooseNotices(bool firstPage, bool empty);

    View view_;
    std::vector<engine::Ref<engine::GameObject>> cards_;
    protocol::ActivityData a_Data_;
    bool waitForResponse_ = false;
    int listIndex_ = 0;
    engine::Ref<ui::Button> loadMoreButton_;
    engine::Subscription loadMoreClick_;
};

class ActivityCardBehavior : public engine::Component {
  public:
    struct View {
        std::vector<ui::Picture> categoryIcons;  // index = category - 1
        engine::Ref<ui::Text> infoText;
        engine::Ref<ui::Text> dateInfo;
        engine::Ref<ui::Image> icon;
        engine::Ref<ui::Button> button;
        // Optional: the disc behind the picture, in the category's colour (index as above).
        engine::Ref<ui::Image> iconBackground;
        std::vector<ui::Color> categoryTints;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    const protocol::Activity& activity() const { return activity_; }
    ActivityDetailManager* ad_Manager() const { return ad_Manager_.get(); }

    void AdjustSelf(const protocol::Activity& a);
    void TaskOnClick();

  protected:
    void Start() override;

  private:
    View view_;
    protocol::Activity activity_;
    engine::Ref<ActivityDetailManager> ad_Manager_;
    engine::Subscription click_;
};

}  // namespace ab
