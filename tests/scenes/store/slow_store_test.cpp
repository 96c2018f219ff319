// A keyring that takes seconds to answer (here: one that answers only when the test lets it)
// delays no frame: not the first one, which reads the stored credentials, and not the one in
// which a sign-in succeeds and stores them.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/load_information.hpp"
#include "engine/ui/ui_system.hpp"
#include "platform/prefs.hpp"
#include "tests/scenes/login/login_fixture.hpp"
#include "tests/support/gate_store.hpp"

namespace ab::login_test {
namespace {

using namespace std::chrono_literals;
using test_support::ForwardStore;
using test_support::Gate;
using test_support::GateStore;

const std::vector<std::string> kCredentials = {"authToken", "secretKey"};

using SlowStore = LoginSceneTest;

TEST_F(SlowStore, FirstFrameIsDrawnWhileTheKeyringProbeHangs) {
    auto gate = std::make_shared<Gate>();
    auto keyring = std::make_shared<GateStore>(*gate, true, true);
    log::Capture log;
    // No wait at all before falling back, so the test needs no clock: the point is that the
    // frame is drawn while the probe has not answered.
    platform::SecureStore::SetApp(std::make_unique<platform::AsyncSecureStore>(
        [gate, keyring]() -> std::unique_ptr<platform::SecureStore> {
            gate->Pass();
            return std::make_unique<ForwardStore>(keyring);
        },
        kCredentials, [] { return std::make_unique<platform::MemorySecureStore>(); }, 0ms));
    Open();
    EXPECT_TRUE(Shown("LoginCanvas/LoginPanel"));
    EXPECT_GT(ui::UiSystem::For(app.engine()).framesDrawn(), 0);
    EXPECT_TRUE(log.Contains("the keyring did not answer within 0 ms"));
    EXPECT_TRUE(keyring->Calls().empty()) << "the probe is still waiting";
    gate->Open();
}

// A store whose keyring opens only when the gate does; its wait is long, so nothing falls back.
std::shared_ptr<GateStore> UseGatedKeyring(std::shared_ptr<Gate> gate) {
    auto keyring = std::make_shared<GateStore>(*gate, false, false);
    platform::SecureStore::SetApp(std::make_unique<platform::AsyncSecureStore>(
        [gate, keyring]() -> std::unique_ptr<platform::SecureStore> {
            gate->Pass();
            return std::make_unique<ForwardStore>(keyring);
        },
        kCredentials, [] { return std::make_unique<platform::MemorySecureStore>(); }, 30s));
    return keyring;
}

TEST_F(SlowStore, StoredSignInWaitsForTheKeyringWithoutHoldingTheFirstFrame) {
    auto gate = std::make_shared<Gate>();
    auto keyring = UseGatedKeyring(gate);
    keyring->Seed("authToken", "05550001122");
    keyring->Seed("secretKey", "gizli");
    platform::Prefs::App().SetInt("loginType",
                                  GameInstanceInformation::Number(LoginService::Phone));
    fake->Always(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
    Open();
    for (int i = 0; i < 3; ++i) app.Frame();
    EXPECT_TRUE(Shown("LoginCanvas/LoginPanel"));
    EXPECT_GT(ui::UiSystem::For(app.engine()).framesDrawn(), 0);
    EXPECT_TRUE(Logins().empty()) << "no sign-in before the credentials are known";
    EXPECT_EQ(platform::SecureStore::App().BackendName(), "pending");

    gate->Open();
    ASSERT_TRUE(app.RunUntil([&] { return !Logins().empty(); }, 5));
    EXPECT_EQ(Param(LoginParams(), "b"), "05550001122");
    EXPECT_EQ(Logins().size(), 1u);
    ASSERT_TRUE(WaitForScene("MainMenu"));
    // The keyring kept its entries: nothing read them as empty or wrote other values over them.
    platform::SecureStore::App().Flush();
    EXPECT_EQ(platform::SecureStore::App().BackendName(), "gate");
    EXPECT_EQ(keyring->Calls(), (std::vector<std::string>{
                                    "get authToken", "get secretKey", "set authToken=05550001122",
                                    "set secretKey=gizli", "delete providerToken"}));
}

TEST_F(SlowStore, SignInAcceptedBeforeTheKeyringOpensKeepsItsCredentials) {
    auto gate = std::make_shared<Gate>();
    auto keyring = UseGatedKeyring(gate);
    keyring->Seed("authToken", "eski@example.com");
    keyring->Seed("secretKey", "eski");
    fake->Always(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
    Open();
    manager().Login(LoginService::Phone, "05550001122", "gizli");
    ASSERT_TRUE(WaitForScene("MainMenu"));
    EXPECT_EQ(GameInstanceInformation::authToken, "05550001122");

    gate->Open();
    auto& store = platform::SecureStore::App();
    store.Flush();
    // The old entries read while the keyring opened do not come back over the new sign-in.
    EXPECT_EQ(store.Get("authToken"), "05550001122");
    EXPECT_EQ(store.Get("secretKey"), "gizli");
    EXPECT_TRUE(LoadInformation::SettleCredentials(/*wait=*/false));
    EXPECT_EQ(GameInstanceInformation::authToken, "05550001122");
    EXPECT_EQ(GameInstanceInformation::secretKey, "gizli");
}

TEST_F(SlowStore, SignInFrameDoesNotWaitForTheKeyringWrites) {
    Gate gate;
    auto keyring = std::make_shared<GateStore>(gate, /*reads=*/false, /*writes=*/true);
    platform::SecureStore::SetApp(std::make_unique<platform::AsyncSecureStore>(
        [keyring] { return std::make_unique<ForwardStore>(keyring); }, kCredentials,
        [] { return std::make_unique<platform::MemorySecureStore>(); }, 30s));
    fake->Always(kLoginRoute, platform::FakeAnswer::Service(Accepted()));
    Open();
    manager().Login(LoginService::Phone, "05550001122", "gizli");
    // Every frame up to the main menu ran while the writes were held back.
    ASSERT_TRUE(WaitForScene("MainMenu"));
    auto& store = platform::SecureStore::App();
    EXPECT_EQ(store.Get("authToken"), "05550001122");
    EXPECT_EQ(store.Get("secretKey"), "gizli");
    for (const std::string& call : keyring->Calls())
        EXPECT_EQ(call.rfind("get ", 0), 0u) << "nothing written yet: " << call;

    gate.Open();
    store.Flush();
    // The credentials reach the keyring afterwards, in the order they were stored.
    auto calls = keyring->Calls();
    auto token = std::find(calls.begin(), calls.end(), "set authToken=05550001122");
    auto secret = std::find(calls.begin(), calls.end(), "set secretKey=gizli");
    EXPECT_NE(token, calls.end());
    EXPECT_NE(secret, calls.end());
    EXPECT_LT(token, secret);
}

}  // namespace
}  // namespace ab::login_test
