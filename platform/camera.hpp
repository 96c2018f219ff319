#pragma once
// The camera: the devices the platform lists, and a camera picture that captures on a thread of
// its own. The frame loop never waits on a camera: each frame it takes the newest frame captured
// since the last one, or none.
//
// Sources, chosen by Settings::Get().cameraSource:
// - empty: the V4L2 devices /dev/video* that capture video, in number order;
// - a /dev/... path: that V4L2 device;
// - a picture file (PNG or JPEG) or a folder of pictures: one file camera named by that path,
//   which hands out its pictures in name order like a slow slide show, each for
//   kFramesPerPicture frames taken, again and again from the first at every Play.
// V4L2 devices deliver Motion-JPEG or YUYV, converted to RGBA on the capture thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ab::platform {

struct CameraDevice {
    std::string name;   // what Open takes: the device path, or the picture file or folder
    std::string label;  // for people, e.g. "Integrated Camera"
};

std::vector<CameraDevice> ListCameras();

// A captured frame: straight RGBA, 4 bytes per pixel, rows top to bottom. The pixels are shared
// and never change once handed out.
struct CameraFrame {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> rgba;
    std::uint64_t serial = 0;  // 1 for the first frame of a camera, then counting up
    // The same picture at most kPreviewWidth wide (the frame itself when it is that small), made
    // on the capture thread: what a screen shows, so the frame loop never converts full frames.
    int previewWidth = 0;
    int previewHeight = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> preview;
};
inline constexpr int kPreviewWidth = 640;
// How many frames a file camera hands out each picture of a folder.
inline constexpr int kFramesPerPicture = 180;

// Fills the frame's preview from its pixels (halving until it is at most kPreviewWidth wide).
void MakePreview(CameraFrame& frame);

// What a capture thread reads frames from. Open, Next and Close run on the capture thread.
class CameraSource {
  public:
    virtual ~CameraSource() = default;
    // False with a reason when the source cannot deliver at all.
    virtual bool Open(std::string& error) = 0;
    // Waits a short while (at most about 0.2 s) for the next frame. Returns 1 with a frame,
    // 0 for none yet, -1 when the source broke (reason in `error`).
    virtual int Next(CameraFrame& frame, std::string& error) = 0;
    virtual void Close() = 0;
    // Whether Next may hand out a frame only after the previous one was taken (pictures from
    // files), rather than replacing a frame nobody took (a live camera).
    virtual bool PacedByConsumer() const { return false; }
    // Degrees the picture is turned clockwise from upright, and whether it arrives upside down.
    virtual int RotationAngle() const { return 0; }
    virtual bool VerticallyMirrored() const { return false; }
};

// Sources the platform provides; tests may make their own.
std::unique_ptr<CameraSource> MakeV4l2Source(const std::string& devicePath);
std::unique_ptr<CameraSource> MakeFileSource(const std::string& path);

class CameraPicture {
  public:
    // For a name from ListCameras (a /dev/ path is a V4L2 device, anything else a file camera).
    // Nothing is opened until Play.
    static std::unique_ptr<CameraPicture> Open(const std::string& deviceName);
    CameraPicture(std::string deviceName, std::unique_ptr<CameraSource> source);
    ~CameraPicture();
    CameraPicture(const CameraPicture&) = delete;
    CameraPicture& operator=(const CameraPicture&) = delete;

    const std::string& DeviceName() const { return deviceName_; }

    // Starts capturing on its own thread (opening the device there). Returns at once.
    void Play();
    // Stops capturing; returns at once, the thread winds down by itself. Frames captured after
    // this are not handed out.
    void Stop();
    bool IsPlaying() const { return playing_; }

    // Takes the newest frame captured since the last call. Never waits. True when a new frame
    // was taken; Frame(), Width() and Height() describe the frame taken last.
    bool Update();
    const CameraFrame& Frame() const { return front_; }
    // 0 until a first frame was taken.
    int Width() const { return front_.width; }
    int Height() const { return front_.height; }
    int RotationAngle() const;
    bool VerticallyMirrored() const;

    // Why the camera delivers nothing (cannot open, unsupported, unplugged); empty otherwise.
    std::string Error() const;

  private:
    void Run(std::shared_ptr<std::atomic<bool>> stop);
    void JoinThread();

    std::string deviceName_;
    std::unique_ptr<CameraSource> source_;
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> stop_;
    bool playing_ = false;
    CameraFrame front_;

    mutable std::mutex mu_;
    std::condition_variable taken_;
    CameraFrame ready_;  // newest frame not yet taken
    bool fresh_ = false;
    std::uint64_t serial_ = 0;
    std::uint64_t generation_ = 0;  // bumped by Play and Stop: late frames of an old run drop
    std::string error_;
};

}  // namespace ab::platform
