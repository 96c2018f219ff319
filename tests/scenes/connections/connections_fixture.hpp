#pragma once
// The MainMenu scene with the connection panels, headless on the manual clock, with the
// scripted HTTP backend and cameras the test makes: frames from pictures, handed out one per
// frame taken, with the rotation and mirroring the test chooses.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/codec_script.hpp"
#include "kids/account_manager.hpp"
#include "kids/add_kid_from_same_device.hpp"
#include "kids/add_new_device_manager.hpp"
#include "kids/connection_panels.hpp"
#include "kids/qr_manager.hpp"
#include "platform/camera.hpp"
#include "protocol/json_record.hpp"
#include "protocol/scrambler.hpp"
#include "tests/scenes/kids/kids_fixture.hpp"
#include "tests/support/camera_frames.hpp"

namespace ab::test_support {

inline const std::string kDeviceUsers(protocol::apiKey_GETKIDDEVICEUSERS);
inline const std::string kNewKid(protocol::apiKey_ADDBRANDNEWKIDFORDEVICE);
inline const std::string kConnect(protocol::apiKey_ADDCONNECTION);
inline const std::string kSameDevice(protocol::apiKey_GETKIDDEVICECONNECTIONCODE);
inline const std::string kAddDevice(protocol::apiKey_ADDDEVICEFORKID);

inline const std::string kAddKid = "MainMenu/AddKidPanel/Body/AddKid";
inline const std::string kAddDeviceBody = "MainMenu/AddDevicePanel/Body/AddDevice";

// The game's connection payload for these codes, scrambled with the app's key.
inline std::string Payload(const std::string& deviceCode, const std::string& userCode = "U-9") {
    protocol::QRConnectionCodes inner;
    inner.userConnCode = protocol::Text(userCode);
    inner.deviceConnCode = protocol::Text(deviceCode);
    protocol::QRResult outer;
    outer.lorvane = protocol::Text(CodecScript::Encode(protocol::ToJson(inner)));
    return protocol::ToJson(outer);
}

class ConnectionsFixture : public KidsFixture {
  protected:
    ConnectionsFixture() {
        // Tests of the guide switch it on; the others keep it out of the way.
        GameInstanceInformation::isNotFirstLogin = true;
    }

    const ConnectionPanels& panels() { return scene.connections; }
    AccountManager* wizard() { return scene.connections.wizard; }
    QRManager* kidScanner() { return scene.connections.kidScanner; }
    QRManager* deviceScanner() { return scene.connections.deviceScanner; }
    AddKidFromSameDevice* sameDevice() { return scene.connections.sameDevice; }
    AddNewDeviceManager* addDevice() { return scene.connections.addDevice; }

    // Every scanner of the scene gets cameras made from these frames; `present` false: none.
    void UseCamera(std::vector<platform::CameraFrame> frames, int rotation = 0,
                   bool mirrored = false, bool present = true) {
        UseCameraSource(
            [frames, rotation, mirrored] {
                return std::make_unique<PictureCamera>(frames, rotation, mirrored);
            },
            present);
    }
    // Cameras showing frames[*shown], whichever the test points at.
    void UseSteeredCamera(std::vector<platform::CameraFrame> frames,
                          std::shared_ptr<std::atomic<int>> shown) {
        UseCameraSource([frames, shown] { return std::make_unique<SteeredCamera>(frames, shown); });
    }
    void UseCameraSource(std::function<std::unique_ptr<platform::CameraSource>()> make,
                         bool present = true) {
        for (QRManager* q : {kidScanner(), deviceScanner()}) {
            q->listCameras = [present] {
                return present ? std::vector<platform::CameraDevice>{{"test-camera", "Test"}}
                               : std::vector<platform::CameraDevice>{};
            };
            q->openCamera = [make](const std::string& name) {
                return std::make_unique<platform::CameraPicture>(name, make());
            };
        }
    }

    // The kids page's add-kid entry in the header.
    void OpenAddKid() {
        // From the kids page, as the parent does (a panel left open is closed first).
        scene.shell.menu->OpenMainPanel();
        app.Frame();
        ASSERT_EQ(app.TapPath("MainMenu/MainPanel/Pages/KidsPanel/Header/AddKidButton"), "");
        app.Frame();
    }
    // Closes the dialog box on top, which keeps taps from the screen below.
    void CloseDialog() {
        ASSERT_EQ(app.TapText("Tamam"), "");
        app.RunFor(0.5);
    }
    // Runs until nothing of the connection screens waits for the service.
    void SettleConnections() {
        ASSERT_TRUE(app.RunUntil(
            [this] {
                return !wizard()->waitForResponse() && !wizard()->waitForConnection() &&
                       !sameDevice()->waitForResponse() && !addDevice()->waitForJsonResponse() &&
                       fake->InFlight() == 0;
            },
            10));
        Settle();
    }
    // Runs frames (the camera and the scanner run on threads of their own) until `pred`.
    bool RunUntilReal(const std::function<bool()>& pred) { return app.RunUntil(pred, 600); }
};

}  // namespace ab::test_support
