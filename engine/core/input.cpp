/*
 * Turns a queue of injected events into per-frame input state. The Inject functions only append to
 * queue_; BeginFrame clears last frame's changes and then applies events in order until one has to
 * wait, which holds back everything behind it. An event waits when its key, button or finger
 * already changed in this frame, as recorded in keyChanged_, btnChanged_ and touchChanged_. Finger
 * 0 and mouse button 0 drive each other through ApplyTouch and ApplyButton, with a flag that stops
 * the mirroring from bouncing back. The static Input functions read the current engine's state and
 * fall back to empty values without one.
 */
#include "engine/core/input.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "engine/core/engine.hpp"

namespace ab::engine {

const Touch& InputState::GetTouch(int i) const {
    // Static, so the reference returned for a bad index stays valid after the call.
    static const Touch none{};
    if (i < 0 || i >= touchCount()) {
        log::Line("Asked for touch " + std::to_string(i) + " of " + std::to_string(touchCount()));
        return none;
    }
    return touches_[static_cast<size_t>(i)];
}

bool InputState::GetMouseButtonDown(int b) const {
    return b >= 0 && b < kMouseButtons && btnDown_[b];
}
bool InputState::GetMouseButton(int b) const {
    return b >= 0 && b < kMouseButtons && btnHeld_[b];
}
bool InputState::GetMouseButtonUp(int b) const {
    return b >= 0 && b < kMouseButtons && btnUp_[b];
}

bool InputState::anyKey() const {
    if (keyHeld_.any() || keyDown_.any()) return true;
    for (int b = 0; b < kMouseButtons; ++b)
        if (btnHeld_[b] || btnDown_[b]) return true;
    return false;
}

bool InputState::anyKeyDown() const {
    if (keyDown_.any()) return true;
    for (int b = 0; b < kMouseButtons; ++b)
        if (btnDown_[b]) return true;
    return false;
}

bool InputState::AnyInput() const {
    return anyKey() || !touches_.empty() || !text_.empty() || scroll_.x != 0 || scroll_.y != 0 ||
           keyUp_.any();
}

void InputState::InjectTouch(int fingerId, TouchPhase phase, Vec2 position) {
    if (phase == TouchPhase::Stationary) return;
    Event e;
    e.kind = EvKind::Touch;
    e.id = fingerId;
    e.phase = phase;
    e.pos = position;
    queue_.push_back(std::move(e));
}

void InputState::InjectMouseButton(int button, bool down, Vec2 position) {
    // The range is checked here because ApplyButton indexes its arrays with the id unchecked.
    if (button < 0 || button >= kMouseButtons) return;
    Event e;
    e.kind = EvKind::MouseButton;
    e.id = button;
    e.down = down;
    e.pos = position;
    queue_.push_back(std::move(e));
}

void InputState::InjectMouseMove(Vec2 position) {
    Event e;
    e.kind = EvKind::MouseMove;
    e.pos = position;
    queue_.push_back(std::move(e));
}

void InputState::InjectScroll(Vec2 delta) {
    Event e;
    e.kind = EvKind::Scroll;
    e.pos = delta;
    queue_.push_back(std::move(e));
}

void InputState::InjectKey(KeyCode key, bool down, bool repeat) {
    // Idx gives 0 both for None and for values past the enum, so slot 0 is never set and such keys
    // always read as up.
    if (Idx(key) == 0) return;
    Event e;
    e.kind = EvKind::Key;
    e.id = static_cast<int>(Idx(key));
    e.down = down;
    e.repeat = repeat;
    queue_.push_back(std::move(e));
}

void InputState::InjectText(std::string_view utf8) {
    if (utf8.empty()) return;
    Event e;
    e.kind = EvKind::Text;
    e.text = std::string(utf8);
    queue_.push_back(std::move(e));
}

void InputState::InjectReleaseAll() {
    Event e;
    e.kind = EvKind::ReleaseAll;
    queue_.push_back(std::move(e));
}

Touch* InputState::FindTouch(int finger) {
    for (auto& t : touches_)
        if (t.fingerId == finger) return &t;
    return nullptr;
}

void InputState::BeginFrame() {
    // Age the previous frame: ended touches go, the rest are stationary until they move.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    touchChanged_.clear();
    for (int b = 0; b < kMouseButtons; ++b) btnDown_[b] = btnUp_[b] = btnChanged_[b] = false;
    keyDown_.reset();
    keyUp_.reset();
    keyRepeat_.reset();
    keyChanged_.reset();
    text_.clear();
    scroll_ = {};

    // Applied events are removed and the first refused one stays at the front. Down, up, down, up
    // of one key queued together takes four frames: each frame applies one change and stops at the
    // next.
    size_t used = 0;
    for (; used < queue_.size(); ++used)
        if (!Apply(queue_[used])) break;
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(used));
}

bool InputState::ApplyTouch(int finger, TouchPhase phase, Vec2 pos, bool fromMouse) {
    bool changedThisFrame =
        std::find(touchChanged_.begin(), touchChanged_.end(), finger) != touchChanged_.end();
    Touch* t = FindTouch(finger);
    switch (phase) {
        case TouchPhase::Began:
            if (t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled))
                return false;    // lifted in this frame: the new press belongs to the next one
            if (t) return true;  // already down (duplicate press)
            // The button goes first: if it already changed in this frame, the press is refused
            // before any touch state is written and can be retried whole. Passing true for
            // fromTouch keeps ApplyButton from calling back here.
            if (finger == 0 && !fromMouse && !ApplyButton(0, true, pos, true)) return false;
            touches_.push_back(Touch{finger, pos, {}, TouchPhase::Began});
            touchChanged_.push_back(finger);
            // Set on a press only, so it keeps its answer after the pointer is released.
            if (finger == 0) pointerIsTouch_ = !fromMouse;
            break;
        case TouchPhase::Moved:
            if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled)
                return true;  // a move without a press is dropped
            if (!(pos == t->position)) {
                // Deltas add up over the frame: moves from x 10 to 14 and then to 17 give 4 + 3 =
                // 7.
                t->deltaPosition = t->deltaPosition + (pos - t->position);
                t->position = pos;
                // A touch that began in this frame keeps Began even if it moves, so readers do not
                // miss the press.
                if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
            }
            if (finger == 0 && !fromMouse) mousePos_ = pos;
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled)
                return true;                     // nothing held
            if (changedThisFrame) return false;  // pressed in this frame: lift it in the next
            if (finger == 0 && !fromMouse && !ApplyButton(0, false, pos, true)) return false;
            // A lift can carry a last movement, so it counts towards the delta like a move.
            t->deltaPosition = t->deltaPosition + (pos - t->position);
            t->position = pos;
            t->phase = phase;
            touchChanged_.push_back(finger);
            break;
        case TouchPhase::Stationary:
            break;
    }
    return true;
}

bool InputState::ApplyButton(int b, bool down, Vec2 pos, bool fromTouch) {
    // Tested before the change check, so a duplicate press or release never waits and only updates
    // the position.
    if (down == btnHeld_[b]) {
        mousePos_ = pos;
        return true;  // no change
    }
    if (btnChanged_[b]) return false;
    // Button 0 takes touch 0 along before its own state changes. A touch that must wait makes the
    // button wait too, and both are retried next frame.
    if (b == 0 && !fromTouch &&
        !ApplyTouch(0, down ? TouchPhase::Began : TouchPhase::Ended, pos, true))
        return false;
    btnChanged_[b] = true;
    btnHeld_[b] = down;
    (down ? btnDown_ : btnUp_)[b] = true;
    mousePos_ = pos;
    return true;
}

bool InputState::Apply(const Event& e) {
    switch (e.kind) {
        case EvKind::Touch:
            return ApplyTouch(e.id, e.phase, e.pos, false);
        case EvKind::MouseButton:
            return ApplyButton(e.id, e.down, e.pos, false);
        case EvKind::MouseMove:
            mousePos_ = e.pos;
            // The result can be ignored, as the Moved phase never asks to wait.
            if (btnHeld_[0]) ApplyTouch(0, TouchPhase::Moved, e.pos, true);
            return true;
        case EvKind::Scroll:
            scroll_ = scroll_ + e.pos;
            return true;
        case EvKind::Key: {
            auto k = static_cast<size_t>(e.id);
            // A press of a held key is no new press. It counts as a repeat only when the event was
            // flagged as one, and it never has to wait.
            if (e.down && keyHeld_[k]) {
                if (e.repeat) keyRepeat_[k] = true;
                return true;
            }
            if (!e.down && !keyHeld_[k]) return true;
            if (keyChanged_[k]) return false;
            keyChanged_[k] = true;
            keyHeld_[k] = e.down;
            (e.down ? keyDown_ : keyUp_)[k] = true;
            return true;
        }
        case EvKind::Text:
            text_ += e.text;
            return true;
        // Releases what it can and returns false if something was pressed in this same frame. The
        // event then stays at the head of the queue and runs again next frame, skipping what is
        // already released: with one key held and another just pressed, the first goes up now and
        // the second in the next frame.
        case EvKind::ReleaseAll: {
            bool ok = true;
            for (auto& t : touches_)
                if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
                    if (std::find(touchChanged_.begin(), touchChanged_.end(), t.fingerId) !=
                        touchChanged_.end()) {
                        ok = false;
                        continue;
                    }
                    t.phase = TouchPhase::Canceled;
                    touchChanged_.push_back(t.fingerId);
                }
            for (int b = 0; b < kMouseButtons; ++b)
                if (btnHeld_[b]) {
                    if (btnChanged_[b]) {
                        ok = false;
                        continue;
                    }
                    btnHeld_[b] = false;
                    btnUp_[b] = btnChanged_[b] = true;
                }
            // Slot 0 stands for None and is never held.
            for (size_t k = 1; k < kKeys; ++k)
                if (keyHeld_[k]) {
                    if (keyChanged_[k]) {
                        ok = false;
                        continue;
                    }
                    keyHeld_[k] = false;
                    keyUp_[k] = keyChanged_[k] = true;
                }
            return ok;
        }
    }
    return true;
}

namespace {
// Null when no engine is current; the functions below then report zero, false or an empty value.
const InputState* I() {
    Engine* e = Engine::Current();
    return e ? &e->input() : nullptr;
}
}  // namespace

int Input::touchCount() {
    return I() ? I()->touchCount() : 0;
}
Touch Input::GetTouch(int i) {
    return I() ? I()->GetTouch(i) : Touch{};
}
bool Input::GetMouseButtonDown(int b) {
    return I() && I()->GetMouseButtonDown(b);
}
bool Input::GetMouseButton(int b) {
    return I() && I()->GetMouseButton(b);
}
bool Input::GetMouseButtonUp(int b) {
    return I() && I()->GetMouseButtonUp(b);
}
Vec2 Input::mousePosition() {
    return I() ? I()->mousePosition() : Vec2{};
}
bool Input::GetKeyDown(KeyCode k) {
    return I() && I()->GetKeyDown(k);
}
bool Input::GetKey(KeyCode k) {
    return I() && I()->GetKey(k);
}
bool Input::GetKeyUp(KeyCode k) {
    return I() && I()->GetKeyUp(k);
}
bool Input::anyKey() {
    return I() && I()->anyKey();
}
bool Input::anyKeyDown() {
    return I() && I()->anyKeyDown();
}
bool Input::AnyInput() {
    return I() && I()->AnyInput();
}
// Returned by value, as there is no stored string to refer to without an engine.
std::string Input::inputString() {
    return I() ? I()->inputString() : std::string();
}

}  // namespace ab::engine
