/*
 * Opens an SDL2 window, turns its events into engine input, and puts Cairo frames on screen. Open
 * starts the video driver, or collects the start that PrepareVideo left running on a worker, and
 * then sets up either a renderer or SDL's window surface. A frame loop calls Pump for input and
 * size changes, may ask FrameTarget for a surface lying directly on the window's pixels, and hands
 * the drawn frame to Present, which copies or uploads the changed rectangles. The last frame stays
 * referenced so an uncovered window can be repainted. Because a resize can free the window's
 * pixels, targets made on them are retired before a frame is touched again.
 */
#include "engine/ui/window_backend.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <vector>

#include "common/log.hpp"
#include "engine/ui/picture.hpp"

namespace ab::ui {

namespace {

using engine::KeyCode;

// Letters, digits and F1 to F12 map by offset, so those runs in KeyCode must stay contiguous and
// in SDL's order: SDLK_c is SDLK_a + 2 and becomes KeyCode::A + 2. Other keys go through the
// switch, and one without an entry gives None, which Pump drops.
KeyCode MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        // The back key of a device arrives as Escape, so screens need to handle only one back key.
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_INSERT:
            return KeyCode::Insert;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_MENU:
            return KeyCode::Menu;
        default:
            return KeyCode::None;
    }
}

// SDL numbers the buttons left 1, middle 2, right 3, while the engine gets left 0, right 1, middle
// 2, so subtracting one would swap right and middle. Extra buttons give -1, which Pump ignores.
int MapButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

// Releases in reverse order of creation: the Cairo surfaces that may lie on the window's pixels
// first, then the texture, the renderer that owns it, and the window. last_ and target_ can be the
// same surface, but each holds its own reference, so both are dropped.
WindowBackend::~WindowBackend() {
    if (last_) cairo_surface_destroy(last_);
    if (target_) cairo_surface_destroy(target_);
    for (cairo_surface_t* r : retired_) cairo_surface_destroy(r);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    // window_ is set only after a successful Open, as its failure paths clear it and quit the
    // subsystem themselves. The start of the video subsystem is therefore ended once.
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

namespace {

// Must run before SDL_InitSubSystem, since the video driver reads some of these hints while it
// starts. Both PrepareVideo and Open call it for that reason.
void SetInitHints() {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Makes SDL send mouse events for fingers too, marked with SDL_TOUCH_MOUSEID. Pump recognises
    // touches by that mark and handles no finger events of its own.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    // The X11 window class must match StartupWMClass of the desktop entry, whatever the
    // program file is called.
    SDL_SetHint("SDL_VIDEO_X11_WMCLASS", "annebaba");
}

// The video driver started by PrepareVideo: empty on success, else why it failed (SDL's error
// text is per thread, so the worker hands it over).
std::future<std::string>& PreparedVideo() {
    // Shared by PrepareVideo and Open. It is valid from the start of the worker until Open
    // collects the result; after that get() has emptied it, and a later Open starts the driver
    // itself.
    static std::future<std::string> f;
    return f;
}

}  // namespace

std::string WindowBackend::OfferComposeCache() {
    if (const char* own = std::getenv("XCOMPOSECACHE"); own && *own) return {};
    std::filesystem::path dir;
    // A relative path in either variable is ignored: a relative XDG_CACHE_HOME falls through to
    // HOME, and without an absolute HOME no cache is offered.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        dir = cache;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        dir = std::filesystem::path(home) / ".cache";
    else
        return {};
    dir /= "annebaba";
    std::error_code ec;
    // The parent folders get default permissions; only the last one is made with mkdir, so that it
    // is created with mode 0700 from the start. A folder left by an earlier run gives EEXIST and
    // counts as success.
    std::filesystem::create_directories(dir, ec);
    dir /= "compose";
    // libX11 uses a cache folder only when it is the user's and nobody else may write to it.
    if (ec || (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)) {
        log::Line("window: no compose cache folder " + dir.string());
        return {};
    }
    ::setenv("XCOMPOSECACHE", dir.c_str(), 0);
    return dir.string();
}

void WindowBackend::PrepareVideo() {
    std::future<std::string>& f = PreparedVideo();
    // A second call before Open does nothing, so only one start is pending at a time.
    if (f.valid()) return;
    // The environment and the hints are set on the calling thread before the worker exists,
    // because setenv must not run while another thread reads the environment, and the worker's
    // driver start depends on both.
    OfferComposeCache();
    SetInitHints();
    f = std::async(std::launch::async, []() -> std::string {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
        std::string why = SDL_GetError();
        // An empty string means success to Open, so a failure without error text needs some words
        // of its own.
        return why.empty() ? "unknown error" : why;
    });
}

// Each step that fails undoes the earlier ones and leaves window_ null, so IsOpen stays false and
// the destructor has nothing left to end.
bool WindowBackend::Open(const std::string& title, int width, int height, PresentMode mode) {
    mode_ = mode;
    std::string failed;
    if (std::future<std::string>& f = PreparedVideo(); f.valid()) {
        // Blocks until the worker is done.
        failed = f.get();  // its start is ours to end, as if started here
    } else {
        SetInitHints();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) failed = SDL_GetError();
    }
    if (!failed.empty()) {
        log::Line("window: video init failed: " + failed);
        return false;
    }
    // The window surface of the display's own (shared-memory) framebuffer; SDL would otherwise
    // put it on an OpenGL texture, which without a GPU driver means software OpenGL.
    if (mode == PresentMode::Surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        log::Line(std::string("window: create failed: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The renderer and the window surface are alternatives on one window. Whichever the mode needs
    // is obtained here, so a failure makes Open return false instead of showing up at the first
    // frame.
    if (mode == PresentMode::Texture) {
        // Without a display there is no GPU to gain from.
        const char* driver = SDL_GetCurrentVideoDriver();
        bool offscreen =
            driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
        renderer_ = SDL_CreateRenderer(window_, -1, offscreen ? SDL_RENDERER_SOFTWARE : 0);
        if (!renderer_) {
            log::Line(std::string("window: renderer failed: ") + SDL_GetError());
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
    } else if (!SDL_GetWindowSurface(window_)) {
        log::Line(std::string("window: no window surface: ") + SDL_GetError());
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // SDL sends SDL_TEXTINPUT only while text input is on, and Pump takes typed text from those
    // events, not from key codes.
    SDL_StartTextInput();
    return true;
}

// Asks whatever frames are sent to: the renderer's output, or else the window surface. Without a
// window the result is 0 by 0.
void WindowBackend::DrawableSize(int& w, int& h) const {
    w = h = 0;
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    } else if (window_) {
        // The surface is what frames are copied into, in its own pixels.
        if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
            w = s->w;
            h = s->h;
        }
    }
    // Falls back to the logical size when neither source gave a usable one; on a HiDPI screen that
    // may be smaller than the real pixel size.
    if ((w <= 0 || h <= 0) && window_) SDL_GetWindowSize(window_, &w, &h);
}

void WindowBackend::SetSize(int width, int height) {
    if (window_) SDL_SetWindowSize(window_, width, height);
}

bool WindowBackend::Pump(engine::InputState& input, engine::ScreenState& screen) {
    if (!window_) return false;
    int winW = 1, winH = 1, pixW = 1, pixH = 1;
    SDL_GetWindowSize(window_, &winW, &winH);
    DrawableSize(pixW, pixH);
    // Pixels per window unit, with the divisor kept at 1 or more. A window of 800x600 units with
    // 1600x1200 pixels gives 2 for both, so a click at (100, 50) becomes x = 200 and y = 1200 -
    // 100 = 1100 from the bottom.
    float sx = static_cast<float>(pixW) / std::max(winW, 1);
    float sy = static_cast<float>(pixH) / std::max(winH, 1);
    // Window coordinates are top-left based; the engine's pixels start at the bottom-left.
    auto pos = [&](int x, int y) {
        return engine::Vec2{x * sx, static_cast<float>(pixH) - y * sy};
    };
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                // The loop still drains the remaining events. quit_ is not reset, so this call and
                // later ones return false.
                quit_ = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int b = MapButton(ev.button.button);
                // SDL turns a finger into the left button; it goes in as the touch it was, so
                // a field tapped by a finger gets the on-screen keyboard.
                if (b == 0 && ev.button.which == SDL_TOUCH_MOUSEID)
                    input.InjectTouch(0,
                                      ev.type == SDL_MOUSEBUTTONDOWN ? engine::TouchPhase::Began
                                                                     : engine::TouchPhase::Ended,
                                      pos(ev.button.x, ev.button.y));
                else if (b >= 0)
                    input.InjectMouseButton(b, ev.type == SDL_MOUSEBUTTONDOWN,
                                            pos(ev.button.x, ev.button.y));
                break;
            }
            case SDL_MOUSEMOTION:
                // A finger's motion counts as a touch only while its simulated left button is
                // held, which pairs it with the Began and Ended sent above. Both use touch id 0,
                // so one finger is followed.
                if (ev.motion.which == SDL_TOUCH_MOUSEID && (ev.motion.state & SDL_BUTTON_LMASK))
                    input.InjectTouch(0, engine::TouchPhase::Moved, pos(ev.motion.x, ev.motion.y));
                else
                    input.InjectMouseMove(pos(ev.motion.x, ev.motion.y));
                break;
            case SDL_MOUSEWHEEL:
                input.InjectScroll(
                    {static_cast<float>(ev.wheel.x), static_cast<float>(ev.wheel.y)});
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                KeyCode k = MapKey(ev.key.keysym.sym);
                // Key events carry no text; a letter key usually causes both this and a separate
                // SDL_TEXTINPUT event.
                if (k != KeyCode::None)
                    input.InjectKey(k, ev.type == SDL_KEYDOWN, ev.key.repeat != 0);
                break;
            }
            case SDL_TEXTINPUT:
                input.InjectText(ev.text.text);
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    ev.window.event == SDL_WINDOWEVENT_RESIZED) {
                    int w = 0, h = 0;
                    DrawableSize(w, h);
                    // One resize can bring both SIZE_CHANGED and RESIZED. Comparing with the
                    // current size makes the second leave the screen state alone.
                    if (w > 0 && h > 0 && (w != screen.width() || h != screen.height()))
                        screen.SetSize(w, h);
                    exposed_ = true;
                } else if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                           ev.window.event == SDL_WINDOWEVENT_HIDDEN) {
                    // A pause change is recorded only on a real transition, so HIDDEN after
                    // MINIMIZED reports nothing new, and neither does SHOWN for a window that was
                    // not minimized.
                    if (!minimized_) pauseChange_ = true;
                    minimized_ = true;
                } else if (ev.window.event == SDL_WINDOWEVENT_RESTORED ||
                           ev.window.event == SDL_WINDOWEVENT_SHOWN) {
                    if (minimized_) pauseChange_ = false;
                    minimized_ = false;
                    exposed_ = true;
                } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    exposed_ = true;
                    // Uncovered: the display lost those pixels; nothing in the app changed.
                    if (last_) Present(last_);
                } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Releases that happen while another window has the focus do not reach this
                    // one, so without this a key held during the switch would stay pressed.
                    input.InjectReleaseAll();
                } else if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                    quit_ = true;
                }
                break;
            default:
                break;
        }
    }
    return !quit_;
}

void WindowBackend::WaitForEvent(double seconds) {
    if (!window_ || seconds <= 0) return;
    // Truncates to whole milliseconds: 0.0165 s waits 16 ms, and anything under 1 ms returns at
    // once without waiting.
    int ms = static_cast<int>(seconds * 1000.0);
    if (ms <= 0) return;
    SDL_WaitEventTimeout(nullptr, ms);  // leaves the event queued for Pump
}

// The order matters: a resize may have freed the pixels under the frame, so stale targets are
// retired and the frame checked against them before Cairo or the copy touches it. A retired frame
// is skipped, and last_ stays as it was.
void WindowBackend::Present(cairo_surface_t* frame, std::span<const PixelRect> changed) {
    if (!window_ || !frame) return;
    RetireStaleTarget();
    if (Retired(frame)) return;  // drawn into pixels the window has since freed; a new frame comes
    // Finishes Cairo's pending drawing, so the raw pixels read below are complete.
    cairo_surface_flush(frame);
    // The new frame is referenced before the old one is let go. When the caller draws into the
    // same surface again, the reference is already held and only the changed rectangles are
    // needed.
    if (frame != last_) {
        cairo_surface_reference(frame);
        if (last_) cairo_surface_destroy(last_);
        last_ = frame;
        changed = {};  // a new surface: nothing of it has been shown yet
    }
    if (mode_ == PresentMode::Texture)
        PresentTexture(frame, changed);
    else
        PresentSurface(frame, changed);
}

namespace {

// The rectangles to send: the changed ones inside both sizes, or the whole frame.
std::vector<SDL_Rect> Rects(std::span<const PixelRect> changed, int w, int h) {
    std::vector<SDL_Rect> out;
    // An empty list from the caller means everything, while an empty result means that nothing
    // visible changed.
    if (changed.empty()) {
        out.push_back({0, 0, w, h});
        return out;
    }
    for (const PixelRect& c : changed) {
        // Both corners are clamped, not the width, so a rectangle sticking out loses just the
        // outside part: {-10, 20, 50, 30} in 800x600 becomes {0, 20, 40, 30}. One wholly outside
        // ends with no area and is dropped.
        int x0 = std::clamp(c.x, 0, w), y0 = std::clamp(c.y, 0, h);
        int x1 = std::clamp(c.x + c.w, 0, w), y1 = std::clamp(c.y + c.h, 0, h);
        if (x1 > x0 && y1 > y0) out.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return out;
}

}  // namespace

// Asking for the window surface makes SDL replace one that a resize made invalid. The target is
// kept only if both the surface and its pixel address are still the ones it was built on.
void WindowBackend::RetireStaleTarget() {
    if (!target_) return;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s && s == targetOf_ && s->pixels == targetPixels_) return;
    // The reference moves to the list instead of being dropped, because last_ or the caller may
    // still hold this surface and pass it to Present. While it is listed its address cannot be
    // reused, so comparing pointers in Retired is reliable.
    retired_.push_back(target_);
    target_ = nullptr;
}

bool WindowBackend::Retired(cairo_surface_t* frame) {
    // Drop the retired targets nobody else holds any more.
    std::erase_if(retired_, [](cairo_surface_t* r) {
        // A count of 1 is the list's own reference, so no one else can present this surface any
        // more.
        if (cairo_surface_get_reference_count(r) > 1) return false;
        cairo_surface_destroy(r);
        return true;
    });
    return std::find(retired_.begin(), retired_.end(), frame) != retired_.end();
}

// Returns null whenever direct drawing is impossible, and the caller then needs a surface of its
// own, which Present copies. The returned surface belongs to this class; a caller that keeps it
// must take a reference.
cairo_surface_t* WindowBackend::FrameTarget(int width, int height) {
    if (!window_ || mode_ != PresentMode::Surface) return nullptr;
    RetireStaleTarget();
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    // A surface that must be locked has no lasting pixel address to draw on, and a different size
    // would not fit the frame.
    if (!s || s->w != width || s->h != height || SDL_MUSTLOCK(s) || !s->pixels) return nullptr;
    cairo_format_t format;
    if (s->format->format == SDL_PIXELFORMAT_ARGB8888)
        format = CAIRO_FORMAT_ARGB32;
    else if (s->format->format == SDL_PIXELFORMAT_RGB888)  // XRGB8888: Cairo's RGB24
        format = CAIRO_FORMAT_RGB24;
    else
        return nullptr;
    // Cairo needs a stride that is a multiple of 4 and covers a full row; at 4 bytes a pixel, a
    // width of 800 needs at least 3200.
    if (s->pitch % 4 != 0 || s->pitch < cairo_format_stride_for_width(format, width))
        return nullptr;
    // RetireStaleTarget has just confirmed that it lies on the current pixels, so the same surface
    // serves frame after frame, and Present then sees an unchanged pointer and can send only the
    // changes.
    if (target_) return target_;
    target_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(s->pixels), format,
                                                  width, height, s->pitch);
    targetOf_ = s;
    targetPixels_ = s->pixels;
    // On failure Cairo returns an error surface, not null, so the status has to be checked.
    if (cairo_surface_status(target_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(target_);
        target_ = nullptr;
    }
    return target_;
}

void WindowBackend::PresentSurface(cairo_surface_t* frame, std::span<const PixelRect> changed) {
    SDL_Surface* dst = SDL_GetWindowSurface(window_);
    if (!dst) {
        log::Line(std::string("window: no window surface: ") + SDL_GetError());
        return;
    }
    // True for a frame drawn through FrameTarget. Its copy is skipped, but the rectangles must
    // still be sent to the display.
    const bool inPlace = cairo_image_surface_get_data(frame) == dst->pixels;
    int fw = cairo_image_surface_get_width(frame), fh = cairo_image_surface_get_height(frame);
    int stride = cairo_image_surface_get_stride(frame);
    unsigned char* px = cairo_image_surface_get_data(frame);
    // A frame of another size (the window was just resized) is shown whole; the next frame
    // comes at the new size.
    if (fw != dst->w || fh != dst->h) changed = {};
    // Limited to the smaller of the two sizes, so a copy neither reads past the frame nor writes
    // past the window.
    std::vector<SDL_Rect> rects = Rects(changed, std::min(fw, dst->w), std::min(fh, dst->h));
    if (rects.empty()) return;
    // Cairo ARGB32 has the byte layout of ARGB8888 and XRGB8888; other formats convert.
    const bool same = dst->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                      dst->format->format == SDL_PIXELFORMAT_RGB888;
    if (SDL_MUSTLOCK(dst)) SDL_LockSurface(dst);
    auto* out = static_cast<unsigned char*>(dst->pixels);
    for (const SDL_Rect& r : rects) {
        if (inPlace) break;  // drawn into the window's own pixels
        // Source and destination have their own row lengths. With a stride of 3200, a rectangle at
        // (10, 2) starts at byte 2 * 3200 + 10 * 4 = 6440 of the frame.
        const unsigned char* from = px + r.y * stride + r.x * 4;
        unsigned char* to = out + r.y * dst->pitch + r.x * dst->format->BytesPerPixel;
        if (same) {
            // Row by row, because the strides may differ and the bytes beside the rectangle must
            // stay.
            for (int y = 0; y < r.h; ++y)
                std::memcpy(to + y * dst->pitch, from + y * stride, static_cast<size_t>(r.w) * 4);
        } else {
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, stride, dst->format->format,
                              to, dst->pitch);
        }
    }
    // Unlocked before the update, as SDL wants no locked surface there.
    if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    if (SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) != 0)
        log::Line(std::string("window: update failed: ") + SDL_GetError());
}

void WindowBackend::PresentTexture(cairo_surface_t* frame, std::span<const PixelRect> changed) {
    int w = cairo_image_surface_get_width(frame);
    int h = cairo_image_surface_get_height(frame);
    // The texture has the size of the frame, not of the window; SDL_RenderCopy stretches it over
    // the whole output, so a frame of an old size still fills a resized window.
    if (!texture_ || w != texW_ || h != texH_) {
        if (texture_) SDL_DestroyTexture(texture_);
        // Cairo ARGB32 has the byte layout of ARGB8888; frames are opaque, so no blending.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture_) {
            log::Line(std::string("window: texture failed: ") + SDL_GetError());
            return;
        }
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        texW_ = w;
        texH_ = h;
        // A new texture has no defined content, so the whole frame is uploaded whatever the caller
        // listed.
        changed = {};
    }
    int stride = cairo_image_surface_get_stride(frame);
    const unsigned char* px = cairo_image_surface_get_data(frame);
    for (const SDL_Rect& r : Rects(changed, w, h))
        SDL_UpdateTexture(texture_, &r, px + r.y * stride + r.x * 4, stride);
    // The back buffer is undefined after a present: the whole texture is drawn each time.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

// With a renderer the pixels are read back into a temporary surface; without one the window
// surface already holds them. The PNG is written only if the read succeeded, and a failure of
// either is logged and gives false.
bool WindowBackend::SaveScreenshot(const std::string& path) {
    if (!window_) return false;
    bool ok = false;
    if (renderer_) {
        int w = 0, h = 0;
        DrawableSize(w, h);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return false;
        ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels,
                                  s->pitch) == 0 &&
             IMG_SavePNG(s, path.c_str()) == 0;
        SDL_FreeSurface(s);
    } else if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
        ok = IMG_SavePNG(s, path.c_str()) == 0;  // what the window shows
    }
    if (!ok) log::Line(std::string("window: screenshot failed: ") + SDL_GetError());
    return ok;
}

// Draws the picture into a square Cairo surface, converts the pixels in place, and lends them to
// SDL as an icon. Without a window, a picture or a positive size it does nothing.
void WindowBackend::SetIcon(const Picture& picture, int size) {
    if (!window_ || !picture || size <= 0) return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    picture.Draw(cr, 0, 0, size, size);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // SDL takes straight alpha; Cairo's pixels are premultiplied.
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < size; ++x) {
            uint32_t p = row[x], a = p >> 24;
            // Opaque pixels are the same in both forms, and fully transparent ones would divide by
            // zero.
            if (a == 0 || a == 255) continue;
            // Divides the alpha out of one channel, rounding to nearest: with a = 128, a stored 64
            // becomes (64 * 255 + 64) / 128 = 128. The limit of 255 keeps a channel from spilling
            // into its neighbour.
            auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
            row[x] =
                (a << 24) | (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255);
        }
    }
    // This surface borrows the Cairo pixels without copying them, so the Cairo surface is
    // destroyed only after the icon is freed.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(data, size, size, 32, stride, SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    } else {
        log::Line(std::string("window: icon failed: ") + SDL_GetError());
    }
    cairo_surface_destroy(surface);
}

}  // namespace ab::ui
