#pragma once
// Writes the persisted items of GameInstanceInformation: eight to the preferences store and the
// two credentials (authToken, secretKey) to the secure credential store, never to preferences.
#include "core/game_instance_information.hpp"

namespace ab {

class SaveInformation {
  public:
    // Writes one item in its stored form. A number outside 0 to 9 writes nothing.
    static void SaveSpecificInformation(Information item);
    // All ten, in the order uniqueDeviceID, oneSignalUserID, loginType, authToken, secretKey,
    // lastVersionInfo, isNotFirstLogin, displayedDashTip, displayedDashTutorial, favorites.
    static void SaveAllInformation();

    SaveInformation() = delete;
};

// The preferences / secure-store key of an item ("authToken"), or empty for a number outside
// 0 to 9.
std::string_view InformationKey(Information item);

// The order in which SaveAllInformation and LoadAllInformation visit the items.
inline constexpr Information kAllInformation[] = {
    Information::uniqueDeviceID,  Information::oneSignalUserID,  Information::loginType,
    Information::authToken,       Information::secretKey,        Information::lastVersionInfo,
    Information::isNotFirstLogin, Information::displayedDashTip, Information::displayedDashTutorial,
    Information::favorites,
};

}  // namespace ab
