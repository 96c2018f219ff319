// Connecting kids against the running reference service over loopback, from a parent who just
// signed up: the file camera shows the seed's connection QR code, typed codes, the same-device
// code, adding a device, and the service's refusals of an expired code, a guessed code and a
// connection without a looked-up code.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "kids/account_manager.hpp"
#include "kids/add_new_device_manager.hpp"
#include "kids/kid_manager.hpp"
#include "kids/qr_manager.hpp"
#include "platform/settings.hpp"
#include "scenes/main_menu_scene.hpp"
#include "service/db.hpp"
#include "service/migrations.hpp"
#include "service/seed_domain.hpp"
#include "shell/navigation.hpp"
#include "tests/support/dialog_texts.hpp"
#include "tests/support/e2e_app.hpp"
#include "tests/support/service_env.hpp"

namespace ab {
namespace {

const std::string kAddKid = "MainMenu/AddKidPanel/Body/AddKid";
const std::string kActions =
    "MainMenu/MainPanel/Pages/KidsPanel/Scroll/Viewport/Content/KidsView/Actions";
const std::string kHeaderAddKid = "MainMenu/MainPanel/Pages/KidsPanel/Header/AddKidButton";
// A code the game showed an hour ago, put into the database before the service starts.
const std::string kOldCode = "ESK2KOD9XY";

class ConnectionsE2e : public ::testing::Test {
  protected:
    // `deviceId`: the phone the app reports (the demo's pinned one has a same-device code).
    void StartApp(const std::string& deviceId = "connections-e2e-phone") {
        env.emplace("connections-e2e", deviceId);
        {
            auto db = service::Db::Open((env->dir() / "db.sqlite").string());
            service::ApplyMigrations(*db, service::AllMigrations());
            db->Run(
                "INSERT INTO devices(device_uid, description, connection_code, created_at, "
                "code_issued_at, secret_hash) VALUES('', 'Eski Tablet', ?, 0, ?, 'game')",
                kOldCode, static_cast<int64_t>(std::time(nullptr)) - 3600);
        }
        env->Start();
        ASSERT_FALSE(env->url().empty()) << "the service did not start";
        platform::Settings s = env->settings();
        s.cameraSource = (env->dir() / "media" / service::kDemoQrFile).string();
        e2eApp = std::make_unique<e2e::E2eApp>(s, &scene);
        app = &e2eApp->app();
        SignUp();
    }

    // The service, the camera and the scanner answer in real time.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 30) {
        return e2eApp->RunUntil(pred, seconds);
    }
    bool Shown(const std::string& path) {
        engine::GameObject* g = app->FindPath(path);
        return g && g->activeInHierarchy();
    }
    std::vector<std::string> Dialogs() { return test_support::OpenDialogTexts(); }
    // Waits for the one message box, checks its text and closes it.
    void ExpectMessage(const std::string& text) {
        ASSERT_TRUE(RunUntil([&] { return !Dialogs().empty(); })) << text;
        EXPECT_EQ(Dialogs(), std::vector<std::string>{text});
        ASSERT_EQ(app->TapText("Tamam"), "");
        ASSERT_TRUE(RunUntil([&] { return Dialogs().empty(); }));
        app->RunFor(0.3);
    }
    void SignUp() {
        const std::string p = "LoginCanvas/EmailPanel/";
        ASSERT_TRUE(RunUntil([&] { return Shown("LoginCanvas/LoginPanel"); }));
        ASSERT_EQ(app->TapPath("LoginCanvas/LoginPanel/EmailButton"), "");
        ASSERT_EQ(app->TapPath(p + "Tabs/SignUpTab"), "");
        ASSERT_EQ(app->TypeInto(p + "SignUp/Name", "Deniz"), "");
        ASSERT_EQ(app->TypeInto(p + "SignUp/Email", "deniz@example.com"), "");
        ASSERT_EQ(app->TypeInto(p + "SignUp/Password", "Sifre-123"), "");
        ASSERT_EQ(app->TapPath(p + "SignUp/Submit"), "");
        ASSERT_TRUE(RunUntil([&] { return Shown("MainMenu/Guidance/Step0"); }))
            << ::testing::PrintToString(Dialogs());
        // A new parent without a kid: the guide comes first.
        app->RunFor(0.3);
        ASSERT_EQ(app->TapText("Daha Sonra"), "");
        app->RunFor(0.3);
        ASSERT_EQ(app->TapPath("MainMenu/MainPanel/TabBar/Tabs/KidsButton"), "");
        ASSERT_TRUE(RunUntil([&] { return km() && km()->kids() && !km()->waitForJsonResponse(); }));
        app->RunFor(0.5);
    }
    KidManager* km() { return scene.kids.kidManager; }
    AccountManager* wizard() { return scene.connections.wizard; }
    bool HasKid(const std::string& shortName) {
        if (!GameInstanceInformation::connectedKids) return false;
        for (auto& k : GameInstanceInformation::connectedKids->a)
            if (k.N.str().rfind(shortName, 0) == 0) return true;
        return false;
    }
    bool Settled() {
        return !wizard()->waitForResponse() && !wizard()->waitForConnection() &&
               !km()->waitForJsonResponse() && !km()->gettingDeviceList();
    }
    // From the kids page at rest (a busy machine runs fewer frames, so wait for states, not
    // for time).
    void OpenAddKid() {
        Navigation* nav = scene.shell.navigation;
        ASSERT_TRUE(RunUntil([&] {
            return nav->canvasIndex() == 1 && !nav->isAnimating() && Shown(kHeaderAddKid) &&
                   Settled();
        }));
        app->RunFor(0.2);
        ASSERT_EQ(app->TapPath(kHeaderAddKid), "");
        ASSERT_TRUE(RunUntil([&] { return Shown(kAddKid); }));
        app->RunFor(0.2);
    }
    void TypeCode(const std::string& code) {
        ASSERT_EQ(app->TapPath(kAddKid + "/QRPanel/ManualButton"), "");
        app->RunFor(0.2);
        ASSERT_EQ(app->TypeInto(kAddKid + "/ManualPanel/CodeField", code), "");
        ASSERT_EQ(app->TapPath(kAddKid + "/ManualPanel/Confirm"), "");
    }

    std::optional<e2e::ServiceEnv> env;  // its device id is the test's
    MainMenuScene scene;
    std::unique_ptr<e2e::E2eApp> e2eApp;
    ui::UiTestApp* app = nullptr;
};

TEST_F(ConnectionsE2e, TheQrCodeConnectsAGameUserAndADeviceIsAddedByItsTypedCode) {
    StartApp();
    EXPECT_FALSE(scene.kids.infoButton->interactable()) << "no kid yet";
    // The camera shows the seed's picture: the wizard offers the device's game users.
    OpenAddKid();
    ASSERT_TRUE(RunUntil([&] { return Shown(kAddKid + "/DeviceUsers"); }))
        << ::testing::PrintToString(Dialogs());
    EXPECT_EQ(scene.connections.kidScanner->qr_Conn().deviceConnCode, service::kDemoSameDeviceCode);
    ASSERT_EQ(wizard()->deviceUserButtons().size(), 2u);
    app->RunFor(0.2);
    ASSERT_EQ(app->TapText("Ece Su Demir"), "");
    app->RunFor(0.2);
    scene.connections.existingRelationField->SetValue(2);
    ASSERT_EQ(app->TapPath(kAddKid + "/Existing/Confirm"), "");
    ASSERT_TRUE(RunUntil([&] { return Settled() && HasKid("Ece Su"); }));
    EXPECT_TRUE(Shown("MainMenu/MainPanel/Pages/KidsPanel"));
    ASSERT_TRUE(RunUntil([&] { return scene.kids.infoButton->interactable(); }))
        << "the kid-dependent buttons come back";

    // A device added to her by its typed code (this panel's camera off: the QR code on it
    // is of the device she has already).
    scene.connections.deviceScanner->listCameras = [] {
        return std::vector<platform::CameraDevice>{};
    };
    app->RunFor(0.3);
    ASSERT_EQ(app->TapPath(kActions + "/AddDeviceButton"), "");
    const std::string device = "MainMenu/AddDevicePanel/Body/AddDevice";
    ASSERT_TRUE(RunUntil([&] { return Shown(device + "/QRPanel"); }));
    app->RunFor(0.2);
    ASSERT_EQ(app->TypeInto(device + "/QRPanel/CodeRow/CodeField", service::kDemoEmptyDeviceCode),
              "");
    ASSERT_EQ(app->TapPath(device + "/QRPanel/CodeRow/Add"), "");
    ASSERT_TRUE(RunUntil([&] { return Shown(device + "/Result"); }));
    EXPECT_EQ(app->Label(device + "/Result/Text"), "Cihaz ekleme başarılı!");
    ASSERT_TRUE(RunUntil([&] {
        auto& kid = km()->currentKid();
        return Settled() && kid && kid->DEVICES.size() == 2;
    }));
    EXPECT_EQ(km()->currentKid()->DEVICES[1], "Oyun Telefonu");
}

TEST_F(ConnectionsE2e, ANewKidThroughBothPagesAndTheSameDevicePath) {
    StartApp(service::kDemoDeviceUid);
    // No camera here: typed codes and this phone's own game.
    scene.connections.kidScanner->listCameras = [] {
        return std::vector<platform::CameraDevice>{};
    };
    OpenAddKid();
    // Typed in lower case: a device without game users opens page 1.
    TypeCode("bos8xw");
    ASSERT_TRUE(RunUntil([&] { return Shown(kAddKid + "/Page1"); }))
        << ::testing::PrintToString(Dialogs());
    app->RunFor(0.2);
    ASSERT_EQ(app->TypeInto(kAddKid + "/Page1/Name", "Ali & Can"), "");
    scene.connections.ageField->SetValue(7);
    ASSERT_EQ(app->TapPath(kAddKid + "/Page1/Next"), "");
    app->RunFor(0.2);
    scene.connections.genderField->SetValue(1);
    scene.connections.relationField->SetValue(2);
    ASSERT_EQ(app->TapPath(kAddKid + "/Page2/AvatarButton"), "");
    app->RunFor(0.2);
    ASSERT_EQ(app->TapPath(kAddKid + "/AvatarPage/Row0/Avatar2"), "");
    app->RunFor(0.2);
    ASSERT_EQ(app->TapPath(kAddKid + "/Page2/Next"), "");
    app->RunFor(0.2);
    ASSERT_EQ(app->TapPath(kAddKid + "/Overview/Confirm"), "");
    ASSERT_TRUE(RunUntil([&] { return Settled() && HasKid("Ali & Can"); }))
        << ::testing::PrintToString(Dialogs());
    EXPECT_EQ(km()->currentKid()->N, "Ali & Can") << "the new kid is centred";
    EXPECT_EQ(km()->currentKid()->AVATAR, 3);

    // This phone's own game: its code comes from the service, the wizard lists its users.
    OpenAddKid();
    ASSERT_EQ(app->TapPath(kAddKid + "/QRPanel/SameDeviceButton"), "");
    ASSERT_TRUE(RunUntil([&] { return Shown(kAddKid + "/DeviceUsers") && Settled(); }))
        << ::testing::PrintToString(Dialogs());
    EXPECT_EQ(wizard()->connectionCode(), service::kDemoSameDeviceCode);
    EXPECT_EQ(wizard()->deviceUserButtons().size(), 2u);
}

TEST_F(ConnectionsE2e, TheServiceRefusesExpiredGuessedAndUnlookedCodes) {
    StartApp();
    // No camera here: only typed codes.
    scene.connections.kidScanner->listCameras = [] {
        return std::vector<platform::CameraDevice>{};
    };
    OpenAddKid();
    TypeCode(kOldCode);
    ExpectMessage("Eşleme kodunun süresi doldu! Lütfen oyunda görünen yeni kodu kullanınız.");
    EXPECT_TRUE(Shown(kAddKid + "/ManualPanel")) << "the typed code can be corrected";
    ASSERT_EQ(app->TapPath(kAddKid + "/ManualPanel/ToQr"), "");
    app->RunFor(0.2);
    TypeCode("ZZZZ9ZZZZ9");
    ExpectMessage("Eşleme kodu bulunamadı!");

    // A client that skips the lookup and names a game user by its id (the demo's Zeynep, whom
    // another parent follows) is refused; the wizard still ends on the kids page.
    wizard()->AddAlreadyExistingKid(3);
    wizard()->GetExistingRelationInfo();
    ExpectMessage("Bu kullanıcı bulunamadı. Lütfen eşleme kodunu tekrar giriniz.");
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    EXPECT_FALSE(HasKid("Zeynep"));
    EXPECT_TRUE(Shown("MainMenu/MainPanel/Pages/KidsPanel"));
}

}  // namespace
}  // namespace ab
