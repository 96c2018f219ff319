#pragma once
// Decides when the next frame is due: at the target frame rate, or at the display refresh rate
// while vertical sync is on (vsync then overrides the target, as on phones).
namespace ab::engine {

class FramePacer {
  public:
    // <= 0 means the default of 60 frames per second.
    void SetTargetFrameRate(int fps) { target_ = fps; }
    int targetFrameRate() const { return target_; }
    void SetVSync(bool on) { vsync_ = on; }
    bool vSync() const { return vsync_; }
    void SetRefreshRate(double hz) {
        if (hz > 0) refresh_ = hz;
    }
    double refreshRate() const { return refresh_; }

    // Seconds between frames under the current settings.
    double Period() const;
    // The time the next frame should start, given that the current frame started at
    // frameStart and it is now `now`. Keeps a steady cadence; after a long stall it restarts
    // from now instead of rushing to catch up.
    double NextDue(double frameStart, double now);

  private:
    int target_ = 60;
    bool vsync_ = false;
    double refresh_ = 60;
    double due_ = -1;
};

}  // namespace ab::engine
