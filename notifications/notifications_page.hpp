#pragma once
// The notification page, built into the MainMenu shell: the feed in the page's scroll content,
// the badge on the notifications tab, and the feed's controllers on the scene root.
//
// Objects built (names relative to each host):
//   page content: FeedView/{RefreshIndicator, Loading, NoNotification/{Icon, Title, Hint},
//            Cards, LoadMore}
//            Cards holds one "NotificationCard<i>" per notification (i from 0, in list order):
//            {IconBack/Icon, Text, Date, Hint, ActionButton}
//   the NTFButton tab: Badge/Count
//   the page root: NTFCheckerInhibitor
//   controllers on the scene root: NotificationCardManager, NTFChecker
#include <string>
#include <vector>

#include "engine/ui/picture.hpp"
#include "shell/main_menu_shell.hpp"

namespace ab {

namespace ui {
class Button;
class Text;
}  // namespace ui
class NotificationCardManager;
class NTFChecker;
class NTFCheckerInhibitor;

struct NotificationsPage {
    NotificationCardManager* cardManager = nullptr;
    NTFChecker* checker = nullptr;
    NTFCheckerInhibitor* inhibitor = nullptr;
    engine::GameObject* view = nullptr;   // FeedView
    engine::GameObject* cards = nullptr;  // the cards' column
    engine::GameObject* noNotification = nullptr;
    engine::GameObject* loading = nullptr;
    engine::GameObject* loadMore = nullptr;
    engine::GameObject* badge = nullptr;
    ui::Text* badgeCount = nullptr;
};

// The icon pictures of the cards, by position: 0 notices and messages, 1 unused, 2 screenshots.
std::vector<ui::Picture> NotificationIcons();

// One card named `name` with its NotificationCardBehavior under `parent` (the cards' column).
engine::GameObject* BuildNotificationCard(engine::GameObject& parent,
                                          const std::vector<ui::Picture>& icons,
                                          const std::string& name);

// Builds everything above into `shell`. Call inside the scene builder (a build batch).
NotificationsPage BuildNotificationsPage(const MainMenuShell& shell);

}  // namespace ab
