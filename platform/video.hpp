#pragma once
// The video player: streams one video from an address, with prepare, play, pause, seek, the
// current time and length, and events for a completed seek, the end of the video and errors.
//
// Built on libmpv's software renderer, loaded at run time on the player's own thread, so a
// program that never plays a video does not load it and no frame waits for it. Decoding,
// scaling into the frame buffers and starting or stopping the library all run off the main
// thread; the main thread only swaps buffers and reads events, once per frame, in Poll().
// Every operation may be called before the library is ready: it is applied once it is.
//
// Only http:// and https:// addresses are played (plain http to loopback hosts only), with the
// server certificate checked against the system's trust and the app's extra anchor. No helper
// scripts or downloaders run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ab::platform {

struct VideoOptions {
    // An extra trust anchor (PEM) added to the system bundle; empty: system bundle only.
    std::string caFile;
    // The system's default audio output (silent when there is none); false: no audio at all.
    bool audio = true;

    // The extra anchor of the app's settings, audio on.
    static VideoOptions FromSettings();
};

// One decoded frame, owned by the player: 32-bit pixels 0x00RRGGBB in native byte order (the
// layout of Cairo's RGB24). Valid until the next CurrentFrame() call.
struct VideoFrame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint64_t serial = 0;  // 0 until the first frame; grows with every new frame
};

class VideoPlayer {
  public:
    explicit VideoPlayer(VideoOptions options = VideoOptions::FromSettings());
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // The address of the video. A new address unloads the current one.
    void SetSource(std::string url);
    const std::string& source() const;

    // Opens the source paused; IsPrepared() turns true once its first frame is decoded.
    void Prepare();
    bool IsPrepared() const;
    // Playing also starts the audio output.
    void Play();
    void Pause();
    // Asked to play, prepared, not at the end and not failed.
    bool IsPlaying() const;
    // Unloads the video and drops its frames; the source is kept for another Prepare().
    void Stop();

    // Whether the prepared video can seek (a server without range requests cannot).
    bool CanSeek() const;
    // Seconds from the start of the video. While a seek runs, the seek's target.
    double Time() const;
    // Seeks; onSeekCompleted follows. A video that cannot seek stays where it is, and the seek
    // completes at the next Poll().
    void SetTime(double seconds);
    // 0 until prepared.
    double Length() const;
    // Playback rate, 1 by default.
    void SetSpeed(double rate);

    // The load failed (refused address, refused certificate, unreadable file) and why.
    bool Failed() const;
    const std::string& Error() const;

    // Called from Poll() on the thread that polls (the main thread).
    std::function<void()> onSeekCompleted;
    std::function<void()> onEndReached;
    std::function<void(const std::string&)> onError;

    // Once per frame: applies waiting operations and delivers the player's events.
    void Poll();

    // The pixel size frames should have (the size they are shown at); 0 x 0 lets the player
    // pick. Frames after the change come at the new size, also while paused.
    void SetFrameSize(int width, int height);
    // The newest complete frame; never waits.
    VideoFrame CurrentFrame();

    struct Shared;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace ab::platform
