/*
 * Implements the controls a user can press, type into or drag. Selectable supplies the shared
 * press state and the check whether input is allowed, and the button, text field and slider build
 * on it. The text field keeps its text as UTF-8 with a caret counted in code points; edits change
 * those two and then call Refresh, which brings the visible parts into line. The slider sends its
 * changes through one setter that limits the value, redraws and notifies. Listeners are called
 * after the new state is stored, so they read current values.
 */
#include "engine/ui/selectables.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/keyboard.hpp"
#include "engine/ui/rich_text.hpp"

namespace ab::ui {

namespace {

// Byte offset of the code point with index `chars`.
std::size_t ByteOffset(const std::string& s, int chars) {
    // Steps over whole characters, so the result never splits one: for "aéb" and 2 it is 3. Too
    // large an index gives the end of the string, a negative one gives 0.
    std::size_t i = 0;
    int n = 0;
    while (i < s.size() && n < chars) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++n;
    }
    return i;
}

// Splits UTF-8 into code points.
std::vector<std::string_view> CodePoints(std::string_view s) {
    // The pieces are views into s, so the string behind it must outlive the result and stay
    // unchanged.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

double Now() {
    auto* e = engine::Engine::Current();
    // Gives 0 when no engine is running, so timing code can still be called then.
    return e ? e->time().unscaledTime() : 0;
}

}  // namespace

// ---- Selectable

void Selectable::Awake() {
    RectOf(&gameObject());
    // A graphic assigned beforehand wins over the one on this object.
    if (!targetGraphic) targetGraphic = gameObject().GetComponent<Graphic>();
}

void Selectable::SetInteractable(bool on) {
    if (on == interactable_) return;
    interactable_ = on;
    // Ends a press in progress, since the control would otherwise keep its pressed tint while
    // switched off.
    if (!on) SetPressed(false);
    RectTransform::BumpVersion();
}

bool Selectable::IsInteractable() const {
    if (!interactable_) return false;
    // Walks from this object up to the root, where a single enabled group that forbids interaction
    // is enough to block it. The answer is worked out on each call, so changes higher up take
    // effect at once.
    for (engine::GameObject* g = &gameObject(); g; g = g->parent())
        if (auto* cg = g->GetComponent<CanvasGroup>(); cg && cg->enabled() && !cg->interactable)
            return false;
    return true;
}

void Selectable::SetPressed(bool on) {
    pressed_ = on;
    if (Graphic* g = targetGraphic.get()) g->SetStateTint(on ? pressedTint : Color::White());
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (IsInteractable()) SetPressed(true);
}
void Selectable::OnPointerUp(PointerEventData&) {
    // Does not ask IsInteractable, so the tint also clears when the control was blocked during the
    // press.
    SetPressed(false);
}
void Selectable::OnPointerExit(PointerEventData&) {
    SetPressed(false);
}
void Selectable::OnDisable() {
    SetPressed(false);
}

// ---- Button

void Button::OnPointerClick(PointerEventData&) {
    // Checked again at the click, because the state may have changed since the pointer went down.
    if (!IsInteractable() || !isActiveAndEnabled()) return;
    onClick.Invoke();
}

std::string Button::Label() {
    // A Text on the button itself takes precedence over one found among its children.
    if (auto* t = gameObject().GetComponent<Text>()) return t->plainText();
    if (auto* t = gameObject().GetComponentInChildren<Text>()) return t->plainText();
    return {};
}

// ---- InputField

void InputField::Awake() {
    Selectable::Awake();
    if (!textComponent) textComponent = gameObject().GetComponentInChildren<Text>(true);
}

void InputField::Start() {
    // Brings the placeholder, counter and mask into line with the initial text before any edit.
    Refresh();
}

// Judges one code point against the current text and caret, so several must be tested and inserted
// one at a time, as Insert does.
bool InputField::Accepts(std::string_view ch) const {
    if (ch.empty()) return false;
    auto c = static_cast<unsigned char>(ch[0]);
    // SanitizeUtf8 lets newline and tab through, so they are stopped here.
    if (ch.size() == 1 && (c < 0x20 || c == 0x7F)) return false;  // single-line fields
    std::size_t at = ByteOffset(text_, caret_);
    bool ascii = ch.size() == 1;
    switch (contentType) {
        case ContentType::IntegerNumber:
            if (ascii && c >= '0' && c <= '9') return true;
            // A minus is accepted only with the caret at the start and no minus present: "5" can
            // become "-5" but not "5-".
            return ch == "-" && at == 0 && text_.find('-') == std::string::npos;
        case ContentType::Phone:
            if (ascii && c >= '0' && c <= '9') return true;
            if (ch == "+") return at == 0 && text_.find('+') == std::string::npos;
            return ch == " " || ch == "(" || ch == ")" || ch == "-";
        case ContentType::EmailAddress:
            // An address may quote spaces and a second @; what is typed is what is sent.
            return true;
        default:
            return true;
    }
}

void InputField::Insert(std::string_view utf8) {
    std::string clean = SanitizeUtf8(utf8);
    bool changed = false;
    bool limited = false;
    for (std::string_view cp : CodePoints(clean)) {
        if (!Accepts(cp)) continue;
        // Comes after Accepts, so a character of the wrong kind does not set off the limit signal.
        // With limit 5 and "abc", pasting "wxyz" gives "abcwx", one signal and one change event.
        if (characterLimit > 0 && static_cast<int>(Utf8Length(text_)) >= characterLimit) {
            limited = true;
            break;
        }
        text_.insert(ByteOffset(text_, caret_), cp);
        ++caret_;
        changed = true;
    }
    // Typing past the limit is refused where the parent sees it, never cut off later.
    if (limited) ShowLimit(true);
    if (changed) {
        Refresh();
        onValueChanged.Invoke(text_);
    }
}

void InputField::SetTextWithoutNotify(std::string t) {
    t = SanitizeUtf8(t);
    // The cut falls on a code point boundary. Cleaning has to come first because the repair can
    // change the number of characters.
    if (characterLimit > 0 && static_cast<int>(Utf8Length(t)) > characterLimit)
        t.resize(ByteOffset(t, characterLimit));
    text_ = std::move(t);
    caret_ = static_cast<int>(Utf8Length(text_));
    Refresh();
}

void InputField::SetText(std::string t) {
    std::string before = text_;
    SetTextWithoutNotify(std::move(t));
    // Compares the stored result, not the argument, so text that is the same after cleaning and
    // cutting raises no event.
    if (text_ != before) onValueChanged.Invoke(text_);
}

void InputField::SetCaretPosition(int chars) {
    int len = static_cast<int>(Utf8Length(text_));
    caret_ = std::clamp(chars, 0, len);
    // Restarting the blink makes the caret visible right after it moves.
    blinkStart_ = Now();
    Refresh();
}

void InputField::ActivateInputField() {
    if (!IsInteractable() || !isActiveAndEnabled()) return;
    if (!focused_) {
        // Set before the event system is told, so a call that comes back through OnSelect finds
        // the field focused and skips this block.
        focused_ = true;
        caret_ = static_cast<int>(Utf8Length(text_));
        blinkStart_ = Now();
        Refresh();
    }
    if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() != &gameObject())
        es->SetSelectedGameObject(&gameObject());
    // A finger on the field (or a touch-first device) brings up the on-screen keyboard; a
    // mouse click leaves typing to the physical keyboard.
    const engine::InputState& in = engine().input();
    bool byTouch = in.primaryPointerIsTouch() && (in.GetMouseButton(0) || in.GetMouseButtonUp(0));
    // focused_ is tested again because the selection change above may have run code that ended the
    // editing.
    if (focused_ && (byTouch || OnScreenKeyboard::touchFirst()))
        OnScreenKeyboard::For(engine()).Open(this);
}

void InputField::TypeText(std::string_view utf8) {
    // Uses the same filter and limit as the physical keyboard, and is ignored when the field is
    // not being edited.
    if (focused_) Insert(utf8);
}

void InputField::DeleteBackward() {
    if (!focused_ || caret_ <= 0) return;
    // Both ends are character boundaries: in "aé" with the caret at 2, bytes 1 to 3 go.
    std::size_t a = ByteOffset(text_, caret_ - 1), b = ByteOffset(text_, caret_);
    text_.erase(a, b - a);
    --caret_;
    blinkStart_ = Now();
    Refresh();
    onValueChanged.Invoke(text_);
}

void InputField::ShowLimit(bool on) {
    auto* border = dynamic_cast<Image*>(targetGraphic.get());
    if (on) {
        // The normal colour is saved only when no flash is running. A second refusal within the
        // 0.8 seconds would otherwise save the warning colour as the normal one.
        if (limitFlashUntil_ <= 0 && border) borderBeforeLimit_ = border->borderColor;
        limitFlashUntil_ = Now() + 0.8;
        if (border) border->borderColor = limitColor;
    } else if (limitFlashUntil_ > 0) {
        limitFlashUntil_ = 0;
        if (border) border->borderColor = borderBeforeLimit_;
    }
    if (border) border->SetDirty();
}

void InputField::DeactivateInputField() {
    // Return, deselection and direct calls may all arrive for one edit; this guard lets onEndEdit
    // fire once.
    if (!focused_) return;
    focused_ = false;
    scrollX_ = 0;  // an idle field shows the start of its text
    Refresh();
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}
void InputField::OnSelect() {
    ActivateInputField();
}
void InputField::OnDeselect() {
    DeactivateInputField();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    // Hiding the field during an edit still reports the text through onEndEdit.
    if (focused_) {
        focused_ = false;
        Refresh();
        onEndEdit.Invoke(text_);
    }
}

void InputField::Update() {
    // Runs before the focus test, so the border recovers even if the field loses focus during the
    // flash.
    if (limitFlashUntil_ > 0 && Now() >= limitFlashUntil_) ShowLimit(false);
    if (!focused_) return;
    const engine::InputState& in = engine().input();
    using engine::KeyCode;
    if (!in.inputString().empty()) Insert(in.inputString());
    // Taken after the typed characters are in, so Delete and End see them. A deletion below can
    // make it too large, which SetCaretPosition corrects by clamping.
    int len = static_cast<int>(Utf8Length(text_));
    if (in.GetKeyDownOrRepeat(KeyCode::Backspace) && caret_ > 0) {
        DeleteBackward();
    } else if (in.GetKeyDownOrRepeat(KeyCode::Delete) && caret_ < len) {
        // Removes the character behind the caret, so caret_ keeps its value.
        std::size_t a = ByteOffset(text_, caret_), b = ByteOffset(text_, caret_ + 1);
        text_.erase(a, b - a);
        Refresh();
        onValueChanged.Invoke(text_);
    }
    if (in.GetKeyDownOrRepeat(KeyCode::LeftArrow)) SetCaretPosition(caret_ - 1);
    if (in.GetKeyDownOrRepeat(KeyCode::RightArrow)) SetCaretPosition(caret_ + 1);
    if (in.GetKeyDown(KeyCode::Home)) SetCaretPosition(0);
    if (in.GetKeyDown(KeyCode::End)) SetCaretPosition(len);
    if (in.GetKeyDown(KeyCode::Return) || in.GetKeyDown(KeyCode::KeypadEnter)) {
        // Clearing the selection may already end the edit through OnDeselect; the call below then
        // does nothing. It still covers the case where another object is selected.
        if (auto* es = EventSystem::current();
            es && es->currentSelectedGameObject() == &gameObject())
            es->SetSelectedGameObject(nullptr);
        DeactivateInputField();
        return;
    }
    // Caret blink: visible for half a second, hidden for half a second.
    if (Image* caret = caretImage_.get()) {
        bool on = std::fmod(Now() - blinkStart_, 1.0) < 0.5;
        // Switches the object only when the blink phase changes, not on each frame.
        if (caret->gameObject().activeSelf() != on) caret->gameObject().SetActive(on);
    }
}

// Derives the visible parts from text_, caret_ and focused_. The order matters: the label gets its
// text before its layout is measured, and the text area gets its width before scrolling is worked
// out from it.
void InputField::Refresh() {
    Text* t = textComponent.get();
    if (t) {
        t->richText = false;  // typed text is always literal
        std::string shown;
        // One mask character per code point, not per byte, so "é" shows as a single mark.
        if (contentType == ContentType::Password)
            shown.assign(Utf8Length(text_), maskCharacter);
        else
            shown = text_;
        t->SetText(std::move(shown));
    }
    if (Graphic* p = placeholder.get()) {
        bool show = text_.empty();
        if (p->gameObject().activeSelf() != show) p->gameObject().SetActive(show);
    }
    const int length = static_cast<int>(Utf8Length(text_));
    const bool atLimit = characterLimit > 0 && length >= characterLimit;
    if (Text* c = limitCounter.get()) {
        if (c->gameObject().activeSelf() != atLimit) c->gameObject().SetActive(atLimit);
        if (atLimit) c->SetText(std::to_string(length) + "/" + std::to_string(characterLimit));
    }
    if (RectTransform* area = textArea.get()) {
        // The counter takes the right end of the field while it shows.
        if (areaRight_ < 0) areaRight_ = -area->offsetMax().x;
        float right = areaRight_;
        // With a margin of 12 and a counter 80 wide, the right margin becomes max(12, 104) = 104
        // while the limit is reached, then 12 again.
        if (Text* c = limitCounter.get(); c && atLimit)
            right = std::max(right, c->rectTransform()->rect().width + 24);
        const float left = area->offsetMin().x;
        if (-area->offsetMax().x != right) area->Stretch(left, 0, right, 0);
    }
    // Caret: a thin bar inside the text's rectangle.
    if (t && focused_ && !caretImage_) {
        engine::GameObject* go = t->gameObject().AddChild("Caret");
        auto* img = go->AddComponent<Image>();
        img->raycastTarget = false;
        img->SetColor(caretColor);
        caretImage_ = img;
    }
    if (Image* caret = caretImage_.get()) {
        caret->gameObject().SetActive(focused_);
        if (focused_ && t) {
            TextLayout& l = t->Layout();
            float h = 0;
            std::string shown = t->text();
            // The masked text has one byte per character, so the caret index is already the byte
            // offset; plain text needs the conversion.
            std::size_t byte = contentType == ContentType::Password
                                   ? static_cast<std::size_t>(caret_)
                                   : ByteOffset(text_, caret_);
            Vec2 p = l.CaretPosition(static_cast<int>(std::min(byte, shown.size())), h);
            Rect r = t->rectTransform()->rect();
            // Falls back to the font size so the bar keeps a visible height.
            if (h <= 0) h = t->fontSize();
            // Vertical placement follows the label's alignment like TextLayout::Draw.
            float top = 0;
            Vec2 size = l.Size();
            if (size.y <= 0) size.y = h;
            // For a rectangle 80 high and text 40 high, top is 20 for middle, 40 for lower and 0
            // for upper alignment.
            switch (t->alignment) {
                case TextAnchor::MiddleLeft:
                case TextAnchor::MiddleCenter:
                case TextAnchor::MiddleRight:
                    top = (r.height - size.y) / 2;
                    break;
                case TextAnchor::LowerLeft:
                case TextAnchor::LowerCenter:
                case TextAnchor::LowerRight:
                    top = r.height - size.y;
                    break;
                default:
                    break;
            }
            RectTransform* crt = caret->rectTransform();
            // Anchored and pivoted at the upper-left corner. top and p.y count downwards while the
            // canvas counts upwards, hence the minus sign in the position.
            crt->SetAnchors({0, 1}, {0, 1});
            crt->SetPivot({0, 1});
            crt->SetSizeDelta({3, h});
            crt->SetAnchoredPosition({p.x, -(top + p.y)});
            ScrollToCaret(p.x, size.x);
        }
    }
    // An idle field slides its text back to the start.
    if (!focused_ && t && textArea) ScrollToCaret(0, 0);
}

void InputField::ScrollToCaret(float caretX, float textWidth) {
    RectTransform* area = textArea.get();
    Text* t = textComponent.get();
    if (!area || !t) return;
    const float view = area->rect().width;
    constexpr float kCaretRoom = 6;
    // Scrolls just far enough to show the caret. With a view of 300 and the caret at 400, scrollX_
    // becomes 400 - 300 + 6 = 106; moving the caret back to 50 makes it 50.
    if (caretX - scrollX_ > view - kCaretRoom) scrollX_ = caretX - view + kCaretRoom;
    if (caretX - scrollX_ < 0) scrollX_ = caretX;
    // The upper limit pulls the text back after deletions, so no empty space stays at the right
    // while text is hidden at the left.
    scrollX_ = std::clamp(scrollX_, 0.0f, std::max(0.0f, textWidth + kCaretRoom - view));
    RectTransform* rt = t->rectTransform();
    // Equal and opposite margins shift the label without changing its width.
    if (rt->offsetMin().x != -scrollX_) rt->Stretch(-scrollX_, 0, scrollX_, 0);
}

// ---- Slider

float Slider::Clean(float v) const {
    // The ends may be given in either order, so they are sorted before clamping.
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = Clamp(v, lo, hi);
    if (whole_) v = std::round(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    v = Clean(v);
    if (v == value_) {
        // Redrawn even for an equal value, because the range may have changed: 5 sits at 0.5 in
        // 0..10 but at 0.25 in 0..20.
        UpdateVisuals();
        return;
    }
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}
void Slider::SetMinValue(float v) {
    min_ = v;
    // Limits the value to the new range at once and notifies if it moved. Going from 0..10 with
    // value 5 to 20..30, minimum first, gives 10 and then 20, with two notifications.
    Set(value_, true);
}
void Slider::SetMaxValue(float v) {
    max_ = v;
    Set(value_, true);
}
void Slider::SetWholeNumbers(bool on) {
    whole_ = on;
    Set(value_, true);
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero. A reversed one works: from 10 to 0, the value 8 gives
    // 0.2.
    if (max_ == min_) return 0;
    return Clamp((value_ - min_) / (max_ - min_), 0, 1);
}

void Slider::SetNormalizedValue(float n) {
    // Goes through SetValue, so it rounds and notifies like other changes: 0.37 on a whole-number
    // range of 0..10 gives 4.
    SetValue(min_ + (max_ - min_) * Clamp(n, 0, 1));
}

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    if (RectTransform* f = fillRect.get()) {
        // The fill spans from the left edge to the fraction n of its parent, and the zero
        // sizeDelta leaves the width to the anchors.
        f->SetAnchors({0, 0}, {n, 1});
        f->SetSizeDelta({0, 0});
        f->SetAnchoredPosition({0, 0});
    }
    if (RectTransform* h = handleRect.get()) {
        // Both x anchors sit at n, so the handle keeps the width set in its own sizeDelta.
        h->SetAnchors({n, 0}, {n, 1});
        h->SetAnchoredPosition({0, 0});
    }
}

void Slider::FromPointer(Vec2 screen) {
    RectTransform* rt = RectOf(&gameObject());
    Rect r = rt->rect();
    if (r.width <= 0) return;
    Vec2 local = ScreenToLocal(*rt, screen);
    // Local x counts from the pivot, so the left edge is subtracted first. For a width of 400 and
    // a centred pivot, local 100 gives 300 / 400 = 0.75.
    SetNormalizedValue((local.x - r.xMin()) / r.width);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    // Marks an accepted press, and the value jumps to the pointer without waiting for a drag.
    held_ = true;
    FromPointer(e.position);
}

void Slider::OnPointerUp(PointerEventData& e) {
    Selectable::OnPointerUp(e);
    // Reads and clears the flag in one step, so onRelease fires once per accepted press and not
    // for a release without one.
    if (!std::exchange(held_, false)) return;
    onRelease.Invoke(value_);
}

void Slider::OnDisable() {
    Selectable::OnDisable();
    // Drops the press without raising onRelease.
    held_ = false;
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) FromPointer(e.position);
}

}  // namespace ab::ui
