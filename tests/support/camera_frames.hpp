#pragma once
// Camera frames and a camera made of them, for the scanner's tests and benchmarks: QR codes from
// the seed's QR writer, on plain grey or on a desk-coloured camera-sized picture.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera.hpp"
#include "platform/pixels.hpp"
#include "service/seed_domain.hpp"

namespace ab::test_support {

// Frames in turn, one per frame taken, with the rotation and mirroring given.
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

// Whatever frame the test points at, each time one is taken: the test moves the pointer on only
// once the scanner has read the frame on show, so no frame can be skipped by a busy scanner.
// The index is read on the camera's thread.
class SteeredCamera : public platform::CameraSource {
  public:
    SteeredCamera(std::vector<platform::CameraFrame> frames,
                  std::shared_ptr<std::atomic<int>> shown)
        : frames_(std::move(frames)), shown_(std::move(shown)) {}
    bool Open(std::string&) override { return !frames_.empty(); }
    int Next(platform::CameraFrame& frame, std::string&) override {
        frame = frames_[size_t(std::clamp(shown_->load(), 0, int(frames_.size()) - 1))];
        return 1;
    }
    void Close() override {}
    bool PacedByConsumer() const override { return true; }

  private:
    std::vector<platform::CameraFrame> frames_;
    std::shared_ptr<std::atomic<int>> shown_;
};

inline platform::CameraFrame FrameOf(int w, int h, std::vector<std::uint8_t> rgba) {
    platform::CameraFrame f;
    f.width = w;
    f.height = h;
    f.rgba = std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba));
    platform::MakePreview(f);
    return f;
}

// The QR code of `text` alone, `scale` pixels per module.
inline platform::CameraFrame QrFrame(const std::string& text, int scale = 4) {
    std::string png = service::QrPng(text, scale);
    platform::RgbaImage img;
    std::string error;
    platform::PngToRgba({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, img,
                        error);
    return FrameOf(img.width, img.height, std::move(img.rgba));
}

// A plain grey frame without a code.
inline platform::CameraFrame BlankFrame(int w = 320, int h = 240) {
    return FrameOf(w, h, std::vector<std::uint8_t>(size_t(w) * h * 4, 160));
}

// A w x h picture of a desk with the QR code of `text` in its middle.
inline platform::CameraFrame DeskFrame(int w, int h, const std::string& text, int scale = 8) {
    std::vector<std::uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = std::uint8_t(150 + 40 * x / w);
            p[1] = std::uint8_t(115 + 30 * y / h);
            p[2] = std::uint8_t(85 + 20 * x / w);
            p[3] = 255;
        }
    platform::CameraFrame qr = QrFrame(text, scale);
    const int ox = (w - qr.width) / 2, oy = (h - qr.height) / 2;
    for (int y = 0; y < qr.height && y + oy < h; ++y)
        std::copy_n(&(*qr.rgba)[size_t(y) * qr.width * 4], size_t(std::min(qr.width, w)) * 4,
                    &px[(size_t(y + oy) * w + std::max(ox, 0)) * 4]);
    return FrameOf(w, h, std::move(px));
}

}  // namespace ab::test_support
