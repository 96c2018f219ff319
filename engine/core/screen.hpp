#pragma once
// The screen (window) the app draws on: size in pixels, orientation, full-screen flag.
#include <functional>

#include "engine/core/signal.hpp"

namespace ab::engine {

enum class ScreenOrientation { Portrait, LandscapeLeft, LandscapeRight };

class ScreenState {
  public:
    int width() const { return width_; }
    int height() const { return height_; }
    float dpi() const { return dpi_; }
    ScreenOrientation orientation() const { return orientation_; }
    bool fullScreen() const { return fullScreen_; }

    // Set by the window backend when the window changes size.
    void SetSize(int width, int height);
    void SetDpi(float dpi);
    // Switching between portrait and landscape swaps width and height when the current size
    // does not match the new orientation (portrait: height >= width).
    void SetOrientation(ScreenOrientation o);
    void SetFullScreen(bool on);

    // Raised after any change above; the window backend and the canvas listen.
    [[nodiscard]] Subscription OnChanged(std::function<void()> fn) {
        return changed_.Connect(std::move(fn));
    }

  private:
    int width_ = 540;
    int height_ = 960;
    float dpi_ = 160;
    ScreenOrientation orientation_ = ScreenOrientation::Portrait;
    bool fullScreen_ = false;
    Signal<> changed_;
};

// Unity-style access to the current engine's screen.
struct Screen {
    static int width();
    static int height();
    static float dpi();
    static ScreenOrientation orientation();
    static void SetOrientation(ScreenOrientation o);
    static bool fullScreen();
    static void SetFullScreen(bool on);
};

}  // namespace ab::engine
