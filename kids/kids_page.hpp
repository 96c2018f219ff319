#pragma once
// The kids page and its panels, built into the MainMenu shell: the page content, the kid
// information and hour settings panels' bodies, the removal confirmation above everything, and
// the kid controllers on the scene root (so their requests run while another page is shown).
// It also hands the session start its first kid-list fetch.
//
// Objects built (names relative to each host):
//   page header: AddKidButton
//   page content: KidsView/{RefreshIndicator, Loading, KidCarousel,
//            NoKidWarning/{Title, Hint, AddKidButton},
//            Actions/{InfoButton, HourButton, AddDeviceButton, RemoveButton}}
//            KidCarousel holds one "KidCard" per kid: {Avatar, Name}
//   kid info panel body:      KidInfo/{Avatar, Name, HoursTitle, Hours, DevicesTitle, Devices}
//   hour settings panel body: HourSettings/{WeekdayTitle, WeekendTitle,
//            WdLower, WdUpper, WdTotal, WeLower, WeUpper, WeTotal (each {Label, Picker}), Save}
//            each Picker holds one "Option<i>" panel per table entry, with its label "Text"
//   scene root: RemoveConfirmation/Card/{Title, Question, KidName, Confirm, Cancel}
//   controllers on the scene root: KidManager, KidSettingsManager, KidConnectivityChecker
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/picture.hpp"
#include "engine/ui/selectables.hpp"
#include "shell/main_menu_shell.hpp"

namespace ab {

class HorizontalScrollMenu;
class KidConnectivityChecker;
class KidManager;
class KidSettingsManager;

// What BuildKidsPage made, for the scene's composition and its tests.
struct KidsPage {
    KidManager* kidManager = nullptr;
    KidSettingsManager* kidSettings = nullptr;
    KidConnectivityChecker* checker = nullptr;
    engine::GameObject* view = nullptr;  // KidsView
    HorizontalScrollMenu* carousel = nullptr;
    engine::GameObject* noKidWarning = nullptr;
    engine::GameObject* loading = nullptr;
    ui::Button* infoButton = nullptr;
    ui::Button* hourButton = nullptr;
    // Shown only when the add-device panel is plugged in (KidManager::SetNewDeviceManager).
    ui::Button* addDeviceButton = nullptr;
    ui::Button* removeButton = nullptr;
    // The add-kid entries, in the page's header and on the no-kid notice: shown only when the
    // add-kid panel is plugged in (BuildConnectionPanels binds them).
    ui::Button* addKidButton = nullptr;
    ui::Button* noKidAddKidButton = nullptr;
    engine::GameObject* removeConfirmation = nullptr;
    ui::Button* confirmRemoval = nullptr;
    ui::Button* cancelRemoval = nullptr;
    engine::GameObject* kidInfo = nullptr;       // the kid info panel's content
    engine::GameObject* hourSettings = nullptr;  // the hour settings panel's content
    // The six hour pickers: weekday lower, upper, total, then the weekend's.
    std::vector<HorizontalScrollMenu*> pickers;
    ui::Button* saveButton = nullptr;
};

// The avatar pictures, avatar number n is picture n - 1.
std::vector<ui::Picture> KidAvatarPictures();

// One kid card with its KidBehavior under `parent` (the kid carousel).
engine::GameObject* BuildKidCard(engine::GameObject& parent,
                                 const std::vector<ui::Picture>& avatars);

// Builds everything above into `shell`. Call inside the scene builder (a build batch).
KidsPage BuildKidsPage(const MainMenuShell& shell);

}  // namespace ab
