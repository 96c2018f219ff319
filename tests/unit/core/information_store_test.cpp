/*
 * Exercises saving and loading of the GameInstanceInformation items. Its static fields are the
 * working copy: SaveInformation writes them out and LoadInformation reads them back, with the two
 * credentials in the secure store and the other items in the preferences. Tests set one side, run
 * a save or a load and examine the other side. Credentials have extra paths: a store still opening
 * leaves them pending until a settle or a save, and a scrambled copy found in the preferences is
 * moved to the secure store.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/log.hpp"
#include "core/codec_script.hpp"
#include "core/game_instance_information.hpp"
#include "core/load_information.hpp"
#include "core/save_information.hpp"
#include "engine/core/test_app.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"

namespace ab {
namespace {

using GII = GameInstanceInformation;

// A secure store that refuses every write, as a locked keyring with no fallback would.
class RefusingStore : public platform::SecureStore {
  public:
    std::optional<std::string> Get(std::string_view) override { return std::nullopt; }
    bool Set(std::string_view, std::string_view) override { return false; }
    bool Delete(std::string_view) override { return true; }
    std::string_view BackendName() const override { return "refusing"; }
};

// A store still opening while `waiting` is set; its values are there all along.
class OpeningStore : public platform::MemorySecureStore {
  public:
    // Only this answer changes with the flag. Get and Set keep working, so a test can prepare and
    // inspect values while the loader is told that reading would wait.
    bool WouldWait() const override { return waiting; }
    bool waiting = true;
};

// The fields and both stores are shared by the whole process, so they are reset before and after
// each test; otherwise one test's values would show up in the next.
class InformationStore : public ::testing::Test {
  protected:
    void SetUp() override {
        // Several tests read log captures, which receive nothing while logging is disabled.
        log::SetEnabled(true);
        GII::ResetStateForTests();
        platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
        platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
    }
    void TearDown() override {
        GII::ResetStateForTests();
        platform::Prefs::SetApp(nullptr);
        platform::SecureStore::SetApp(nullptr);
    }
    platform::Prefs& prefs() { return platform::Prefs::App(); }
    // Looked up on every call, so it also reaches a store that a test has installed in place of
    // the fixture's.
    platform::SecureStore& secure() { return platform::SecureStore::App(); }
};

TEST_F(InformationStore, FirstStartReadsEmptyValues) {
    // Non-default values go in first, so the empty ones below prove that loading overwrites a
    // field even when nothing is stored.
    GII::authToken = "stale";
    GII::lastVersionInfo = 9;
    GII::isNotFirstLogin = true;
    GII::loginType = LoginService::Email;
    LoadInformation::LoadAllInformation();
    EXPECT_EQ(GII::authToken, "");
    EXPECT_EQ(GII::secretKey, "");
    EXPECT_EQ(GII::uniqueDeviceID, "");
    EXPECT_EQ(GII::lastVersionInfo, 0);
    EXPECT_FALSE(GII::isNotFirstLogin);
    EXPECT_EQ(GII::loginType, LoginService::None);
}

TEST_F(InformationStore, CredentialsOfAStoreStillOpeningAreReadOnceItAnswers) {
    auto owned = std::make_unique<OpeningStore>();
    // The reference stays valid after the move, because only ownership passes on and the object
    // stays where it is. It must not be used once another store is installed.
    OpeningStore& store = *owned;
    store.Set("authToken", "anne@example.com");
    store.Set("secretKey", "gizli");
    platform::SecureStore::SetApp(std::move(owned));
    prefs().SetInt("lastVersionInfo", 1210);

    LoadInformation::LoadAllInformation();
    EXPECT_EQ(GII::lastVersionInfo, 1210);  // the preferences are read at once
    EXPECT_EQ(GII::authToken, "");
    // With wait=false the call reports that the credentials are still unread instead of waiting
    // for the store.
    EXPECT_FALSE(LoadInformation::SettleCredentials(/*wait=*/false));
    // Saving a credential never read keeps the stored one instead of writing the empty field.
    SaveInformation::SaveAllInformation();
    EXPECT_EQ(store.Get("authToken"), "anne@example.com");
    EXPECT_EQ(GII::authToken, "anne@example.com");
    EXPECT_EQ(GII::secretKey, "gizli");
    // Nothing is pending after the save, so this is true although `waiting` is still set.
    EXPECT_TRUE(LoadInformation::SettleCredentials(/*wait=*/false));

    // Once the app sets them itself, the store's older values stay where they are.
    LoadInformation::LoadAllInformation();
    // Has to come before the fields are set: it ends the pending read, which would otherwise
    // replace the new values at the next settle.
    LoadInformation::DropPendingCredentials();
    GII::authToken = "05550001122";
    GII::secretKey = "yeni";
    SaveInformation::SaveSpecificInformation(Information::authToken);
    SaveInformation::SaveSpecificInformation(Information::secretKey);
    store.waiting = false;
    EXPECT_TRUE(LoadInformation::SettleCredentials(/*wait=*/false));
    EXPECT_EQ(GII::authToken, "05550001122");
    EXPECT_EQ(store.Get("secretKey"), "yeni");

    // Without that, the next settle reads what the store holds.
    store.waiting = true;
    LoadInformation::LoadAllInformation();
    // Changed after the load but before the settle, so the value read below shows that the store
    // is consulted at the settle and not at the load.
    store.Set("secretKey", "başka");
    EXPECT_FALSE(LoadInformation::SettleCredentials(false));
    store.waiting = false;
    EXPECT_TRUE(LoadInformation::SettleCredentials(false));
    EXPECT_EQ(GII::secretKey, "başka");
}

TEST_F(InformationStore, AllTenItemsHaveTheirStoredForms) {
    GII::oneSignalUserID = "push-1";
    GII::uniqueDeviceID = "dev-1";
    GII::loginType = LoginService::Phone;
    GII::authToken = "05550001122";
    GII::secretKey = "p&ss=%w";
    GII::lastVersionInfo = 1300;
    GII::isNotFirstLogin = true;
    GII::displayedDashTip = false;
    GII::displayedDashTutorial = true;
    GII::favorites = "a:b|c:d";
    SaveInformation::SaveAllInformation();

    EXPECT_EQ(prefs().GetString("oneSignalUserID"), "push-1");
    EXPECT_EQ(prefs().GetString("uniqueDeviceID"), "dev-1");
    // The stored form of the login type is its enum number, so renumbering LoginService would
    // change the meaning of values already saved.
    EXPECT_EQ(prefs().GetInt("loginType"), 7);
    EXPECT_EQ(prefs().GetInt("lastVersionInfo"), 1300);
    EXPECT_EQ(prefs().GetInt("isNotFirstLogin"), 1);
    // A missing flag would load as false too, so HasKey is what proves that the false value was
    // written.
    EXPECT_TRUE(prefs().HasKey("displayedDashTip"));
    EXPECT_EQ(prefs().GetInt("displayedDashTip"), 0);
    EXPECT_EQ(prefs().GetInt("displayedDashTutorial"), 1);
    EXPECT_EQ(prefs().GetString("favorites"), "a:b|c:d");
    // The credentials live only in the secure store.
    EXPECT_FALSE(prefs().HasKey("authToken"));
    EXPECT_FALSE(prefs().HasKey("secretKey"));
    EXPECT_EQ(secure().Get("authToken"), "05550001122");
    EXPECT_EQ(secure().Get("secretKey"), "p&ss=%w");

    // Empties the fields but not the stores, so the values checked below can only come from
    // loading.
    GII::ResetStateForTests();
    LoadInformation::LoadAllInformation();
    EXPECT_EQ(GII::oneSignalUserID, "push-1");
    EXPECT_EQ(GII::uniqueDeviceID, "dev-1");
    EXPECT_EQ(GII::loginType, LoginService::Phone);
    EXPECT_EQ(GII::authToken, "05550001122");
    EXPECT_EQ(GII::secretKey, "p&ss=%w");
    EXPECT_EQ(GII::lastVersionInfo, 1300);
    EXPECT_TRUE(GII::isNotFirstLogin);
    EXPECT_FALSE(GII::displayedDashTip);
    EXPECT_TRUE(GII::displayedDashTutorial);
    EXPECT_EQ(GII::favorites, "a:b|c:d");
}

TEST_F(InformationStore, AFlagIsTrueOnlyForExactlyOne) {
    struct Case {
        int stored;
        bool read;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        prefs().SetInt("displayedDashTip", c.stored);
        // Starts from the opposite of the expected value, so a load that leaves the field alone
        // fails the check.
        GII::displayedDashTip = !c.read;
        LoadInformation::LoadSpecificInformation(Information::displayedDashTip);
        EXPECT_EQ(GII::displayedDashTip, c.read) << "stored " << c.stored;
    }
    // A text under a flag's key is no integer: it reads as 0, false.
    prefs().SetString("isNotFirstLogin", "1");
    GII::isNotFirstLogin = true;
    LoadInformation::LoadSpecificInformation(Information::isNotFirstLogin);
    EXPECT_FALSE(GII::isNotFirstLogin);
}

// A logout is stored as the text "none" in both credentials, not as empty or missing entries, and
// it is read back unchanged.
TEST_F(InformationStore, AfterALogoutTheStoresHoldNone) {
    GII::loginType = LoginService::None;
    GII::authToken = "none";
    GII::secretKey = "none";
    for (auto item : {Information::loginType, Information::authToken, Information::secretKey}) {
        SaveInformation::SaveSpecificInformation(item);
    }
    EXPECT_EQ(prefs().GetInt("loginType"), 0);
    EXPECT_EQ(secure().Get("authToken"), "none");
    EXPECT_EQ(secure().Get("secretKey"), "none");
    GII::ResetStateForTests();
    LoadInformation::LoadAllInformation();
    EXPECT_EQ(GII::authToken, "none");
    EXPECT_EQ(GII::secretKey, "none");
    EXPECT_EQ(GII::loginType, LoginService::None);
}

TEST_F(InformationStore, EmptyCredentialIsStoredAndNumbersOutOfRangeDoNothing) {
    GII::authToken = "";
    SaveInformation::SaveSpecificInformation(Information::authToken);
    // An empty text is a stored value of its own; a missing entry would give nullopt.
    EXPECT_EQ(secure().Get("authToken"), "");

    GII::favorites = "x";
    // 10 and -1 lie just outside the item numbers. Saving them must not fall through to some other
    // item, hence the check over every key.
    SaveInformation::SaveSpecificInformation(static_cast<Information>(10));
    SaveInformation::SaveSpecificInformation(static_cast<Information>(-1));
    for (auto item : kAllInformation) EXPECT_FALSE(prefs().HasKey(InformationKey(item)));
    prefs().SetString("favorites", "stored");
    LoadInformation::LoadSpecificInformation(static_cast<Information>(10));
    // The preferences hold "stored" by now, so the field would have changed if the out-of-range
    // load had touched it.
    EXPECT_EQ(GII::favorites, "x");
}

TEST_F(InformationStore, ScrambledSecretKeyIsMovedOnce) {
    // Puts the credential where a scrambled copy would be found. The load descrambles it, writes
    // the plain text to the secure store and removes the preferences entry.
    prefs().SetString("secretKey", CodecScript::Encode("eski şifre&1"));
    log::Capture cap;
    LoadInformation::LoadAllInformation();
    EXPECT_EQ(GII::secretKey, "eski şifre&1");
    EXPECT_FALSE(prefs().HasKey("secretKey"));
    EXPECT_EQ(secure().Get("secretKey"), "eski şifre&1");
    EXPECT_EQ(cap.Count("Moved secretKey"), 1);
    EXPECT_FALSE(cap.Contains("eski"));  // the credential itself is never logged

    // The next start reads the secure store; a later preferences text is not a migration.
    prefs().SetString("secretKey", CodecScript::Encode("other"));
    // Cleared so that the value below must have been read again. The secure store's entry wins
    // over the new text in the preferences.
    GII::secretKey.clear();
    LoadInformation::LoadAllInformation();
    EXPECT_EQ(GII::secretKey, "eski şifre&1");
    EXPECT_EQ(cap.Count("Moved secretKey"), 1);
}

TEST_F(InformationStore, DamagedScrambledCredentialReadsEmptyAndIsRemoved) {
    prefs().SetString("authToken", "abc");  // odd length
    prefs().SetString("secretKey", "zz");   // not hexadecimal
    log::Capture cap;
    LoadInformation::LoadAllInformation();
    EXPECT_EQ(GII::authToken, "");
    EXPECT_EQ(GII::secretKey, "");
    EXPECT_FALSE(prefs().HasKey("authToken"));
    EXPECT_FALSE(prefs().HasKey("secretKey"));
    // Nothing is written for a damaged text: the entry is missing, not empty.
    EXPECT_EQ(secure().Get("authToken"), std::nullopt);
    EXPECT_TRUE(cap.Contains("Stored authToken in the preferences cannot be descrambled"));
    EXPECT_TRUE(cap.Contains("Stored secretKey in the preferences cannot be descrambled"));
}

TEST_F(InformationStore, CredentialStaysInPreferencesWhenTheSecureStoreRefuses) {
    // Replaces the fixture's store. As the write is refused, the load must still deliver the
    // credential but may not delete the preferences entry.
    platform::SecureStore::SetApp(std::make_unique<RefusingStore>());
    const std::string scrambled = CodecScript::Encode("user@example.com");
    prefs().SetString("authToken", scrambled);
    LoadInformation::LoadSpecificInformation(Information::authToken);
    EXPECT_EQ(GII::authToken, "user@example.com");
    EXPECT_EQ(prefs().GetString("authToken"), scrambled);  // the only copy is kept
}

// Without the removal, an outdated credential would stay behind in the preferences after every
// save.
TEST_F(InformationStore, SavingACredentialRemovesALeftoverScrambledCopy) {
    prefs().SetString("secretKey", CodecScript::Encode("old"));
    GII::secretKey = "new";
    SaveInformation::SaveSpecificInformation(Information::secretKey);
    EXPECT_FALSE(prefs().HasKey("secretKey"));
    EXPECT_EQ(secure().Get("secretKey"), "new");
}

TEST_F(InformationStore, ResetAllInfoEmptiesBothStores) {
    GII::loginType = LoginService::Google;
    GII::authToken = "g-123";
    // Saved as a real, empty entry, so the nullopt after the reset shows that the entry was
    // deleted and not just emptied.
    GII::secretKey = "";
    GII::uniqueDeviceID = "dev";
    GII::oneSignalUserID = "push";
    GII::lastVersionInfo = 5;
    SaveInformation::SaveAllInformation();
    // This key belongs to none of the items; its removal shows that the reset clears the
    // preferences as a whole.
    prefs().SetString("unrelated", "x");

    GII::ResetAllInfo();
    EXPECT_EQ(GII::loginType, LoginService::None);
    EXPECT_EQ(GII::authToken, "");
    EXPECT_EQ(GII::uniqueDeviceID, "");
    EXPECT_FALSE(prefs().HasKey("unrelated"));
    EXPECT_FALSE(prefs().HasKey("lastVersionInfo"));
    EXPECT_EQ(secure().Get("authToken"), std::nullopt);
    EXPECT_EQ(secure().Get("secretKey"), std::nullopt);

    // Loading again shows that no old value comes back from either store.
    LoadInformation::LoadAllInformation();
    EXPECT_EQ(GII::lastVersionInfo, 0);
    EXPECT_EQ(GII::authToken, "");
}

TEST_F(InformationStore, SetFramerateLogsNameOrNumberAndSetsTheEngine) {
    engine::TestApp app;
    struct Case {
        FramerateTarget target;
        const char* line;
        int fps;
    } cases[] = {
        {FramerateTarget::Lowest, "Setting framerate to: Lowest (5)", 5},
        {FramerateTarget::Medium, "Setting framerate to: Medium (30)", 30},
        {static_cast<FramerateTarget>(20), "Setting framerate to: 20 (20)", 20},
        {FramerateTarget::High, "Setting framerate to: High (60)", 60},
    };
    // The enum value is itself the frame rate. 20 has no name, so the log line shows the number in
    // both places.
    for (const auto& c : cases) {
        // Switched on for each case, so the check below proves that SetFramerate switches it off.
        app.engine().SetVSync(true);
        log::Capture cap;
        GII::SetFramerate(c.target);
        EXPECT_TRUE(cap.Contains(c.line)) << cap.Text();
        EXPECT_EQ(GII::GetFramerate(), c.target);
        EXPECT_EQ(app.engine().TargetFrameRate(), c.fps);
        EXPECT_FALSE(app.engine().VSync());
    }
}

}  // namespace
}  // namespace ab
