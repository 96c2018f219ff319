#pragma once
// Builders of the kids page and its panels. The MainMenu scene creates the page and panel
// objects and hands them here; these builders fill them and wire the kid controllers.
//
// Objects built (names relative to each host):
//   page:    KidsView/{RefreshIndicator, Loading, KidCarousel, NoKidWarning,
//            Actions/{InfoButton, HourButton, AddDeviceButton, RemoveButton}}
//            KidCarousel holds one "KidCard" per kid: {Avatar, Name}
//   kidInfoPanel:      KidInfo/{Avatar, Name, HoursTitle, Hours, DevicesTitle, Devices}
//   hourSettingsPanel: HourSettings/{WeekdayTitle, WeekendTitle,
//            WdLower, WdUpper, WdTotal, WeLower, WeUpper, WeTotal (each {Label, Picker}), Save}
//            each Picker holds one "Option<i>" panel per table entry, with its label "Text"
//   overlay: RemoveConfirmation/Card/{Title, Question, KidName, Confirm, Cancel}
//   controllers: KidManager, KidSettingsManager, KidConnectivityChecker (on this object)
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectables.hpp"

namespace ab {

class HorizontalScrollMenu;
class KidConnectivityChecker;
class KidManager;
class KidSettingsManager;
class Navigation;

struct KidsPageHosts {
    // Where the page's widgets go: the kids tab page, or its scroll content.
    engine::GameObject* page = nullptr;
    // An object that stays active for the whole scene; the controllers live on it, so their
    // requests run while another page or panel is shown.
    engine::GameObject* controllers = nullptr;
    // Content areas of the kid information panel and of the hour settings panel.
    engine::GameObject* kidInfoPanel = nullptr;
    engine::GameObject* hourSettingsPanel = nullptr;
    // A full-screen layer above the pages for the removal confirmation (default: page).
    engine::GameObject* overlay = nullptr;
    Navigation* navigation = nullptr;
    // The page's vertical scroll view: frozen while the kid carousel is dragged.
    ui::ScrollRect* scroll = nullptr;
};

struct KidsPage {
    KidManager* kidManager = nullptr;
    KidSettingsManager* kidSettings = nullptr;
    KidConnectivityChecker* checker = nullptr;
    HorizontalScrollMenu* carousel = nullptr;
    ui::Button* infoButton = nullptr;
    ui::Button* hourButton = nullptr;
    // Hidden until an add-device panel is wired into KidManager::newDeviceManager.
    ui::Button* addDeviceButton = nullptr;
    ui::Button* removeButton = nullptr;
    ui::Button* saveButton = nullptr;
};

// The avatar pictures, avatar number n is picture n - 1.
std::vector<ui::Picture> KidAvatarPictures();

// One kid card with its KidBehavior under `parent` (the kid carousel).
engine::GameObject* BuildKidCard(engine::GameObject& parent,
                                 const std::vector<ui::Picture>& avatars);

// Builds everything above; hosts.page and hosts.controllers are required, the panels are built
// when their hosts are given. Call inside the scene builder (a build batch).
KidsPage BuildKidsPage(const KidsPageHosts& hosts);

}  // namespace ab

namespace ab {

// Fills the kids page and the kid panels of the MainMenu scene (built by BuildMainMenuScene):
// the page content under MainMenu/MainPanel/Pages/KidsPanel/Scroll/Viewport/Content, the
// panels' "Body" objects, the removal confirmation on the MainMenu root, the controllers on the
// root, and the session start's first kid-list fetch. Returns an empty KidsPage when the scene
// is not there.
KidsPage BuildKidsPageInMainMenu(engine::Engine& e);

}  // namespace ab
