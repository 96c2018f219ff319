// Where connection codes come from: the QR scanner in both modes (with the preview's turn and
// flip), the same-device lookup, the typed code, and the add-device panel.
#include <gtest/gtest.h>

#include "platform/camera_permission.hpp"
#include "tests/scenes/connections/connections_fixture.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using namespace test_support;

class CodesTest : public ConnectionsFixture {
  protected:
    void SetUp() override { Start(); }
};

TEST_F(CodesTest, TheScannerHandsTheDeviceCodeToTheWizardOnceAndStopsUntilShownAgain) {
    // The camera shows no code, then a QR code that mentions lorvane but is not the game's
    // payload (ignored, reading goes on), then the payload. Each stays on show until the scanner
    // has surely read it.
    auto shown = std::make_shared<std::atomic<int>>(0);
    UseSteeredCamera(
        {BlankFrame(), QrFrame(R"({"lorvane":"not scrambled"})"), QrFrame(Payload("DEV-7"))},
        shown);
    fake->Queue(kDeviceUsers, FakeAnswer::Service(R"({"b":[]})").After(20));
    int permissions = platform::CameraPermissionRequests();
    OpenAddKid();
    EXPECT_GT(platform::CameraPermissionRequests(), permissions);
    QRManager* qr = kidScanner();
    EXPECT_EQ(qr->c_Code, ConnectionCode::User);
    for (int frame = 0; frame < 2; ++frame) {
        // The first offer after the switch may hold a frame taken before it, the second cannot,
        // and the third is accepted only once the second's decode is done and its text taken.
        const int before = qr->decodeAttempts();
        shown->store(frame);
        ASSERT_TRUE(RunUntilReal([&] { return qr->decodeAttempts() >= before + 3; })) << frame;
        EXPECT_EQ(Sent(kDeviceUsers), 0) << frame;
        EXPECT_FALSE(qr->qrResultAcquired()) << frame;
    }
    shown->store(2);
    ASSERT_TRUE(RunUntilReal([&] { return Sent(kDeviceUsers) == 1; }));
    // The device code, never the user code, goes to the wizard.
    EXPECT_EQ(LastParams(kDeviceUsers), "a=DEV-7");
    EXPECT_EQ(qr->qr_Conn().deviceConnCode, "DEV-7");
    EXPECT_EQ(qr->qr_Conn().userConnCode, "U-9");
    EXPECT_TRUE(qr->qrResultAcquired());
    EXPECT_FALSE(Shown(kAddKid + "/QRPanel"));
    EXPECT_FALSE(qr->activeCameraTexture()->IsPlaying());
    // No decode after the code was taken.
    int attempts = qr->decodeAttempts();
    app.RunFrames(30);
    EXPECT_EQ(qr->decodeAttempts(), attempts);
    SettleConnections();
    EXPECT_TRUE(Shown(kAddKid + "/Page1"));

    // Shown again, it scans again (and finds the code again).
    fake->Queue(kDeviceUsers, FakeAnswer::Service(R"({"b":[]})"));
    OpenAddKid();
    ASSERT_TRUE(RunUntilReal([&] { return Sent(kDeviceUsers) == 2; }));
    EXPECT_GT(qr->decodeAttempts(), attempts);
    SettleConnections();

    // EnableCam restarts a stopped scanner; DisableCam stops it.
    qr->EnableCam();
    EXPECT_FALSE(qr->qrResultAcquired());
    qr->DisableCam();
    EXPECT_TRUE(qr->qrResultAcquired());
}

TEST_F(CodesTest, ThePreviewFollowsTheCamerasTurnAndFlipAndSize) {
    UseCamera({BlankFrame(320, 240)}, 90, true);
    OpenAddKid();
    QRManager* qr = kidScanner();
    ASSERT_TRUE(RunUntilReal([&] { return qr->decodeAttempts() > 0; }));
    EXPECT_EQ(qr->rotationVector().z, -90);
    auto* image = qr->view().image.get();
    EXPECT_EQ(image->uvRect(), QRManager::fixedRect);
    EXPECT_FLOAT_EQ(qr->view().imageFitter.get()->aspectRatio(), 320.0f / 240.0f);
    EXPECT_EQ(image->texture().Width(), 320);
    EXPECT_EQ(app.Label(kAddKid + "/QRPanel/Status"), "QR kodu çerçevenin içine getirin.");
    EXPECT_EQ(qr->activeCameraDevice()->name, "test-camera");

    // Another camera, upright: the plain rectangle.
    UseCamera({BlankFrame(200, 400)});
    qr->SetActiveCamera();
    ASSERT_TRUE(RunUntilReal([&] { return qr->view().imageFitter.get()->aspectRatio() == 0.5f; }));
    EXPECT_EQ(image->uvRect(), QRManager::defaultRect);
    EXPECT_EQ(qr->rotationVector().z, 0);

    // Frames narrower than 100 pixels are not read (the camera is still starting).
    UseCamera({BlankFrame(64, 48)});
    qr->SetActiveCamera();
    int before = qr->decodeAttempts();
    app.RunFrames(30);
    EXPECT_EQ(qr->decodeAttempts(), before);

    // SetType: 0 is User, anything else Device.
    qr->SetType(3);
    EXPECT_EQ(qr->c_Code, ConnectionCode::Device);
    qr->SetType(0);
    EXPECT_EQ(qr->c_Code, ConnectionCode::User);
}

TEST_F(CodesTest, WithoutACameraThePanelSaysSoAndOffersTheTypedCode) {
    UseCamera({}, 0, false, false);
    OpenAddKid();
    EXPECT_EQ(kidScanner()->cameraState(), QRManager::CameraState::None);
    EXPECT_EQ(app.Label(kAddKid + "/QRPanel/Status"),
              "Kamera bulunamadı. Eşleme kodunu elle girebilirsiniz.");
    EXPECT_FALSE(kidScanner()->activeCameraTexture());
    ASSERT_EQ(app.TapPath(kAddKid + "/QRPanel/ManualButton"), "");
    ASSERT_TRUE(Shown(kAddKid + "/ManualPanel"));
    EXPECT_FALSE(Shown(kAddKid + "/QRPanel"));

    // Empty (or blank) typed code: refused before anything is sent.
    ASSERT_EQ(app.TypeInto(kAddKid + "/ManualPanel/CodeField", "   "), "");
    ASSERT_EQ(app.TapPath(kAddKid + "/ManualPanel/Confirm"), "");
    EXPECT_TRUE(app.HasText("Eşleme kodu boş bırakılamaz!"));
    CloseDialog();
    EXPECT_EQ(Sent(kDeviceUsers), 0u);

    // A typed code starts the lookup; its success closes the manual panel.
    panels().manualCode->SetText("");
    ASSERT_EQ(app.TypeInto(kAddKid + "/ManualPanel/CodeField", "bos8xw"), "");
    fake->Queue(kDeviceUsers, FakeAnswer::Service(R"({"b":[]})"));
    ASSERT_EQ(app.TapPath(kAddKid + "/ManualPanel/Confirm"), "");
    SettleConnections();
    EXPECT_EQ(LastParams(kDeviceUsers), "a=bos8xw");
    EXPECT_FALSE(Shown(kAddKid + "/ManualPanel"));
    EXPECT_TRUE(Shown(kAddKid + "/Page1"));

    // A camera that cannot be opened says so too.
    QRManager* qr = kidScanner();
    qr->listCameras = [] { return std::vector<platform::CameraDevice>{{"/dev/null", "?"}}; };
    qr->openCamera = platform::CameraPicture::Open;
    OpenAddKid();
    ASSERT_TRUE(RunUntilReal([&] { return qr->cameraState() == QRManager::CameraState::Failed; }));
}

TEST_F(CodesTest, TheSameDeviceLookupAsksWithThisPhonesIdentifier) {
    platform::Settings s;
    s.deviceId = "phone-under-test";
    platform::ScopedSettings pinned(s);
    UseCamera({BlankFrame()});
    // A code for this phone goes to the wizard.
    fake->Queue(kSameDevice, FakeAnswer::Service(R"({"b":"ECE5QR"})").After(10));
    fake->Queue(kDeviceUsers, FakeAnswer::Service(R"({"b":[]})"));
    sameDevice()->GetConnectionCode();
    sameDevice()->GetConnectionCode();  // ignored while it runs
    EXPECT_TRUE(Shown("MainMenu/AddKidPanel"));
    EXPECT_TRUE(Shown(kAddKid + "/Loading"));
    SettleConnections();
    EXPECT_EQ(Sent(kSameDevice), 1u);
    EXPECT_EQ(LastParams(kSameDevice), "a=phone-under-test");
    EXPECT_EQ(LastParams(kDeviceUsers), "a=ECE5QR");
    EXPECT_FALSE(Shown(kAddKid + "/QRPanel"));
    EXPECT_TRUE(Shown(kAddKid + "/Page1"));

    // No code known for this phone: the manual panel, its field emptied.
    OpenAddKid();
    panels().manualCode->SetText("eski");
    fake->Queue(kSameDevice, FakeAnswer::Service(R"({"b":""})"));
    sameDevice()->GetConnectionCode();
    SettleConnections();
    EXPECT_TRUE(Shown(kAddKid + "/ManualPanel"));
    EXPECT_EQ(panels().manualCode->text(), "");
    EXPECT_FALSE(Shown(kAddKid + "/QRPanel"));

    // A service error: the camera runs again, the main panel, the message.
    OpenAddKid();
    fake->Queue(kSameDevice, FakeAnswer::Service(R"({"err":"Sunucu hatası."})"));
    sameDevice()->GetConnectionCode();
    SettleConnections();
    EXPECT_TRUE(app.HasText("Sunucu hatası."));
    EXPECT_FALSE(Shown("MainMenu/AddKidPanel"));
    CloseDialog();

    // Hiding the panel cancels a running lookup.
    fake->Queue(kSameDevice, FakeAnswer::Service(R"({"b":"ECE5QR"})").After(30));
    sameDevice()->GetConnectionCode();
    app.RunFrames(2);
    ASSERT_TRUE(sameDevice()->waitForResponse());
    ASSERT_EQ(app.TapPath("MainMenu/AddKidPanel/Header/BackButton"), "");
    app.Frame();
    EXPECT_FALSE(sameDevice()->waitForResponse());
    EXPECT_FALSE(Shown(kAddKid + "/Loading"));
    app.RunFrames(60);
    EXPECT_EQ(Sent(kDeviceUsers), 1u) << "the cancelled lookup's code goes nowhere";
}

TEST_F(CodesTest, ADeviceIsAddedToTheCentredKidWithTheScannedCode) {
    UseCamera({QrFrame(Payload("NEWDEV", "USR"))});
    page.carousel->GoToIndex(1);
    app.RunFor(0.3);
    fake->Queue(kAddDevice, FakeAnswer::Service("{}").After(20));
    fake->Queue(kDevices, FakeAnswer::Service(R"({"b":"TV|Tablet"})"));
    ASSERT_EQ(app.TapPath(kActions + "/AddDeviceButton"), "");
    app.Frame();
    ASSERT_TRUE(Shown("MainMenu/AddDevicePanel"));
    EXPECT_EQ(addDevice()->kidID(), 8);
    EXPECT_EQ(deviceScanner()->c_Code, ConnectionCode::Device);
    ASSERT_TRUE(RunUntilReal([&] { return Sent(kAddDevice) == 1; }));
    // A second code while the add request runs is dropped.
    addDevice()->SendAddDeviceRequest("OTHER");
    SettleConnections();
    EXPECT_EQ(Sent(kAddDevice), 1u);
    EXPECT_EQ(LastParams(kAddDevice), "a=8&b=NEWDEV");
    EXPECT_EQ(addDevice()->parameters(), "a=8&b=NEWDEV");
    EXPECT_TRUE(Shown(kAddDeviceBody + "/Result"));
    ui::Text* result = addDevice()->view().resultText.get();
    EXPECT_EQ(result->text(), "Cihaz ekleme başarılı!");
    EXPECT_EQ(result->color(), ui::palette::kSuccess);
    EXPECT_EQ(Sent(kDevices), 1u) << "the kid's device list is refreshed";
    EXPECT_FALSE(addDevice()->connectionCode());

    // The result's button closes the panel and readies the scanner.
    ASSERT_EQ(app.TapPath(kAddDeviceBody + "/Result/Done"), "");
    EXPECT_FALSE(Shown("MainMenu/AddDevicePanel"));
    EXPECT_TRUE(Obj(kAddDeviceBody + "/QRPanel")->activeSelf());
    EXPECT_FALSE(Obj(kAddDeviceBody + "/Result")->activeSelf());
}

TEST_F(CodesTest, ARefusedOrTypedDeviceCodeShowsTheFailureAndRefreshesNothing) {
    UseCamera({}, 0, false, false);
    ASSERT_EQ(app.TapPath(kActions + "/AddDeviceButton"), "");
    app.Frame();
    // The typed code goes the same way; the field is emptied after the send.
    ASSERT_EQ(app.TypeInto(kAddDeviceBody + "/QRPanel/CodeRow/CodeField", "WRONG1"), "");
    fake->Queue(kAddDevice, FakeAnswer::Service(R"({"err":"Eşleme kodu bulunamadı!"})"));
    ASSERT_EQ(app.TapPath(kAddDeviceBody + "/QRPanel/CodeRow/Add"), "");
    EXPECT_EQ(panels().deviceCode->text(), "");
    SettleConnections();
    EXPECT_EQ(LastParams(kAddDevice), "a=7&b=WRONG1");
    ui::Text* result = addDevice()->view().resultText.get();
    EXPECT_EQ(result->text(), "Cihaz ekleme başarısız!");
    EXPECT_EQ(result->color(), ui::palette::kDanger);
    EXPECT_FALSE(app.HasText("Eşleme kodu bulunamadı!")) << "the service's text is not shown";
    EXPECT_EQ(Sent(kDevices), 0u);
    EXPECT_EQ(addDevice()->connectionCode(), "WRONG1");

    // No answer at all: back to the scanner.
    ASSERT_EQ(app.TapPath(kAddDeviceBody + "/Result/Done"), "");
    ASSERT_EQ(app.TapPath(kActions + "/AddDeviceButton"), "");
    app.Frame();
    ASSERT_EQ(app.TypeInto(kAddDeviceBody + "/QRPanel/CodeRow/CodeField", "LOST1"), "");
    fake->Queue(kAddDevice, FakeAnswer::Failure(platform::HttpOutcome::TimedOut));
    ASSERT_EQ(app.TapPath(kAddDeviceBody + "/QRPanel/CodeRow/Add"), "");
    SettleConnections();
    EXPECT_TRUE(Shown(kAddDeviceBody + "/QRPanel"));
    EXPECT_FALSE(Shown(kAddDeviceBody + "/Loading"));
    EXPECT_FALSE(addDevice()->waitForJsonResponse());
    CloseDialog();

    // The description opens over the scanner and closes again.
    ASSERT_EQ(app.TapPath(kAddDeviceBody + "/QRPanel/Help"), "");
    EXPECT_TRUE(Shown(kAddDeviceBody + "/Description"));
    ASSERT_EQ(app.TapPath(kAddDeviceBody + "/Description/Card/Close"), "");
    EXPECT_FALSE(Shown(kAddDeviceBody + "/Description"));
}

}  // namespace
}  // namespace ab
