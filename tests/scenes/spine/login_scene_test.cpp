/*
 * Checks what loading the Login scene does to the global state holder. Values are put into the
 * stores before the load and read back from the holder's static fields afterwards, then a second
 * load shows what survives and what is read anew.
 */
#include <gtest/gtest.h>

#include "engine/core/dev_build.hpp"

#include "core/codec_script.hpp"
#include "tests/scenes/spine/login_fixture.hpp"

namespace ab {
namespace {

using GII = GameInstanceInformation;

class LoginSceneTest : public test_support::LoginFixture {};

TEST_F(LoginSceneTest, HolderWakesFirstReadsTheStoresAndSetsSixtyFrames) {
    if (!engine::IsDevelopmentBuild())
        GTEST_SKIP() << "reads the log, which only development builds write";
    auto& prefs = platform::Prefs::App();
    prefs.SetInt("loginType", 6);
    prefs.SetInt("lastVersionInfo", 1210);
    prefs.SetInt("isNotFirstLogin", 1);
    // The token is stored encoded and must come back in plain form, so this also covers the
    // decoding on load. The secret key comes from the secure store instead of the preferences.
    prefs.SetString("authToken", CodecScript::Encode("anne@example.com"));
    platform::SecureStore::App().Set("secretKey", "gizli");
    // An odd starting value, so that the 60 found later can only come from the load.
    app.engine().SetTargetFrameRate(5);

    log::Capture cap;
    app.LoadScene("Login");
    ASSERT_TRUE(GII::instance);
    EXPECT_EQ(&GII::instance.get()->gameObject(), app.FindPath("GameInstance"));
    EXPECT_TRUE(app.FindPath("GameInstance")->dontDestroy());
    EXPECT_EQ(GII::loginType, LoginService::Email);
    EXPECT_EQ(GII::lastVersionInfo, 1210);
    EXPECT_TRUE(GII::isNotFirstLogin);
    EXPECT_EQ(GII::authToken, "anne@example.com");
    EXPECT_EQ(GII::secretKey, "gizli");
    EXPECT_TRUE(cap.Contains("Setting framerate to: High (60)"));
    EXPECT_EQ(app.engine().TargetFrameRate(), 60);
    ASSERT_TRUE(ErrorDialogManager::instance);
    EXPECT_FALSE(panel()->activeSelf());
}

TEST_F(LoginSceneTest, ReloadKeepsTheFirstHolderButReReadsAndResetsTheFrameRate) {
    app.LoadScene("Login");
    GII* first = GII::instance.get();
    ASSERT_NE(first, nullptr);
    // Three things are changed before the reload: frame rate, a stored value and a field in
    // memory. The stored one must be picked up; the other two must be overwritten, favorites with
    // the empty value because nothing was stored for it.
    GII::SetFramerate(FramerateTarget::Lowest);
    platform::Prefs::App().SetInt("displayedDashTip", 1);
    GII::favorites = "changed in memory";

    app.LoadScene("Login");
    app.Frame();
    EXPECT_EQ(GII::instance.get(), first);
    // The holder survives scene loads and the scene brings its own again, so the roots are counted
    // to make sure that the second one is gone.
    int holders = 0;
    for (int i = 0; i < app.engine().rootCount(); ++i) {
        if (app.engine().GetRoot(i)->name() == "GameInstance") ++holders;
    }
    EXPECT_EQ(holders, 1);
    EXPECT_TRUE(GII::displayedDashTip);
    EXPECT_EQ(GII::favorites, "");
    EXPECT_EQ(GII::GetFramerate(), FramerateTarget::High);
    EXPECT_EQ(app.engine().TargetFrameRate(), 60);
    // The dialog layer belongs to the scene: a fresh manager took over.
    ASSERT_TRUE(ErrorDialogManager::instance);
    EXPECT_EQ(&ErrorDialogManager::instance.get()->gameObject(), app.FindPath("Dialogs"));
}

}  // namespace
}  // namespace ab
