#pragma once
// The desktop window: an SDL2 window that shows frames drawn with Cairo and feeds the engine's
// input. Mouse events act as the pointer; Escape is the back key; text input is always on so
// Turkish letters typed on the keyboard reach focused fields.
//
// Frames reach the screen one of two ways. Surface (the default): the changed rectangles are
// copied into SDL's window surface and only those are sent to the display; no renderer and no
// GPU driver is loaded, which on a machine without one (software OpenGL) saves about 60 MB and
// most of the time per frame. Texture: the changed rectangles are uploaded into a streaming
// texture that a GPU renderer draws; for a real GPU where that is faster.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/math.hpp"

typedef struct _cairo_surface cairo_surface_t;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace ab::ui {

enum class PresentMode { Surface, Texture };

class WindowBackend {
  public:
    WindowBackend() = default;
    ~WindowBackend();
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    // Starts the video driver on a worker thread: connecting to the display and loading the
    // input method's tables is most of the time a window takes to open, and the caller can
    // build and draw its first frame meanwhile. Call SDL nothing else until Open, which waits
    // for it. Without it Open starts the driver itself. It sets an environment variable (see
    // OfferComposeCache): call it before the program starts other threads.
    static void PrepareVideo();
    // Lets libX11 keep the parsed compose table of the locale (thousands of lines, parsed each
    // time the input method opens) in XDG_CACHE_HOME/annebaba/compose, unless XCOMPOSECACHE is
    // set already; libX11 keeps no cache by default, as its own folder does not exist. Returns
    // the folder offered, or empty.
    static std::string OfferComposeCache();
    // Opens a resizable, HiDPI-aware window of the given logical size. False (and a logged
    // reason) when no video driver works.
    bool Open(const std::string& title, int width, int height,
              PresentMode mode = PresentMode::Surface);
    bool IsOpen() const { return window_ != nullptr; }
    PresentMode mode() const { return mode_; }
    // Size in drawable pixels (larger than the logical size on HiDPI screens).
    void DrawableSize(int& w, int& h) const;
    // Changes the logical size, as dragging the window's border would (Pump reports it).
    void SetSize(int width, int height);
    // The window's icon (taskbar, window switcher), drawn from a picture at `size` pixels.
    void SetIcon(const class Picture& picture, int size = 128);

    // Moves pending SDL events into input and screen; returns false once the window is closed.
    bool Pump(engine::InputState& input, engine::ScreenState& screen);
    // Sleeps until an event arrives or `seconds` pass (the frame pacer's wait between frames,
    // so input wakes the app at once even at a low frame rate).
    void WaitForEvent(double seconds);
    // Shows a frame (Cairo ARGB32 of the drawable size) of which only `changed` differs from
    // the last one shown (all of it when empty). The frame is kept (referenced) to repaint an
    // uncovered window.
    void Present(cairo_surface_t* frame, std::span<const PixelRect> changed = {});
    // Surface mode: a Cairo surface on the window's own pixels when they have Cairo's layout
    // and the given size (a frame drawn there is shown without a copy); else none. It stays
    // valid until the window is resized; ask again for each frame.
    cairo_surface_t* FrameTarget(int width, int height);
    // Reads the window's pixels back (what is on screen) into a PNG file.
    bool SaveScreenshot(const std::string& path);
    // Set once when the window was minimized (true) or brought back (false).
    std::optional<bool> TakePauseChange() {
        auto p = pauseChange_;
        pauseChange_.reset();
        return p;
    }
    // True once after the window was uncovered or resized and must be drawn again.
    bool TakeExposed() {
        bool e = exposed_;
        exposed_ = false;
        return e;
    }

  private:
    void PresentSurface(cairo_surface_t* frame, std::span<const PixelRect> changed);
    void PresentTexture(cairo_surface_t* frame, std::span<const PixelRect> changed);

    PresentMode mode_ = PresentMode::Surface;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texW_ = 0, texH_ = 0;
    cairo_surface_t* last_ = nullptr;  // the frame last shown (a reference of ours)
    // Moves the target to retired_ once the window replaced its surface (a resize frees the
    // old pixels); a retired target is never read again.
    void RetireStaleTarget();
    bool Retired(cairo_surface_t* frame);

    cairo_surface_t* target_ = nullptr;  // on targetOf_'s pixels (a reference of ours)
    SDL_Surface* targetOf_ = nullptr;
    void* targetPixels_ = nullptr;
    std::vector<cairo_surface_t*> retired_;  // references of ours, while others hold one too
    bool quit_ = false;
    bool exposed_ = false;
    bool minimized_ = false;
    std::optional<bool> pauseChange_;
};

}  // namespace ab::ui
