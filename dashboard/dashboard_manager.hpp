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

    // What the scene gives the controller, once, before it wakes.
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
        // The published kid list (none until the first list arrived). Each fetch publishes a
        // new list object, so a kid record of an older list is not in the current one.
        std::function<KidList()> connectedKids;
    };
    // Sets the view; logs every missing part by name. True when nothing is missing.
    bool SetView(View view);
    const View& view() const { return view_; }

    // ---- state
    KidRecord currentKid;  // the kid shown, a record of the list it was chosen from
    int32_t currentKidID = 0;
    bool kidUserSet = false;
    bool doRefresh = false;
    float kidStatusRefreshTime = 180;
    double refreshTimer = 0;  // app time at which the last status answer was handled
    bool showTutorial = false;
    ui::Color hideColor{255, 255, 255, 0};
    std::vector<engine::Ref<engine::GameObject>> favoriteObjs, selectKidObjs;
    // Plays favourites; none until a video player is wired (a tap then only logs).
    PlayHook playVideo;

    void RefreshDashboard();
    void ShowSelectKidPanel();
    void SetUserInfo(KidRecord kid);
    void GetFavorites(int category);
    void StopRefresher();
    int32_t GetCurrentKidID() const { return currentKidID; }

    // For tests and the tour: whether each kind of task runs now.
    bool EntryAnimationRunning() const { return IsTaskRunning(entryAnimation_); }
    bool HintBounceRunning() const { return IsTaskRunning(hintBounce_); }
    bool StatusRequestRunning() const { return IsTaskRunning(statusRequest_); }
    bool FavoritesRequestRunning() const { return IsTaskRunning(favoritesRequest_); }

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
    engine::TaskHandle entryAnimation_, statusRequest_, favoritesRequest_, hintBounce_;
};

}  // namespace ab
