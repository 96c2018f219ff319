/*
 * Runs a camera picture from opening to a parsed connection code. The first enable goes through
 * SetActiveCamera, which opens and plays a picture; later enables replay the one already open.
 * Update waits for a usable size, shows fresh frames, offers them to the scanner thread and
 * collects its results, which TakeCode parses and passes to the receiver chosen by c_Code.
 * qrResultAcquired_ gates that loop: a taken code or DisableCam sets it, EnableCam or a replay
 * clears it. backCameraTexture_ owns the picture, while activeCameraTexture_ just points at it and
 * is null when there is nothing to run.
 */
#include "kids/qr_manager.hpp"

#include "common/log.hpp"
#include "core/codec_script.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "kids/account_manager.hpp"
#include "kids/add_new_device_manager.hpp"
#include "kids/qr_payload.hpp"
#include "platform/camera_permission.hpp"
#include "platform/qr_scanner.hpp"

namespace ab {

namespace {

const char* StatusOf(QRManager::CameraState s) {
    switch (s) {
        case QRManager::CameraState::None:
            return "Kamera bulunamadı. Eşleme kodunu elle girebilirsiniz.";
        case QRManager::CameraState::Starting:
            return "Kamera açılıyor…";
        case QRManager::CameraState::Running:
            return "QR kodu çerçevenin içine getirin.";
        case QRManager::CameraState::Failed:
            return "Kamera açılamadı. Eşleme kodunu elle girebilirsiniz.";
        case QRManager::CameraState::Stopped:
            return "";
    }
    // Reached only by a value outside the enumerators, so the function still returns a valid
    // string for SetText.
    return "";
}

}  // namespace

QRManager::QRManager() = default;
QRManager::~QRManager() = default;

void QRManager::SetView(View view) {
    ViewCheck check("QRManager");
    check.Require("image", view.image)
        .Require("imageFitter", view.imageFitter)
        .Require("qr_Panel", view.qr_Panel);
    // The mode is set before the view: each mode needs its receiver of the code.
    if (c_Code == ConnectionCode::Device)
        check.Require("addDeviceManager", view.addDeviceManager);
    else
        check.Require("a_Manager", view.a_Manager);
    view_ = std::move(view);
}

void QRManager::SetState(CameraState s) {
    state_ = s;
    if (ui::Text* t = view_.statusText.get()) t->SetText(StatusOf(s));
    // The picture area shows the camera only while it delivers.
    const bool picture = s == CameraState::Running || s == CameraState::Stopped;
    // Stopped counts as having a picture, so the image stays on with the last preview; None,
    // Starting and Failed show the placeholder instead.
    if (ui::RawImage* img = view_.image.get()) img->gameObject().SetActive(picture);
    if (engine::GameObject* p = view_.placeholder.get()) p->SetActive(!picture);
}

void QRManager::SetActiveCamera() {
    platform::RequestCameraPermission();
    // An unset listCameras gives an empty list and so ends in the same branch as a device without
    // cameras.
    std::vector<platform::CameraDevice> cams = listCameras ? listCameras() : decltype(cams){};
    if (cams.empty()) {
        log::Line("No camera found");
        // A picture that runs already keeps running.
        if (!activeCameraTexture_) SetState(CameraState::None);
        return;
    }
    backCameraDevice_ = cams.front();
    std::unique_ptr<platform::CameraPicture> picture =
        openCamera ? openCamera(cams.front().name) : nullptr;
    if (!picture) {
        log::Line("No camera found");
        SetState(CameraState::None);
        return;
    }
    // The running picture stops before the one that replaces it takes its place.
    if (activeCameraTexture_) activeCameraTexture_->Stop();
    // Cleared before the assignment below destroys the old picture, so the raw pointer never
    // refers to a dead object.
    activeCameraTexture_ = nullptr;
    backCameraTexture_ = std::move(picture);
    activeCameraTexture_ = backCameraTexture_.get();
    activeCameraDevice_.reset();
    // The active device is found by the name the opened picture reports; with no match in the list
    // it stays empty.
    for (const auto& c : cams)
        if (c.name == activeCameraTexture_->DeviceName()) {
            activeCameraDevice_ = c;
            break;
        }
    if (!scanner_) scanner_ = std::make_unique<platform::QrScanner>();
    // A 1x1 blank stands in until ShowFrame writes the first preview into the same Picture.
    preview_ = ui::Picture::Blank(1, 1);
    if (ui::RawImage* img = view_.image.get()) img->SetTexture(preview_);
    waitingLogged_ = false;
    SetState(CameraState::Starting);
    activeCameraTexture_->Play();
}

void QRManager::OnEnable() {
    if (!activeCameraTexture_) {
        SetActiveCamera();
        return;
    }
    // Replays the picture opened earlier. The flag has to be cleared here because DisableCam or
    // TakeCode left it set, and Update would return at once.
    platform::RequestCameraPermission();
    qrResultAcquired_ = false;
    waitingLogged_ = false;
    SetState(CameraState::Starting);
    activeCameraTexture_->Play();
}

void QRManager::OnDisable() {
    DisableCam();
}

void QRManager::OnDestroy() {
    // The camera's and the scanner's threads end with them.
    activeCameraTexture_ = nullptr;
    backCameraTexture_.reset();
    scanner_.reset();
}

void QRManager::DisableCam() {
    if (!activeCameraTexture_) return;
    // Set without any code having been read: it keeps Update from showing frames or taking a late
    // scanner result while the camera is off.
    qrResultAcquired_ = true;
    activeCameraTexture_->Stop();
    if (scanner_) scanner_->Cancel();
    SetState(CameraState::Stopped);
}

void QRManager::EnableCam() {
    // Unlike OnEnable this never opens a camera; without an active picture it does nothing.
    if (!activeCameraTexture_) return;
    qrResultAcquired_ = false;
    waitingLogged_ = false;
    SetState(CameraState::Starting);
    activeCameraTexture_->Play();
}

void QRManager::GoToManuelConnection() {
    if (engine::GameObject* p = view_.qr_Panel.get()) p->SetActive(false);
    if (engine::GameObject* m = view_.manuelConnect_Panel.get()) m->SetActive(true);
}

void QRManager::iOSCameraPermCallback(const std::string& result) {
    if (result == "false" && ErrorDialogManager::instance) {
        if (activeCameraTexture_) activeCameraTexture_->Stop();
        // With the pointer cleared Update idles, and the next OnEnable runs SetActiveCamera again,
        // which repeats the permission request.
        activeCameraTexture_ = nullptr;
        ShowMessage(kCameraPermissionMissing);
    }
    log::Line(result);
}

void QRManager::ShowFrame(const platform::CameraFrame& frame) {
    // The picture is turned against the reported angle: a camera reporting 90 gives a z rotation
    // of -90.
    rotationVector_ = {0, 0, -static_cast<float>(activeCameraTexture_->RotationAngle())};
    if (ui::RawImage* img = view_.image.get()) {
        img->gameObject().GetComponent<ui::RectTransform>()->SetLocalEulerAngles(rotationVector_);
        img->SetUvRect(activeCameraTexture_->VerticallyMirrored() ? fixedRect : defaultRect);
        if (frame.preview) {
            preview_.SetRgba(frame.previewWidth, frame.previewHeight, *frame.preview);
            img->TextureChanged();
        }
    }
    // The ratio comes from the full frame, not the smaller preview: 1280 by 720 gives about 1.78.
    if (ui::AspectRatioFitter* f = view_.imageFitter.get())
        f->SetAspectRatio(static_cast<float>(frame.width) / static_cast<float>(frame.height));
}

void QRManager::Update() {
    if (qrResultAcquired_ || !activeCameraTexture_) return;
    platform::CameraPicture* cam = activeCameraTexture_;
    const bool fresh = cam->Update();
    // Below a width of 100 the picture does not count as started: nothing is shown or scanned, and
    // only an error moves the state on, once, to Failed.
    if (cam->Width() < 100) {
        if (!cam->Error().empty() && state_ != CameraState::Failed) SetState(CameraState::Failed);
        // Once per start: the first frames of a camera take a moment.
        if (!waitingLogged_) log::Line("Still waiting another frame for correct info...");
        waitingLogged_ = true;
        return;
    }
    if (state_ != CameraState::Running) SetState(CameraState::Running);
    if (fresh) {
        ShowFrame(cam->Frame());
        // Counts just the frames the scanner accepted; one offered while it is busy is dropped.
        if (scanner_ && scanner_->Offer(cam->Frame())) ++decodeAttempts_;
    }
    if (!scanner_) return;
    // Checked on every update, not only with a fresh frame, since the scanner thread finishes in
    // its own time.
    if (auto text = scanner_->TakeResult()) TakeCode(*text);
}

void QRManager::TakeCode(const std::string& text) {
    auto payload = kids::ParseQrPayload(text, CodecScript::keys());
    if (!payload) return;  // another QR code, or a broken payload: the next frame is read
    qr_result_ = payload->outer;
    qr_Conn_ = payload->codes;
    log::Line("Got information from the QR Code! - " + payload->innerText);
    // Set before the code is handed over, so later updates return early and cannot deliver it a
    // second time.
    qrResultAcquired_ = true;
    activeCameraTexture_->Stop();
    scanner_->Cancel();
    SetState(CameraState::Stopped);
    const std::string code = qr_Conn_.deviceConnCode.str();
    if (c_Code == ConnectionCode::Device) {
        if (AddNewDeviceManager* d = view_.addDeviceManager.get()) d->SendAddDeviceRequest(code);
    } else if (AccountManager* a = view_.a_Manager.get()) {
        a->StartRequests(code);
    }
    if (engine::GameObject* p = view_.qr_Panel.get()) p->SetActive(false);
}

}  // namespace ab
