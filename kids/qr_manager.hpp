#pragma once
// QRManager: the camera scanner of a connection panel. While its panel is shown it runs the
// first camera the platform lists, shows the picture (turned and flipped as the camera reports)
// and reads one frame at a time for the game's connection QR code. A code is handed over once:
// in User mode to the wizard, in Device mode to the add-device panel; then the camera stops
// until the panel is shown again or EnableCam is called.
//
// Reading a frame takes a few milliseconds, so it runs on a scanner thread: each frame offers
// the newest camera frame when the scanner is idle and takes a finished result, if any.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/math.hpp"
#include "engine/ui/rect_transform.hpp"
#include "platform/camera.hpp"
#include "protocol/records/connection.hpp"
#include "shell/connection_code.hpp"

namespace ab {

namespace platform {
class QrScanner;
}

class AccountManager;
class AddNewDeviceManager;

inline constexpr const char* kCameraPermissionMissing =
    "Kamera erişim izni bulunamadı! Lütfen cihazınızın ayarlarına gidip Yumalde Anne Baba "
    "uygulamasına kamera erişim izni veriniz.";

class QRManager : public engine::Component {
  public:
    // What the camera is doing, for the panel's status line.
    enum class CameraState { None, Starting, Running, Failed, Stopped };

    QRManager();
    ~QRManager() override;

    struct View {
        engine::Ref<ui::RawImage> image;                    // the camera picture
        engine::Ref<ui::AspectRatioFitter> imageFitter;     // keeps its aspect ratio
        engine::Ref<AccountManager> a_Manager;              // User mode
        engine::Ref<AddNewDeviceManager> addDeviceManager;  // Device mode
        engine::Ref<engine::GameObject> qr_Panel;
        engine::Ref<engine::GameObject> manuelConnect_Panel;  // may be none
        // Says what the camera does ("Kamera bulunamadı." ...); may be none.
        engine::Ref<ui::Text> statusText;
        // Shown in the picture's place while there is no picture; may be none.
        engine::Ref<engine::GameObject> placeholder;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    ConnectionCode c_Code = ConnectionCode::User;
    // The platform's cameras; tests put their own in.
    std::function<std::vector<platform::CameraDevice>()> listCameras = platform::ListCameras;
    std::function<std::unique_ptr<platform::CameraPicture>(const std::string&)> openCamera =
        platform::CameraPicture::Open;

    void SetActiveCamera();
    void DisableCam();
    void EnableCam();
    void SetType(int id) { c_Code = ConnectionCodeOf(id); }
    void GoToManuelConnection();
    void iOSCameraPermCallback(const std::string& result);

    // ---- run-time state, read only
    const protocol::QRResult& qr_result() const { return qr_result_; }
    const protocol::QRConnectionCodes& qr_Conn() const { return qr_Conn_; }
    const std::optional<platform::CameraDevice>& backCameraDevice() const {
        return backCameraDevice_;
    }
    const std::optional<platform::CameraDevice>& activeCameraDevice() const {
        return activeCameraDevice_;
    }
    platform::CameraPicture* activeCameraTexture() const { return activeCameraTexture_; }
    ui::Vec3 rotationVector() const { return rotationVector_; }
    static constexpr ui::Rect defaultRect{0, 0, 1, 1};
    static constexpr ui::Rect fixedRect{0, 1, 1, -1};  // flips the picture vertically
    bool qrResultAcquired() const { return qrResultAcquired_; }
    // Frames handed to the scanner so far.
    int decodeAttempts() const { return decodeAttempts_; }
    CameraState cameraState() const { return state_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void TakeCode(const std::string& text);
    void SetState(CameraState s);
    void ShowFrame(const platform::CameraFrame& frame);

    View view_;
    protocol::QRResult qr_result_;
    protocol::QRConnectionCodes qr_Conn_;
    std::optional<platform::CameraDevice> backCameraDevice_, activeCameraDevice_;
    std::unique_ptr<platform::CameraPicture> backCameraTexture_;
    platform::CameraPicture* activeCameraTexture_ = nullptr;
    ui::Picture preview_;
    ui::Vec3 rotationVector_{0, 0, 0};
    bool qrResultAcquired_ = false;
    int decodeAttempts_ = 0;
    bool waitingLogged_ = false;
    CameraState state_ = CameraState::None;
    std::unique_ptr<platform::QrScanner> scanner_;
};

}  // namespace ab
