#pragma once
// The add-kid and add-device panels, built into the MainMenu shell, and their entries on the
// kids page. The add-kid panel holds the QR scanner (User mode), the typed code, the same-device
// connection and the pages of the connection wizard; the add-device panel its own scanner
// (Device mode) with a typed code, the result and a description.
//
// Objects built (names relative to each panel's body):
//   add kid:    AddKid/{Hint, QRPanel, ManualPanel, DeviceUsers, Existing, Page1, Page2,
//               AvatarPage, Overview, Loading}
//     QRPanel:     {Title, Preview/{Picture, Status}, ManualButton, SameDeviceButton, StoreLink}
//     ManualPanel: {Title, Hint, CodeField, Confirm, ToQr}
//     DeviceUsers: {Title, Hint, List (one "DeviceUser" {Name, Connected, AddIcon} per game user),
//                   NewKid, Cancel}
//     Existing:    {Title, Kid/{Icon, Name}, Question, RelationValue, Relation, Confirm, Back}
//     Page1:       {Title, NameCaption, Name, AgeValue, Age, Next, Back}
//     Page2:       {Title, GenderValue, Gender, RelationValue, Relation, AvatarCaption,
//                   AvatarButton/Avatar, Next, Back}
//     AvatarPage:  {Title, Row0/{Avatar0..3}, Row1/{Avatar4..7}, Back}
//     Overview:    {Title, Avatar, Name, Age, Gender, Relation (each {Caption, Value}),
//                   Confirm, Back}
//   add device: AddDevice/{QRPanel, Result, Description, Loading}
//     QRPanel:     {Title, Hint, Preview/{Picture, Status}, CodeRow/{CodeField, Add}, Help}
//     Result:      {Text, Done}
//     Description: Card/{Title, Text, Close}
//   controllers: AccountManager and AddNewDeviceManager on the scene root, AddKidFromSameDevice
//   on AddKid, a QRManager on each QRPanel.
#include "engine/core/game_object.hpp"
#include "engine/ui/selectables.hpp"
#include "kids/kids_page.hpp"
#include "shell/main_menu_shell.hpp"

namespace ab {

class AccountManager;
class AddKidFromSameDevice;
class AddNewDeviceManager;
class AvatarSelectionButton;
class QRManager;

struct ConnectionPanels {
    AccountManager* wizard = nullptr;
    AddKidFromSameDevice* sameDevice = nullptr;
    AddNewDeviceManager* addDevice = nullptr;
    QRManager* kidScanner = nullptr;
    QRManager* deviceScanner = nullptr;
    AvatarSelectionButton* avatarPicker = nullptr;

    engine::GameObject* addKid = nullptr;  // AddKid
    engine::GameObject* hint = nullptr;
    engine::GameObject* qrPanel = nullptr;
    engine::GameObject* manualPanel = nullptr;
    ui::InputField* manualCode = nullptr;
    engine::GameObject* deviceUsers = nullptr;
    engine::GameObject* deviceUserList = nullptr;
    engine::GameObject* existing = nullptr;
    engine::GameObject* page1 = nullptr;
    engine::GameObject* page2 = nullptr;
    engine::GameObject* avatarPage = nullptr;
    engine::GameObject* overview = nullptr;
    engine::GameObject* loading = nullptr;
    ui::InputField* nameField = nullptr;
    ui::Slider *ageField = nullptr, *genderField = nullptr, *relationField = nullptr,
               *existingRelationField = nullptr;

    engine::GameObject* addDeviceRoot = nullptr;  // AddDevice
    engine::GameObject* deviceQrPanel = nullptr;
    engine::GameObject* deviceResult = nullptr;
    engine::GameObject* deviceDescription = nullptr;
    engine::GameObject* deviceLoading = nullptr;
    ui::InputField* deviceCode = nullptr;
};

// Opens the add-kid panel on a fresh wizard with the QR scanner shown (the kids page's entries).
void OpenAddKidPanel(const ConnectionPanels& panels);

// Builds both panels into `shell`, shows the kids page's add-kid entries and add-device button,
// and plugs the add-device panel into its kid list. Call inside the scene builder.
ConnectionPanels BuildConnectionPanels(const MainMenuShell& shell, const KidsPage& kids);

}  // namespace ab
