#pragma once
// The MainMenu scene with the connection panels, headless on the manual clock, with the
// scripted HTTP backend and cameras the test makes: frames from pictures, handed out one per
// frame taken, with the rotation and mirroring the test chooses.
#include <gtest/gtest.h>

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
#include "platform/pixels.hpp"
#include "protocol/json_record.hpp"
#include "protocol/scrambler.hpp"
#include "service/seed_domain.hpp"
#include "tests/scenes/kids/kids_fixture.hpp"

namespace ab::test_support {

inline const std::string kDeviceUsers(protocol::apiKey_GETKIDDEVICEUSERS);
inline const std::string kNewKid(protocol::apiKey_ADDBRANDNEWKIDFORDEVICE);
inline const std::string kConnect(protocol::apiKey_ADDCONNECTION);
inline const std::string kSameDevice(protocol::apiKey_GETKIDDEVICECONNECTIONCODE);
inline const std::string kAddDevice(protocol::apiKey_ADDDEVICEFORKID);

inline const std::string kAddKid = "MainMenu/AddKidPanel/Body/AddKid";
inline const std::string kAddDeviceBody = "MainMenu/AddDevicePanel/Body/AddDevice";

// Frames from pictures, in turn, one per frame taken.
class PictureCamera : public platform::CameraSource {
  public:
    explicit PictureCamera(std::vector<platform::CameraFrame> frames, int rotation = 0,
                           bool mirrored = false)
        : frames_(std::move(frames)), rotation_(rotation), mirrored_(mirrored) {}
    bool Open(std::string&) override { return !frames_.empty(); }
    int Next(platform::CameraFrame& frame, std::string&) override {
        frame = frames_[next_++ % frames_.size()];
        return 1;
    }
    void Close() override {}
    bool PacedByConsumer() const override { return true; }
    int RotationAngle() const override { return rotation_; }
    bool VerticallyMirrored() const override { return mirrored_; }

  private:
    std::vector<platform::CameraFrame> frames_;
    size_t next_ = 0;
    int rotation_;
    bool mirrored_;
};

// A frame showing the QR code of `text` (the seed's QR writer).
inline platform::CameraFrame QrFrame(const std::string& text, int scale = 4) {
    std::string png = service::QrPng(text, scale);
    platform::RgbaImage img;
    std::string error;
    EXPECT_TRUE(platform::PngToRgba({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()},
                                    img, error))
        << error;
    platform::CameraFrame f;
    f.width = img.width;
    f.height = img.height;
    f.rgba = std::make_shared<const std::vector<std::uint8_t>>(std::move(img.rgba));
    platform::MakePreview(f);
    return f;
}

// A plain grey frame without a code.
inline platform::CameraFrame BlankFrame(int w = 320, int h = 240) {
    platform::CameraFrame f;
    f.width = w;
    f.height = h;
    f.rgba = std::make_shared<const std::vector<std::uint8_t>>(size_t(w) * h * 4, 160);
    platform::MakePreview(f);
    return f;
}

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
        for (QRManager* q : {kidScanner(), deviceScanner()}) {
            q->listCameras = [present] {
                return present ? std::vector<platform::CameraDevice>{{"test-camera", "Test"}}
                               : std::vector<platform::CameraDevice>{};
            };
            q->openCamera = [frames, rotation, mirrored](const std::string& name) {
                return std::make_unique<platform::CameraPicture>(
                    name, std::make_unique<PictureCamera>(frames, rotation, mirrored));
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
