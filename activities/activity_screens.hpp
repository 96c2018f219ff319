#pragma once
// The activity screens built into the MainMenu shell: the activity feed as the last section of
// the dashboard page (its cards, notices and load-more control, with a pull-to-refresh
// indicator above the page), the activity detail in its task panel (kid name, collapsible date
// headers, rows, load-more) and the block question above everything. The controllers live on
// the scene object "ActivityDetailCanvas" under the shell's root.
//
// Objects built (names relative to each host):
//   dashboard page content: FeedRefreshIndicator,
//       ActivityFeed/{Header/{Title, AllButton}, Loading, NoKidFound, NoActivityFound,
//                     LoadFailed, Cards/{ActivityCard..., LoadMore}}
//       each ActivityCard: {IconDisc/Icon, Text, Date, Chevron}
//   activity detail panel body: ActivityDetail/{KidName, Loading,
//       List/Viewport/Content/{RefreshIndicator, NoDetailFound, DateHeader..., Row...,
//                              LoadMore}}
//       each DateHeader: {HeaderButton/{Text, Arrow}, Content/Row...}
//       each Row: {IconDisc/Icon, Desc, PlayTime, Dot, Duration, PlayIcon, HideButton}
//   scene root: ActivityDetailCanvas (the controllers),
//       HideVideoPanel/Card/{Title, Question, Confirm, Reject}
#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "shell/main_menu_shell.hpp"

namespace ab {

class ActivityCardManager;
class ActivityDetailManager;

struct ActivityScreens {
    ActivityCardManager* feed = nullptr;
    ActivityDetailManager* detail = nullptr;
    engine::GameObject* feedView = nullptr;  // ActivityFeed
    engine::GameObject* cardList = nullptr;  // Cards
    ui::Button* allButton = nullptr;         // opens the detail of the shown kid
    ui::Button* feedLoadMore = nullptr;
    engine::GameObject* detailView = nullptr;  // ActivityDetail
    engine::GameObject* detailList = nullptr;  // the scroll content
    ui::ScrollRect* detailScroll = nullptr;
    ui::Button* detailLoadMore = nullptr;
    engine::GameObject* hidePanel = nullptr;
    ui::Button* confirmHide = nullptr;
    ui::Button* rejectHide = nullptr;
};

// The category pictures of feed cards and detail rows (category n is entry n - 1) and their
// disc colours.
std::vector<ui::Picture> ActivityCategoryIcons();
std::vector<ui::Color> ActivityCategoryTints();

engine::GameObject* BuildActivityCard(engine::GameObject& parent);
engine::GameObject* BuildActivityDetailRow(engine::GameObject& parent);
engine::GameObject* BuildActivityDateHeader(engine::GameObject& parent);

// What the screens need of the dashboard: the shown kid's id and name.
struct ActivityScreenHooks {
    std::function<int32_t()> currentKidID;
    std::function<std::string()> currentKidName;
};

// Builds everything above into `shell`. Call inside the scene builder (a build batch). A missing
// host is a scene build error and gives an empty result. The scene wires the video player with
// ActivityDetailManager::SetPlayVideo.
ActivityScreens BuildActivityScreens(const MainMenuShell& shell, ActivityScreenHooks hooks);

}  // namespace ab
