#pragma once
// Interactive widgets: Button, InputField, Slider. Each is a Selectable: it can be made
// non-interactable (then it is drawn faded and ignores the pointer) and it tints its target
// graphic while pressed.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/event.hpp"
#include "engine/ui/events.hpp"
#include "engine/ui/graphics.hpp"

namespace ab::ui {

class Selectable : public engine::Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  public:
    static constexpr float kDisabledAlpha = 0.45f;
    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    // Interactable itself and not inside a non-interactable canvas group.
    bool IsInteractable() const;
    engine::Ref<Graphic> targetGraphic;
    Color pressedTint{0.85f, 0.85f, 0.85f, 1};
    bool isPressed() const { return pressed_; }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect() override {}
    void OnDeselect() override {}

  protected:
    void Awake() override;
    void OnDisable() override;
    void SetPressed(bool on);

  private:
    bool interactable_ = true;
    bool pressed_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
  public:
    Event<> onClick;
    void OnPointerClick(PointerEventData& e) override;
    // The label of the button: a Text on the button or its first Text child ("" when none).
    std::string Label();
};

enum class ContentType { Standard, EmailAddress, Password, IntegerNumber, Phone };
enum class KeyboardType { Default, EmailAddress, NumberPad, PhonePad };

class InputField : public Selectable, public IPointerClickHandler {
  public:
    engine::Ref<Text> textComponent;   // shows the (masked) text
    engine::Ref<Graphic> placeholder;  // shown while the text is empty
    // Optional: the clipping area the text lies in (a Mask); the text scrolls sideways inside it
    // so the caret stays in view. Without it the text is not clipped.
    engine::Ref<RectTransform> textArea;
    // Optional: shows "n/limit" while the text is at the character limit.
    engine::Ref<Text> limitCounter;
    Color limitColor = palette::kDanger;  // the border's colour when typing meets the limit
    ContentType contentType = ContentType::Standard;
    KeyboardType keyboardType = KeyboardType::Default;
    int characterLimit = 0;  // in characters; 0 = no limit
    char maskCharacter = '*';
    Color caretColor = palette::kBrand;

    const std::string& text() const { return text_; }
    // Sets the text (cut to the character limit) and raises onValueChanged when it changed.
    void SetText(std::string t);
    void SetTextWithoutNotify(std::string t);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();
    int caretPosition() const { return caret_; }  // in characters
    // How far the text is scrolled to the left inside textArea, in canvas units.
    float scrollOffset() const { return scrollX_; }
    // True while the field shows that a typed character was refused at the limit.
    bool showingLimit() const { return limitFlashUntil_ > 0; }
    void SetCaretPosition(int chars);
    // Typing at the caret as a keyboard does (an on-screen keyboard's keys): the text goes
    // through the same checks as typed text; DeleteBackward is the backspace key.
    void TypeText(std::string_view utf8);
    void DeleteBackward();

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    void OnPointerClick(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;

    // Whether one typed character (UTF-8 of one code point) may go in at the caret.
    bool Accepts(std::string_view ch) const;

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

  private:
    void Insert(std::string_view utf8);
    void Refresh();
    void ScrollToCaret(float caretX, float textWidth);
    void ShowLimit(bool on);
    std::string text_;
    int caret_ = 0;
    bool focused_ = false;
    double blinkStart_ = 0;
    float scrollX_ = 0;
    float areaRight_ = -1;  // textArea's own right inset, before room is made for the counter
    double limitFlashUntil_ = 0;
    Color borderBeforeLimit_;
    engine::Ref<Image> caretImage_;
};

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
  public:
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void SetWholeNumbers(bool on);
    float value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float n);
    engine::Ref<RectTransform> fillRect;    // stretched from the left to the value
    engine::Ref<RectTransform> handleRect;  // placed at the value
    Event<float> onValueChanged;
    // The pointer that pressed the slider let go (the value chosen by dragging).
    Event<float> onRelease;
    // Between that press and its release, also while the pointer is outside the slider.
    bool held() const { return held_; }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }

  protected:
    void Start() override { UpdateVisuals(); }
    void OnDisable() override;

  private:
    float Clean(float v) const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    void FromPointer(Vec2 screen);
    float min_ = 0, max_ = 1, value_ = 0;
    bool whole_ = false;
    bool held_ = false;
};

}  // namespace ab::ui
