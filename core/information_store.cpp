/*
 * Copies the persisted items between the static fields of GameInstanceInformation and two stores:
 * the credentials belong in the secure store, the other items in the preferences, each under its
 * InformationKey. Two pending flags tie loading to saving. LoadAllInformation raises them while
 * the secure store is still opening, and a later load, save or SettleCredentials reads the value
 * and lowers the flag. Code that sets the credential fields itself must drop the flags before it
 * saves, or the save becomes a load that overwrites the new value.
 */
#include <string>

#include "common/log.hpp"
#include "core/codec_script.hpp"
#include "core/load_information.hpp"
#include "core/save_information.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"

namespace ab {
namespace {

using GII = GameInstanceInformation;

// Credentials left unread by LoadAllInformation while the secure store was still opening.
bool pendingAuthToken = false;
bool pendingSecretKey = false;

// Null for the eight items kept in the preferences, which is how the callers tell a credential
// from the rest.
bool* PendingFlag(Information item) {
    if (item == Information::authToken) return &pendingAuthToken;
    if (item == Information::secretKey) return &pendingSecretKey;
    return nullptr;
}

// A failed write is only logged: the caller is not told, and a copy in the preferences stays where
// it is.
void SaveCredential(std::string_view key, const std::string& value) {
    auto& prefs = platform::Prefs::App();
    if (platform::SecureStore::App().Set(key, value)) {
        // A scrambled copy left by an older installation must not outlive the new value.
        if (prefs.HasKey(key)) prefs.DeleteKey(key);
    } else {
        log::Line("Could not store " + std::string(key) + " in the secure store");
    }
}

// The secure store wins: the preferences are looked at only when it has no entry, so an old copy
// cannot replace a newer value. Reading can also write, because a copy found there is moved. The
// preferences entry of a readable copy is deleted only after Set has succeeded, so there is no
// moment without a stored copy.
std::string LoadCredential(std::string_view key) {
    auto& secure = platform::SecureStore::App();
    if (auto stored = secure.Get(key)) return *stored;
    auto& prefs = platform::Prefs::App();
    if (!prefs.HasKey(key)) return {};
    auto decoded = CodecScript::Decode(prefs.GetString(key));
    const std::string name(key);
    if (!decoded.ok()) {
        log::Line("Stored " + name + " in the preferences cannot be descrambled (" + decoded.error +
                  "); treating it as empty and removing it");
        prefs.DeleteKey(key);
        return {};
    }
    // Decoding can succeed without giving a text; that counts as an empty credential and is moved
    // like any other.
    std::string value = decoded.text.value_or("");
    if (secure.Set(key, value)) {
        prefs.DeleteKey(key);
        log::Line("Moved " + name + " from the preferences to the secure store");
    } else {
        // Keep the only copy rather than lose the credential; the next start tries again.
        log::Line("Could not move " + name + " to the secure store; it stays where it was");
    }
    return value;
}

}  // namespace

std::string_view InformationKey(Information item) {
    switch (item) {
        case Information::oneSignalUserID:
            return "oneSignalUserID";
        case Information::uniqueDeviceID:
            return "uniqueDeviceID";
        case Information::loginType:
            return "loginType";
        case Information::authToken:
            return "authToken";
        case Information::secretKey:
            return "secretKey";
        case Information::lastVersionInfo:
            return "lastVersionInfo";
        case Information::isNotFirstLogin:
            return "isNotFirstLogin";
        case Information::displayedDashTip:
            return "displayedDashTip";
        case Information::displayedDashTutorial:
            return "displayedDashTutorial";
        case Information::favorites:
            return "favorites";
    }
    // Reached only by a number outside the enum. The empty key is never used, since the switches
    // that save and load have no case for such a number either.
    return {};
}

void SaveInformation::SaveSpecificInformation(Information item) {
    // A credential never loaded: the stored value is still the current one. It is read rather
    // than overwritten with the field's stale text.
    if (bool* pending = PendingFlag(item); pending && *pending)
        return LoadInformation::LoadSpecificInformation(item);
    auto& prefs = platform::Prefs::App();
    const std::string_view key = InformationKey(item);
    switch (item) {
        case Information::oneSignalUserID:
            prefs.SetString(key, GII::oneSignalUserID);
            break;
        case Information::uniqueDeviceID:
            prefs.SetString(key, GII::uniqueDeviceID);
            break;
        case Information::loginType:
            prefs.SetInt(key, GII::Number(GII::loginType));
            break;
        case Information::authToken:
            SaveCredential(key, GII::authToken);
            break;
        case Information::secretKey:
            SaveCredential(key, GII::secretKey);
            break;
        case Information::lastVersionInfo:
            prefs.SetInt(key, GII::lastVersionInfo);
            break;
        case Information::isNotFirstLogin:
            // Loading takes exactly 1 as true, so flags have to be written as 1 or 0.
            prefs.SetInt(key, GII::isNotFirstLogin ? 1 : 0);
            break;
        case Information::displayedDashTip:
            prefs.SetInt(key, GII::displayedDashTip ? 1 : 0);
            break;
        case Information::displayedDashTutorial:
            prefs.SetInt(key, GII::displayedDashTutorial ? 1 : 0);
            break;
        case Information::favorites:
            prefs.SetString(key, GII::favorites);
            break;
    }
}

// Pending credentials are read here rather than written, so saving everything early in a start
// does not replace them with the fields' old texts.
void SaveInformation::SaveAllInformation() {
    for (Information item : kAllInformation) SaveSpecificInformation(item);
}

void LoadInformation::LoadSpecificInformation(Information item) {
    // Lowered before the read, so the item counts as settled whatever the stores answer, and a
    // later save writes the field again.
    if (bool* pending = PendingFlag(item)) *pending = false;
    auto& prefs = platform::Prefs::App();
    const std::string_view key = InformationKey(item);
    switch (item) {
        case Information::oneSignalUserID:
            GII::oneSignalUserID = prefs.GetString(key);
            break;
        case Information::uniqueDeviceID:
            GII::uniqueDeviceID = prefs.GetString(key);
            break;
        case Information::loginType:
            // A missing entry reads as 0, which is LoginService::None, so the login screen then
            // starts no automatic sign-in.
            GII::loginType = static_cast<LoginService>(prefs.GetInt(key));
            break;
        case Information::authToken:
            GII::authToken = LoadCredential(key);
            break;
        case Information::secretKey:
            GII::secretKey = LoadCredential(key);
            break;
        case Information::lastVersionInfo:
            GII::lastVersionInfo = prefs.GetInt(key);
            break;
        case Information::isNotFirstLogin:
            GII::isNotFirstLogin = prefs.GetInt(key) == 1;
            break;
        case Information::displayedDashTip:
            GII::displayedDashTip = prefs.GetInt(key) == 1;
            break;
        case Information::displayedDashTutorial:
            GII::displayedDashTutorial = prefs.GetInt(key) == 1;
            break;
        case Information::favorites:
            GII::favorites = prefs.GetString(key);
            break;
    }
}

void LoadInformation::LoadAllInformation() {
    // Asked once before the loop, so both credentials are treated alike even if the store finishes
    // opening meanwhile. Fields left pending keep their former text until they are settled.
    const bool later = platform::SecureStore::App().WouldWait();
    for (Information item : kAllInformation) {
        if (bool* pending = PendingFlag(item); pending && later)
            *pending = true;
        else
            LoadSpecificInformation(item);
    }
}

// Cheap to call every frame: it returns at once when nothing is pending, and without `wait` it
// gives up while the store is not ready. With `wait` the reads go ahead regardless and may hold
// the caller.
bool LoadInformation::SettleCredentials(bool wait) {
    if (!pendingAuthToken && !pendingSecretKey) return true;
    if (!wait && platform::SecureStore::App().WouldWait()) return false;
    for (Information item : {Information::authToken, Information::secretKey})
        if (*PendingFlag(item)) LoadSpecificInformation(item);
    return true;
}

// Changes only the flags; the fields and both stores keep what they hold.
void LoadInformation::DropPendingCredentials() {
    pendingAuthToken = false;
    pendingSecretKey = false;
}

}  // namespace ab
