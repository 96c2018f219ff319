#pragma once
// DashboardManager: the first tab page. Shows one connected kid at a time (avatar, short name,
// average play time, the online status fetched again 180 s after each handled answer), the five
// skill-category buttons with the kid's rank texts, and the six favourites buttons. With more
// than one kid a selector lists them. A one-time tip panel and a bouncing hint button guide the
// first use; both flags are stored.
//
// The controller lives on an object that stays active while its pages and panels come and go,
// because leaving the page must not stop the status refresher or the favourites request.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "protocol/records/kids.hpp"

namespace ab {

class DashboardCategoryBehavior;
class DashboardFavorites;
class DashboardKidBehavior;
class MainMenuManager;

class DashboardManager : public engine::Component {
  public:
    static constexpr int kCategoryCount = 5;
    static constexpr int kFavoritesCategories = 6;

    using KidList = std::shared_ptr<const protocol::ConnectedKids>;
    using KidRecord = std::shared_ptr<const protocol::ConnectedKid>;
    // Builds one selector entry or one favourites row under `parent`.
    using EntryTemplate = std::function<DashboardKidBehavior*(engine::GameObject& parent)>;
    using RowTemplate = std::function<DashboardFavorites*(engine::GameObject& parent)>;
    // Plays a favourite of category 3, 4 or 5: (category, item key).
    using PlayHook = std::function<void(int32_t category, const std::string& key)>;

    // The newest controller that woke.
    static inline engine::Ref<DashboardManager> instance;

    // The widgets and controllers it drives, given once by the scene (all required).
    struct View {
        // skill categories: button i opens category i + 1
        std::array<engine::Ref<ui::Button>, kCategoryCount> dashButtons;
        std::array<engine::Ref<ui::Image>, kCategoryCount> buttonImages;
        std::array<engine::Ref<ui::Text>, kCategoryCount> rankTexts;
        engine::Ref<DashboardCategoryBehavior> dashPanel;
        // the shown kid
        engine::Ref<ui::Image> kidAvatar;
        engine::Ref<ui::Text> kidNameText, playtimeText, statusText;
        std::vector<ui::Picture> avatarIcons;  // index = avatar number - 1
        engine::Ref<ui::RectTransform> avatarButton;
        // kid selector
        engine::Ref<engine::GameObject> selectKidPanel;
        EntryTemplate selectKidTemplate;
        engine::Ref<ui::RectTransform> selectKidTransform;
        engine::Ref<engine::GameObject> multUserIcon, noKidFound, loading;
        // first-use guidance
        engine::Ref<engine::GameObject> dashLockPanel;
        engine::Ref<ui::Text> dashLockButtonText;
        engine::Ref<ui::RectTransform> buttonToBounce;
        // favourites page
        engine::Ref<ui::Image> favoriteImage;
        engine::Ref<ui::Text> favoriteTitle;
        std::array<ui::Picture, kFavoritesCategories> categorySprites;
        RowTemplate favoriteTemplate;
        engine::Ref<engine::GameObject> favoritesParent, noFavoriteFound, favoriteLoading;
        engine::Ref<MainMenuManager> menu;
    };
    void SetView(View view);
    const View& view() const { return view_; }
    // The video player of another subsystem; none until it is wired, and a favourite's tap
    // then only logs.
    void SetPlayVideo(PlayHook hook) { playVideo_ = std::move(hook); }
    bool HasPlayVideo() const { return static_cast<bool>(playVideo_); }

    // ---- tuning
    float kidStatusRefreshTime = 180;
    ui::Color hideColor{255, 255, 255, 0};  // the avatar while the selector is open

    // ---- run-time state, read only
    // The kid shown: a record of the published list it was chosen from.
    const KidRecord& currentKid() const { return currentKid_; }
    // `I` of the kid shown; 0 until a kid was shown. Other screens send it with their requests.
    int32_t currentKidID() const { return currentKidID_; }
    int32_t GetCurrentKidID() const { return currentKidID_; }
    bool kidUserSet() const { return kidUserSet_; }
    bool doRefresh() const { return doRefresh_; }
    double refreshTimer() const { return refreshTimer_; }  // app time of the last status answer
    bool showTutorial() const { return showTutorial_; }
    const std::vector<engine::Ref<engine::GameObject>>& favoriteObjs() const {
        return favoriteObjs_;
    }
    const std::vector<engine::Ref<engine::GameObject>>& selectKidObjs() const {
        return selectKidObjs_;
    }
    bool EntryAnimationRunning() const { return IsTaskRunning(entryAnimation_); }
    bool HintBounceRunning() const { return IsTaskRunning(hintBounce_); }
    bool StatusRequestRunning() const { return IsTaskRunning(statusRequest_); }
    bool FavoritesRequestRunning() const { return IsTaskRunning(favoritesRequest_); }

    void RefreshDashboard();
    void ShowSelectKidPanel();
    void SetUserInfo(KidRecord kid);
    void GetFavorites(int category);
    void StopRefresher();

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void TaskOnClick(int index);
    void AdjustSelectKidPanel();
    engine::Task WaitForConnectedKids();
    void StartStatusRefresher(int32_t kidID);
    engine::Task GetKidStatus(int32_t kidID);
    void RestartEntryAnimation();
    engine::Task DashboardAnimation();
    engine::Task DisplayDashTutorial();
    engine::Task FetchFavorites(int category);
    void SetMultUserIcon(const KidList& kids);
    ui::Picture AvatarPicture(int32_t avatar) const;
    double Now() const;

    View view_;
    PlayHook playVideo_;
    KidRecord currentKid_;
    int32_t currentKidID_ = 0;
    bool kidUserSet_ = false;
    bool doRefresh_ = false;
    double refreshTimer_ = 0;
    bool showTutorial_ = false;
    bool favoritesBusy_ = false;
    std::vector<engine::Ref<engine::GameObject>> favoriteObjs_, selectKidObjs_;
    std::vector<engine::Subscription> clicks_;
    engine::TaskHandle entryAnimation_, statusRequest_, favoritesRequest_, hintBounce_;
};

}  // namespace ab
