#pragma once
// Input of one frame: touches, mouse buttons, keys and typed text.
//
// Coordinates: screen pixels with the origin at the BOTTOM-LEFT corner, y growing upwards
// (a window backend that gets top-left coordinates passes y = screenHeight - yTopLeft).
//
// Events are injected (by the window backend, or by tests) at any time and take effect at the
// next poll phase of a frame. A press and a release of the same key, button or finger that
// arrive for one frame are spread over two frames, so a quick tap is never lost: the press is
// seen in one frame, the release in the next.
//
// The primary mouse button and touch 0 are one pointer: pressing mouse button 0 also begins
// touch 0 (and moving with it held moves touch 0), and touch 0 also drives mouse button 0 and
// the mouse position. A backend feeds one of the two, not both.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/vec2.hpp"

namespace ab::engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    Vec2 deltaPosition;  // movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode : uint16_t {
    None = 0,
    Backspace,
    Tab,
    Return,
    Escape,
    Space,
    Delete,
    Insert,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Home,
    End,
    PageUp,
    PageDown,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    Menu,
    KeypadEnter,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};
// The Android back key arrives as Escape.
inline constexpr KeyCode kBackKey = KeyCode::Escape;

class InputState {
  public:
    static constexpr int kMouseButtons = 3;

    // ---- reading (what happened in this frame)
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // i in [0, touchCount()); out-of-range gives a default touch (and a log line).
    const Touch& GetTouch(int i) const;
    const std::vector<Touch>& touches() const { return touches_; }

    bool GetMouseButtonDown(int button) const;
    bool GetMouseButton(int button) const;
    bool GetMouseButtonUp(int button) const;
    Vec2 mousePosition() const { return mousePos_; }
    Vec2 mouseScrollDelta() const { return scroll_; }

    bool GetKeyDown(KeyCode k) const { return keyDown_[Idx(k)]; }
    bool GetKey(KeyCode k) const { return keyHeld_[Idx(k)]; }
    bool GetKeyUp(KeyCode k) const { return keyUp_[Idx(k)]; }
    // Pressed this frame, or repeated by the keyboard's auto-repeat (for text editing).
    bool GetKeyDownOrRepeat(KeyCode k) const { return keyDown_[Idx(k)] || keyRepeat_[Idx(k)]; }
    // A key or mouse button held or pressed this frame.
    bool anyKey() const;
    bool anyKeyDown() const;
    // Any key, button, touch, typed text or scroll in this frame.
    bool AnyInput() const;
    // UTF-8 text typed in this frame.
    const std::string& inputString() const { return text_; }
    // Whether the primary pointer's latest press came from a finger rather than a mouse
    // button (an on-screen keyboard is offered for a field focused by touch only).
    bool primaryPointerIsTouch() const { return pointerIsTouch_; }

    // Marks a key press of this frame as handled: later readers in the frame do not see it
    // (the on-screen keyboard takes the back key that closes it).
    void ConsumeKeyDown(KeyCode k) { keyDown_[Idx(k)] = false; }

    // ---- injection (takes effect at the next poll phase)
    // phase: Began, Moved, Ended or Canceled (Stationary is derived).
    void InjectTouch(int fingerId, TouchPhase phase, Vec2 position);
    void InjectMouseButton(int button, bool down, Vec2 position);
    void InjectMouseMove(Vec2 position);
    void InjectScroll(Vec2 delta);
    void InjectKey(KeyCode key, bool down, bool repeat = false);
    void InjectText(std::string_view utf8);
    // Ends every held touch (Canceled), button and key at the next poll, e.g. on focus loss.
    void InjectReleaseAll();
    bool HasPendingEvents() const { return !queue_.empty(); }

    // Called by the engine in the poll phase: ages last frame's state and applies the queue.
    void BeginFrame();

  private:
    enum class EvKind : uint8_t { Touch, MouseButton, MouseMove, Scroll, Key, Text, ReleaseAll };
    struct Event {
        EvKind kind = EvKind::Touch;
        int id = 0;  // finger, button or key index
        TouchPhase phase = TouchPhase::Began;
        bool down = false;
        bool repeat = false;
        Vec2 pos;
        std::string text;
    };
    static size_t Idx(KeyCode k) {
        auto i = static_cast<size_t>(k);
        return i < static_cast<size_t>(KeyCode::Count) ? i : 0;
    }
    // Applies one event; false when it must wait for the next frame.
    bool Apply(const Event& e);
    bool ApplyTouch(int finger, TouchPhase phase, Vec2 pos, bool fromMouse);
    bool ApplyButton(int button, bool down, Vec2 pos, bool fromTouch);
    Touch* FindTouch(int finger);

    static constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);
    std::vector<Event> queue_;
    std::vector<Touch> touches_;
    std::vector<int> touchChanged_;  // fingers that began or ended in this frame
    Vec2 mousePos_;
    Vec2 scroll_;
    bool btnDown_[kMouseButtons] = {};
    bool btnHeld_[kMouseButtons] = {};
    bool btnUp_[kMouseButtons] = {};
    bool btnChanged_[kMouseButtons] = {};
    std::bitset<kKeys> keyDown_, keyHeld_, keyUp_, keyRepeat_, keyChanged_;
    std::string text_;
    bool pointerIsTouch_ = false;
};

// Unity-style access to the current engine's input.
struct Input {
    static int touchCount();
    static Touch GetTouch(int i);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vec2 mousePosition();
    static bool GetKeyDown(KeyCode k);
    static bool GetKey(KeyCode k);
    static bool GetKeyUp(KeyCode k);
    static bool anyKey();
    static bool anyKeyDown();
    static bool AnyInput();
    static std::string inputString();
};

}  // namespace ab::engine
