#pragma once
// ActivityDetailManager: the activity detail panel of the kid shown on the dashboard. Rows come
// twelve per page in the service's order, grouped under collapsible date headers (a row with a
// date opens a new header, rows without one join the last header, also across pages), with a
// load-more control at the end. Pull to refresh reloads from the first page, abandoning a page
// still on its way.
//
// ActivityDetailBehavior: one row (description, duration, play time, category picture). Rows of
// the video categories 3, 4 and 5 show a play icon and a hide button: a tap plays the video,
// the hide button asks whether to block the video for the kid (or to lift the block) and on
// confirmation tells the service, which turns the state over.
//
// Both sit on the scene object "ActivityDetailCanvas", where the feed's cards find the manager.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/activities.hpp"
#include "ui/refreshable.hpp"

namespace ab {

class DropdownHeader;
class MainMenuManager;

// The question texts of the hide button, exactly as shown (the spaces belong to them).
inline constexpr const char* kBlockVideoQuestion =
    " Videoyu engellemek istediğinize emin misiniz? ";
inline constexpr const char* kUnblockVideoQuestion =
    " Videonun engelini kaldırmak istediğinize emin misiniz?";

class ActivityDetailManager : public Refreshable {
  public:
    // The first manager that woke; a later one does not replace it while it lives.
    static inline engine::Ref<ActivityDetailManager> instance;

    // Builds one row (an object carrying an ActivityDetailBehavior) under `parent`.
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject& parent)>;
    // Builds one date header (an object carrying a DropdownHeader) under `parent`.
    using HeaderTemplate = std::function<engine::GameObject*(engine::GameObject& parent)>;
    using PlayHook = std::function<void(int categoryID, std::string itemID)>;

    struct View {
        engine::Ref<engine::GameObject> hidePanel;  // the block / unblock question
        engine::Ref<ui::Text> panelText;
        engine::Ref<ui::Button> confirmButton;
        engine::Ref<ui::Button> rejectButton;
        RowTemplate rowTemplate;
        HeaderTemplate dateHeaderTemplate;
        engine::Ref<ui::RectTransform> scrollPanelTransform;  // the list, the scroll content
        engine::Ref<ui::ContentSizeFitter> fitter;            // on the list
        engine::Ref<engine::GameObject> noDetailFoundText;
        engine::Ref<engine::GameObject> loading;
        engine::Ref<engine::GameObject> loadMore;  // carries a Button
        engine::Ref<MainMenuManager> menu;
        // The kid the dashboard shows (its `I`); 0 while none is shown.
        std::function<int32_t()> currentKidID;
        // Optional: the kid's name above the list.
        std::function<std::string()> currentKidName;
        engine::Ref<ui::Text> kidNameText;
    };
    void SetView(View view);
    const View& view() const { return view_; }
    // The video player of the media screens; until it is wired a video row's tap only logs.
    void SetPlayVideo(PlayHook hook) { playVideo_ = std::move(hook); }
    bool HasPlayVideo() const { return static_cast<bool>(playVideo_); }
    const PlayHook& playVideo() const { return playVideo_; }

    // ---- tuning
    int rowCount = 12;

    // ---- run-time state, read only
    const std::vector<engine::Ref<engine::GameObject>>& detailCards() const { return detailCards_; }
    engine::GameObject* currentDropdown() const { return currentDropdown_.get(); }
    DropdownHeader* currentDDHeader() const { return currentDDHeader_.get(); }
    ui::Button* loadMoreButton() const { return loadMoreButton_.get(); }
    const protocol::ActivityDetailData& ad_Data() const { return ad_Data_; }
    bool waitForResponse() const { return waitForResponse_; }
    int32_t lastOrderID() const { return lastOrderID_; }
    const std::string& lastDate() const { return lastDate_; }
    // The kid whose rows the list holds (0: none loaded yet).
    int32_t loadedKidID() const { return loadedKidID_; }
    int32_t CurrentKidID() const;

    // Opens the panel and loads the first page; ignored while a page is asked for.
    void GetActivityDetails();
    // Opens the panel and scrolls the list to its start.
    void OpenMenu();
    // A feed card's tap: the panel as it is when it holds the shown kid's rows, else freshly
    // loaded for that kid.
    void OpenFromFeed();
    void Refresh() override;
    void LoadMore();
    void CloseHidePanel();
    void ClearList();
    // Recomputes the list's size at the end of the frame (after a page, a header's toggle).
    static void UpdateContentFitter();

    // The question panel's confirm acts for the row whose status answer came last.
    void BindConfirm(std::function<void()> confirm);

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    engine::Task GetDetails();
    engine::Task UpdateCanvas();
    void PlaceBeforeLoadMore(engine::GameObject* go);

    View view_;
    PlayHook playVideo_;
    std::vector<engine::Ref<engine::GameObject>> detailCards_;
    engine::Ref<engine::GameObject> currentDropdown_;
    engine::Ref<DropdownHeader> currentDDHeader_;
    engine::Ref<ui::Button> loadMoreButton_;
    protocol::ActivityDetailData ad_Data_;
    bool waitForResponse_ = false;
    int32_t lastOrderID_ = 0;
    std::string lastDate_;
    int32_t loadedKidID_ = 0;
    engine::Subscription loadMoreClick_, rejectClick_;
};

class ActivityDetailBehavior : public engine::Component {
  public:
    struct View {
        engine::Ref<ui::Text> descText, durationText, dateText;
        engine::Ref<ui::Image> categoryIcon;
        std::vector<ui::Picture> categoryIcons;  // index = category - 1
        engine::Ref<ui::Button> activityButton;
        engine::Ref<engine::GameObject> playIcon;
        engine::Ref<ui::Button> hideButton;
        // Optional: the disc behind the picture, in the category's colour.
        engine::Ref<ui::Image> iconBackground;
        std::vector<ui::Color> categoryTints;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    static bool IsVideoCategory(int categoryID) { return categoryID >= 3 && categoryID <= 5; }

    // ---- run-time state, read only
    const protocol::VideoStatus& videoStatus() const { return videoStatus_; }
    int categoryID() const { return categoryID_; }
    const protocol::ActivityDetail& activityDetail() const { return activityDetail_; }
    bool statusQueryRunning() const { return statusQuery_; }

    void AdjustSelf(const protocol::ActivityDetail& aDetail);
    void OpenActivityContent();
    void OpenHidePanel();
    void ConfirmHide();

  private:
    engine::Task AskVideoStatus();
    ActivityDetailManager* Manager() const;

    View view_;
    protocol::VideoStatus videoStatus_;
    int categoryID_ = 0;
    protocol::ActivityDetail activityDetail_;
    bool statusQuery_ = false;
    engine::Subscription rowClick_, hideClick_;
};

}  // namespace ab
