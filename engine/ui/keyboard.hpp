#pragma once
// OnScreenKeyboard: the keyboard drawn by the app on a touch screen. A text field focused by a
// finger (or any focus on a touch-first device, SetTouchFirst) opens it along the bottom of the
// screen, above every canvas; a field focused by the mouse leaves typing to the physical
// keyboard and nothing is drawn. Its keys type into the focused field without taking the focus.
// It closes by its own hide key, by the back key (which it then consumes, so no panel closes
// with it) and when the focus leaves the field (another tap, the enter key, the field hidden).
//
// Layouts follow the field: a Turkish Q layout (ç, ğ, ı, İ, ö, ş, ü, with a one-shot shift), an
// e-mail layout with "@" and ".", a symbols page with the digits, and a digits pad for phone
// numbers ("+" and "-") and integers ("-").
//
// One keyboard per engine, made on first use as the root "OnScreenKeyboard"; it outlives scene
// loads. Key objects are named "Key_<text>" ("Key_q", "Key_ş", "Key_1") or by their role
// ("Key_shift", "Key_backspace", "Key_space", "Key_layout", "Key_hide", "Key_enter") under
// OnScreenKeyboard/Panel/<Letters|Email|Symbols|Digits|Phone>/Row<n>.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/events.hpp"

namespace ab::engine {
class Engine;
class GameObject;
}  // namespace ab::engine

namespace ab::ui {

class Button;
class InputField;
class Text;

enum class KeyboardLayout { Letters, Email, Symbols, Digits };

class OnScreenKeyboard : public engine::Component, public ISelectionKeeper {
  public:
    // Height of the keyboard in canvas units, from the bottom edge of the screen.
    static constexpr float kHeight = 560;
    // A held backspace starts repeating after this long, then deletes every kRepeatInterval.
    static constexpr double kRepeatDelay = 0.5;
    static constexpr double kRepeatInterval = 0.08;

    // Process-wide: the device is touch-first, so every focus opens the keyboard.
    static void SetTouchFirst(bool on);
    static bool touchFirst();

    // The keyboard of `e`, made on first use; Find gives none before.
    static OnScreenKeyboard& For(engine::Engine& e);
    static OnScreenKeyboard* Find(engine::Engine& e);
    // Whether a keyboard is shown for `field` now.
    static bool IsOpenFor(const InputField* field);

    // Shows the keyboard for `field` in the layout its kind asks for (a shown keyboard moves to
    // the new field). Ignored for a field that is not focused.
    void Open(InputField* field);
    void Close();
    bool isOpen() const { return open_; }
    InputField* target() const { return target_.get(); }
    KeyboardLayout layout() const { return layout_; }
    bool shifted() const { return shifted_; }
    // The root's panel (hidden while closed).
    engine::GameObject* panel() const { return panel_.get(); }

    // The layout a field gets.
    static KeyboardLayout LayoutFor(const InputField& field);

  protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

  private:
    enum class KeyKind { Char, Shift, Backspace, Layout, Space, Hide, Enter };
    struct Key {
        KeyKind kind = KeyKind::Char;
        std::string lower, upper;  // what a character key types, without and with shift
        engine::Ref<Button> button;
        engine::Ref<Text> label;
    };
    struct Page {
        KeyboardLayout layout;
        engine::Ref<engine::GameObject> root;
        std::vector<Key> keys;
    };
    void Build();
    Page& MakePage(KeyboardLayout layout, bool phone);
    void AddKey(Page& page, engine::GameObject* row, Key key, float x, float width, float height);
    void Press(const Key& key);
    void PressAt(size_t page, size_t key);
    void ShowPage(KeyboardLayout layout, bool phone);
    void SetShift(bool on);
    void CheckFocus();

    engine::Ref<engine::GameObject> panel_;
    std::vector<Page> pages_;  // Letters, Email, Symbols, Digits (integer), Digits (phone)
    engine::Ref<InputField> target_;
    KeyboardLayout layout_ = KeyboardLayout::Letters;
    KeyboardLayout lettersLayout_ = KeyboardLayout::Letters;  // where "ABC" goes back to
    bool phone_ = false;
    bool open_ = false;
    bool shifted_ = false;
    // Backspace held: when the press began and the last repeat; a press that repeated does
    // not delete once more when it is released.
    engine::Ref<Button> heldBackspace_;
    double holdStart_ = 0, lastRepeat_ = 0;
    bool repeated_ = false;
    std::vector<engine::Subscription> hooks_;
};

}  // namespace ab::ui
