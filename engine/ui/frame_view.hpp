#pragma once
// FrameView: shows the frames of a FrameSource (a video player, a camera) fitted into its
// rectangle, with bars of barColor where the frame's shape leaves room. It tells the source
// the pixel size it is shown at, so a source that renders to size (the video player) delivers
// frames that are copied to the screen without scaling. A new frame marks it for redrawing;
// an unchanged one costs nothing.
#include <cstdint>
#include <memory>

#include "engine/ui/graphics.hpp"

namespace ab::ui {

// A frame owned by its source: 32-bit pixels 0x00RRGGBB in native byte order (Cairo RGB24).
struct FramePixels {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint64_t serial = 0;  // changes with every new frame; 0: none yet
};

class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // The newest complete frame; it stays valid until the next call.
    virtual FramePixels CurrentFrame() = 0;
    // The pixel size the frames are shown at (a hint; sources may ignore it).
    virtual void SetFrameSize(int /*width*/, int /*height*/) {}
};

class FrameView : public Graphic {
  public:
    FrameView() { raycastTarget = false; }
    void SetSource(std::shared_ptr<FrameSource> source);
    const std::shared_ptr<FrameSource>& source() const { return source_; }
    Color barColor = Color::Black();
    // The serial of the frame drawn last (0: none).
    std::uint64_t drawnSerial() const { return drawnSerial_; }

    void Draw(DrawContext& ctx, const Rect& r) override;

  protected:
    void LateUpdate() override;

  private:
    std::shared_ptr<FrameSource> source_;
    std::uint64_t drawnSerial_ = 0;
};

}  // namespace ab::ui
