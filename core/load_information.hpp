#pragma once
// Reads the persisted items back into GameInstanceInformation. Missing texts read as empty,
// missing integers as 0, a flag as true only when its stored integer is exactly 1.
//
// A credential with no secure-store entry but a text under its key in the preferences store
// is the scrambled form an older installation kept there: it is descrambled, moved to the
// secure store and removed from preferences. A damaged one reads as empty and its preferences
// entry is removed, with a log line.
#include "core/game_instance_information.hpp"

namespace ab {

class LoadInformation {
  public:
    // Reads one item into its field. A number outside 0 to 9 reads nothing.
    static void LoadSpecificInformation(Information item);
    // All ten, in the same order as SaveInformation::SaveAllInformation. While the secure store
    // is still being opened the two credentials are left pending instead of holding the first
    // frame; SettleCredentials reads them. Saving a pending one reads it instead.
    static void LoadAllInformation();
    // Reads the pending credentials: with `wait` false only when the store can answer at once.
    // True when none is pending afterwards.
    static bool SettleCredentials(bool wait);
    // The app has set the credentials itself (a login answer, a logout): a pending read must
    // not bring the old ones back.
    static void DropPendingCredentials();

    LoadInformation() = delete;
};

}  // namespace ab
