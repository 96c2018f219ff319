/*
 * Runs an on-screen keyboard that types into the focused InputField, with one keyboard per engine
 * found through a registry. Open chooses a layout from the field and builds all pages on first
 * use; after that, pages are only switched on and off. A key's click comes back as a page and key
 * index through PressAt to Press, which edits the target field. Hooks before and after Update
 * close the keyboard once the field loses focus, and Update itself repeats a held backspace,
 * sharing repeated_ with Press so that the final click does not delete once more.
 */
#include "engine/ui/keyboard.hpp"

#include <algorithm>
#include <array>

#include "common/log.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/selectables.hpp"
#include "engine/ui/widgets.hpp"

namespace ab::ui {

namespace {

using engine::GameObject;

// The keys are laid out for this fixed width. The rows are centred in the panel, which itself
// stretches with the canvas.
constexpr float kWidth = 1080;
constexpr float kSide = 8;  // room left and right of a row
constexpr float kGap = 12;  // between keys and rows
constexpr float kRowH = 122;
// Four rows need 18 + 4 * 122 + 3 * 12 = 542 units from the panel's top, which kHeight has to
// hold.
constexpr float kTopPad = 18;
constexpr int kSortOrder = 200;  // above the dialog layer

constexpr Color kPanelColor = Color::Rgb(0xD3D9E2);
constexpr Color kCharKey = Color::Rgb(0xFFFFFF);
constexpr Color kSpecialKey = Color::Rgb(0xAFB8C6);
constexpr Color kKeyText = Color::Rgb(0x26303D);

// Our own outlined key pictures, drawn in the key text colour (white on the enter key).
constexpr const char* kSvgHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\" viewBox=\"0 0 96 96\" "
    "fill=\"none\" stroke-width=\"6\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke=\"";
// kSvgHead ends inside the open stroke attribute, so the colour must follow it directly and the
// closing quote comes after.
Picture KeyIcon(std::string_view body, std::string_view stroke = "#26303D") {
    std::string svg = kSvgHead;
    svg += stroke;
    svg += "\">";
    svg += body;
    svg += "</svg>";
    return Picture::FromSvg(svg);
}
constexpr std::string_view kShiftIcon = "<path d=\"M48 16 L16 50 H32 V78 H64 V50 H80 Z\"/>";
constexpr std::string_view kBackspaceIcon =
    "<path d=\"M34 22 H82 V74 H34 L12 48 Z\"/><path d=\"M48 36 L68 60 M68 36 L48 60\"/>";
constexpr std::string_view kHideIcon =
    "<rect x=\"12\" y=\"14\" width=\"72\" height=\"46\" rx=\"8\"/>"
    "<path d=\"M26 28 H30 M42 28 H46 M58 28 H62 M70 28 H72 M26 44 H70\"/>"
    "<path d=\"M36 72 L48 84 L60 72\"/>";
constexpr std::string_view kEnterIcon = "<path d=\"M20 50 L40 70 L78 28\"/>";

// One flag for the whole process, shared by all engines. As a local static it is ready at first
// use, whatever the order in which other statics start.
bool& TouchFirstFlag() {
    static bool on = false;
    return on;
}

// Holds at most one live keyboard per engine. Entries can go empty when their keyboard is gone, so
// Find sweeps them out before it looks.
std::vector<engine::Ref<OnScreenKeyboard>>& Registry() {
    static std::vector<engine::Ref<OnScreenKeyboard>> list;
    return list;
}

float KeyWidth(int keysInRow) {
    // Side room and gaps come off first and the rest is shared out: 12 keys get (1080 - 16 - 132)
    // / 12, about 77.7 each, and 4 keys get 257.
    return (kWidth - 2 * kSide - (keysInRow - 1) * kGap) / keysInRow;
}

}  // namespace

void OnScreenKeyboard::SetTouchFirst(bool on) {
    TouchFirstFlag() = on;
}
bool OnScreenKeyboard::touchFirst() {
    return TouchFirstFlag();
}

OnScreenKeyboard* OnScreenKeyboard::Find(engine::Engine& e) {
    auto& list = Registry();
    // With the empty entries gone, the loop below can follow each reference without a check.
    std::erase_if(list, [](const auto& r) { return !r; });
    for (auto& r : list)
        if (&r.get()->engine() == &e) return r.get();
    return nullptr;
}

OnScreenKeyboard& OnScreenKeyboard::For(engine::Engine& e) {
    // Creates a keyboard only when this engine has none, so repeated calls give the same one.
    if (OnScreenKeyboard* k = Find(e)) return *k;
    GameObject* go = e.CreateObject("OnScreenKeyboard");
    go->MarkDontDestroy();
    RectOf(go);
    go->AddComponent<Canvas>()->sortOrder = kSortOrder;
    auto* k = go->AddComponent<OnScreenKeyboard>();
    // Awake may wait for a build batch; the keyboard must be findable at once.
    if (!Find(e)) Registry().emplace_back(k);
    return *k;
}

bool OnScreenKeyboard::IsOpenFor(const InputField* field) {
    if (!field) return false;
    // Uses Find and not For, so merely asking does not create a keyboard.
    OnScreenKeyboard* k = Find(field->engine());
    return k && k->open_ && k->target_.get() == field;
}

KeyboardLayout OnScreenKeyboard::LayoutFor(const InputField& f) {
    // The field's keyboardType decides first; contentType counts only when that is Default. Both
    // number and phone fields give Digits here, and Open tells the two pads apart.
    switch (f.keyboardType) {
        case KeyboardType::EmailAddress:
            return KeyboardLayout::Email;
        case KeyboardType::NumberPad:
        case KeyboardType::PhonePad:
            return KeyboardLayout::Digits;
        case KeyboardType::Default:
            break;
    }
    switch (f.contentType) {
        case ContentType::EmailAddress:
            return KeyboardLayout::Email;
        case ContentType::IntegerNumber:
        case ContentType::Phone:
            return KeyboardLayout::Digits;
        default:
            return KeyboardLayout::Letters;
    }
}

void OnScreenKeyboard::Awake() {
    // For may already have registered this keyboard. Both places check first, so whichever runs
    // later adds no second entry.
    if (!Find(engine())) Registry().emplace_back(this);
    // The back key is taken before any controller's Update sees it.
    hooks_.push_back(engine().AddPhaseHook(engine::Phase::BeforeUpdate, [this] {
        // While closed, the back key is left for the rest of the app.
        if (!open_) return;
        engine::InputState& in = engine().input();
        if (in.GetKeyDown(engine::kBackKey)) {
            // Consumed, so one press closes the keyboard and does not also act on the screen
            // behind it.
            in.ConsumeKeyDown(engine::kBackKey);
            Close();
            return;
        }
        CheckFocus();
    }));
    // A field that lost its focus during Update (the enter key, a hidden panel) closes it in
    // the same frame.
    hooks_.push_back(engine().AddPhaseHook(engine::Phase::AfterUpdate, [this] { CheckFocus(); }));
}

void OnScreenKeyboard::OnDestroy() {
    // The hooks' callbacks capture this, so they are let go here together with the registry entry.
    hooks_.clear();
    std::erase_if(Registry(), [this](const auto& r) { return !r || r.get() == this; });
}

void OnScreenKeyboard::CheckFocus() {
    if (!open_) return;
    InputField* f = target_.get();
    // The field may have been destroyed, lost its focus, or been disabled or hidden with a parent;
    // each of these ends the typing.
    if (!f || !f->isFocused() || !f->isActiveAndEnabled()) Close();
}

void OnScreenKeyboard::Build() {
    // The panel is made once and kept, so later openings only switch it on.
    if (panel_) return;
    Image* bg = MakePanel(&gameObject(), "Panel", kPanelColor);
    GameObject* p = &bg->gameObject();
    RectTransform* rt = RectOf(p);
    // Stretched along the bottom edge: the width follows the parent and the height is fixed.
    rt->SetAnchors({0, 0}, {1, 0});
    rt->SetPivot({0.5f, 0});
    rt->SetSizeDelta({0, kHeight});
    rt->SetAnchoredPosition({0, 0});
    panel_ = p;
    // Room for all five pages up front, so none is moved in memory while the others are added.
    pages_.reserve(5);
    // The pages in KeyboardLayout order; the phone pad follows the integer pad.
    MakePage(KeyboardLayout::Letters, false);
    MakePage(KeyboardLayout::Email, false);
    MakePage(KeyboardLayout::Symbols, false);
    MakePage(KeyboardLayout::Digits, false);
    // ShowPage recognises the phone pad by its index, 4, so this page has to stay the fifth.
    MakePage(KeyboardLayout::Digits, true);
    p->SetActive(false);
}

// Makes the button, its face and its icon or label, then stores the key in the page. The page must
// be an element of pages_, because its index is worked out from its address.
void OnScreenKeyboard::AddKey(Page& page, GameObject* row, Key key, float x, float width,
                              float height) {
    const bool special = key.kind != KeyKind::Char && key.kind != KeyKind::Space;
    std::string name = "Key_";
    switch (key.kind) {
        case KeyKind::Char:
            name += key.lower;
            break;
        case KeyKind::Shift:
            name += "shift";
            break;
        case KeyKind::Backspace:
            name += "backspace";
            break;
        case KeyKind::Layout:
            name += "layout";
            break;
        case KeyKind::Space:
            name += "space";
            break;
        case KeyKind::Hide:
            name += "hide";
            break;
        case KeyKind::Enter:
            name += "enter";
            break;
    }
    GameObject* go = row->AddChild(name);
    // Hung from the row's upper-left corner, so a height beyond the row's reaches down over the
    // next one.
    RectOf(go)->Place({0, 1}, {0, 1}, {x, 0}, {width, height});
    auto* img = go->AddComponent<Image>();
    img->SetColor(key.kind == KeyKind::Enter ? palette::kBrand : special ? kSpecialKey : kCharKey);
    img->cornerRadius = 16;
    img->shadowBlur = 4;
    img->shadowOffset = 3;
    img->shadowColor = Color{0.1f, 0.15f, 0.25f, 0.25f};
    auto* b = go->AddComponent<Button>();
    // SetShift also reaches the key's face through this when it recolours the shift key.
    b->targetGraphic = img;
    std::string_view icon;
    switch (key.kind) {
        case KeyKind::Shift:
            icon = kShiftIcon;
            break;
        case KeyKind::Backspace:
            icon = kBackspaceIcon;
            break;
        case KeyKind::Hide:
            icon = kHideIcon;
            break;
        case KeyKind::Enter:
            icon = kEnterIcon;
            break;
        default:
            break;
    }
    if (!icon.empty()) {
        Image* pic =
            MakeImage(go, "Icon", KeyIcon(icon, key.kind == KeyKind::Enter ? "#FFFFFF" : "#26303D"),
                      {64, 64});
        RectOf(&pic->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {64, 64});
    } else {
        // The space bar stays blank. Other keys start with the small letter, and SetShift changes
        // the text later through key.label.
        std::string text = key.kind == KeyKind::Space ? std::string() : key.lower;
        float size = key.kind == KeyKind::Layout ? 38 : 50;
        Text* t = MakeText(go, "Text", text, size, kKeyText, TextAnchor::MiddleCenter);
        // The characters on a key are not to be read as markup.
        t->richText = false;
        key.label = t;
    }
    key.button = b;
    // The click keeps indices and not a pointer to the key, because page.keys may move its
    // contents as it grows.
    const size_t pageIndex = static_cast<size_t>(&page - &pages_[0]);
    // Read before the push at the end, so it is the place this key is about to take.
    const size_t keyIndex = page.keys.size();
    // A reference that can be tested, so a click arriving after the keyboard is gone does nothing.
    engine::Ref<OnScreenKeyboard> self = this;
    b->onClick.Bind([self, pageIndex, keyIndex] {
        if (OnScreenKeyboard* k = self.get()) k->PressAt(pageIndex, keyIndex);
    });
    page.keys.push_back(std::move(key));
}

// Adds one page with its rows and keys and leaves it hidden. The phone flag matters only for the
// Digits layout, where it picks the last row.
OnScreenKeyboard::Page& OnScreenKeyboard::MakePage(KeyboardLayout layout, bool phone) {
    pages_.push_back(Page{layout, {}, {}});
    Page& page = pages_.back();
    const char* name = layout == KeyboardLayout::Letters   ? "Letters"
                       : layout == KeyboardLayout::Email   ? "Email"
                       : layout == KeyboardLayout::Symbols ? "Symbols"
                       : phone                             ? "Phone"
                                                           : "Digits";
    GameObject* root = MakeObject(panel_.get(), name);
    page.root = root;
    auto row = [&](int i) {
        GameObject* r = root->AddChild("Row" + std::to_string(i + 1));
        // Rows count from 0 and step down by 134: row 2, named Row3, starts 18 + 2 * 134 = 286
        // below the top.
        RectOf(r)->Place({0.5f, 1}, {0.5f, 1}, {0, -(kTopPad + i * (kRowH + kGap))},
                         {kWidth, kRowH});
        return r;
    };
    // Places keys from left to right and returns the x where the next one goes, so calls can be
    // chained along a row.
    auto chars = [&](GameObject* r, const std::vector<std::pair<std::string, std::string>>& keys,
                     float x, float w) {
        for (const auto& [lo, up] : keys) {
            AddKey(page, r, Key{KeyKind::Char, lo, up, {}, {}}, x, w, kRowH);
            x += w + kGap;
        }
        return x;
    };
    auto special = [&](GameObject* r, KeyKind kind, std::string label, float x, float w,
                       float h = kRowH) {
        // The label serves as both the small and the capital form, since these keys do not change
        // with shift.
        AddKey(page, r, Key{kind, label, label, {}, {}}, x, w, h);
        return x + w + kGap;
    };
    // Pairs each character with itself, for keys that type the same with shift on.
    auto same = [](std::initializer_list<const char*> list) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const char* s : list) out.emplace_back(s, s);
        return out;
    };

    if (layout == KeyboardLayout::Letters || layout == KeyboardLayout::Email) {
        // Turkish Q: i and ı are two letters with their own capitals, İ and I.
        const std::vector<std::pair<std::string, std::string>> r1 = {
            {"q", "Q"}, {"w", "W"}, {"e", "E"}, {"r", "R"}, {"t", "T"}, {"y", "Y"},
            {"u", "U"}, {"ı", "I"}, {"o", "O"}, {"p", "P"}, {"ğ", "Ğ"}, {"ü", "Ü"}};
        const std::vector<std::pair<std::string, std::string>> r2 = {
            {"a", "A"}, {"s", "S"}, {"d", "D"}, {"f", "F"}, {"g", "G"}, {"h", "H"},
            {"j", "J"}, {"k", "K"}, {"l", "L"}, {"ş", "Ş"}, {"i", "İ"}};
        const std::vector<std::pair<std::string, std::string>> r3 = {
            {"z", "Z"}, {"x", "X"}, {"c", "C"}, {"v", "V"}, {"b", "B"},
            {"n", "N"}, {"m", "M"}, {"ö", "Ö"}, {"ç", "Ç"}};
        // All letter rows use the width of a twelve-key row, so the keys stay equal although the
        // rows differ in count.
        const float w = KeyWidth(12);
        chars(row(0), r1, kSide, w);
        // Eleven keys leave one key and one gap free; half of that on each side centres the row.
        chars(row(1), r2, kSide + (w + kGap) / 2, w);
        GameObject* third = row(2);
        // Shift and backspace share what nine letters and ten gaps leave: (1064 - 699 - 120) / 2 =
        // 122.5 each.
        const float wide = (kWidth - 2 * kSide - 9 * w - 10 * kGap) / 2;
        float x = special(third, KeyKind::Shift, "", kSide, wide);
        x = chars(third, r3, x, w);
        special(third, KeyKind::Backspace, "", x, wide);
        GameObject* fourth = row(3);
        x = special(fourth, KeyKind::Layout, "123", kSide, 150);
        const char* left = layout == KeyboardLayout::Email ? "@" : ",";
        x = chars(fourth, same({left}), x, w);
        // The space bar takes the remainder. Six keys have five gaps, so 1064 - 150 - 155.3 - 120
        // - 170 - 60 gives about 408.7. A change to one of the fixed widths must be made here and
        // in its call.
        const float space = kWidth - 2 * kSide - 150 - 2 * w - 120 - 170 - 5 * kGap;
        x = special(fourth, KeyKind::Space, " ", x, space);
        x = chars(fourth, same({"."}), x, w);
        x = special(fourth, KeyKind::Hide, "", x, 120);
        special(fourth, KeyKind::Enter, "", x, 170);
    } else if (layout == KeyboardLayout::Symbols) {
        const float w = KeyWidth(10);
        chars(row(0), same({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}), kSide, w);
        chars(row(1), same({"-", "/", ":", ";", "(", ")", "₺", "&", "@", "\""}), kSide, w);
        GameObject* third = row(2);
        float x = chars(third, same({"%", "*", "+", "=", "_", "#", "?", "!", "'"}), kSide, w);
        // Fills up to the right margin: x is 976.4 after nine keys, which leaves 95.6, just the
        // width of one key here.
        special(third, KeyKind::Backspace, "", x, kWidth - kSide - x);
        GameObject* fourth = row(3);
        x = special(fourth, KeyKind::Layout, "ABC", kSide, 150);
        // The bottom row takes the twelve-key width of the letter pages, so its keys stay in place
        // when the page changes.
        const float c = KeyWidth(12);
        x = chars(fourth, same({","}), x, c);
        const float space = kWidth - 2 * kSide - 150 - 2 * c - 120 - 170 - 5 * kGap;
        x = special(fourth, KeyKind::Space, " ", x, space);
        x = chars(fourth, same({"."}), x, c);
        x = special(fourth, KeyKind::Hide, "", x, 120);
        special(fourth, KeyKind::Enter, "", x, 170);
    } else {
        // A pad of big keys: three digit columns and one of actions; enter spans two rows.
        const float w = KeyWidth(4);
        // With keys 257 wide the columns start at 8, 277, 546 and 815, and the last one ends at
        // 1072, the right margin.
        const float col[4] = {kSide, kSide + w + kGap, kSide + 2 * (w + kGap),
                              kSide + 3 * (w + kGap)};
        GameObject* r1 = row(0);
        chars(r1, same({"1", "2", "3"}), col[0], w);
        special(r1, KeyKind::Backspace, "", col[3], w);
        GameObject* r2 = row(1);
        chars(r2, same({"4", "5", "6"}), col[0], w);
        special(r2, KeyKind::Hide, "", col[3], w);
        GameObject* r3 = row(2);
        chars(r3, same({"7", "8", "9"}), col[0], w);
        // Two rows and the gap between them, 256 high. The fourth row therefore puts nothing in
        // the last column.
        special(r3, KeyKind::Enter, "", col[3], w, 2 * kRowH + kGap);
        GameObject* r4 = row(3);
        if (phone) {
            chars(r4, same({"+", "0", "-"}), col[0], w);
        } else {
            chars(r4, same({"-"}), col[0], w);
            // Zero covers the second and third columns with the gap between them, 526 wide.
            chars(r4, same({"0"}), col[1], 2 * w + kGap);
        }
    }
    // ShowPage switches on the page that is wanted.
    root->SetActive(false);
    return page;
}

void OnScreenKeyboard::Open(InputField* field) {
    // A field without focus is refused, since CheckFocus would close the keyboard again at once.
    if (!field || !field->isFocused()) return;
    Build();
    target_ = field;
    const KeyboardLayout wanted = LayoutFor(*field);
    // Repeats the precedence of LayoutFor: an explicit PhonePad, or a Phone content type when the
    // keyboard type is Default.
    const bool phone =
        wanted == KeyboardLayout::Digits && (field->keyboardType == KeyboardType::PhonePad ||
                                             (field->keyboardType == KeyboardType::Default &&
                                              field->contentType == ContentType::Phone));
    // The page that the ABC key returns to. It is set even when the symbols page stays up, so that
    // key then leads to the new field's letters.
    if (wanted != KeyboardLayout::Digits) lettersLayout_ = wanted;
    // A keyboard already up for this field keeps its page (the symbols page stays).
    if (!open_ || layout_ == KeyboardLayout::Digits || wanted == KeyboardLayout::Digits ||
        (layout_ != KeyboardLayout::Symbols && layout_ != wanted))
        ShowPage(wanted, phone);
    // Shift is reset only on a real opening; a further call while the keyboard is up keeps it.
    if (!open_) {
        open_ = true;
        SetShift(false);
        if (GameObject* p = panel_.get()) p->SetActive(true);
    }
}

// Forgets the field and the held key but keeps the built pages. Closing a closed keyboard changes
// nothing more.
void OnScreenKeyboard::Close() {
    open_ = false;
    target_.reset();
    heldBackspace_.reset();
    if (GameObject* p = panel_.get()) p->SetActive(false);
}

void OnScreenKeyboard::ShowPage(KeyboardLayout layout, bool phone) {
    layout_ = layout;
    phone_ = phone;
    for (size_t i = 0; i < pages_.size(); ++i) {
        const bool isPhonePage = i == 4;
        // Layout alone does not settle it for Digits, since pages 3 and 4 both carry it; the phone
        // flag picks one of them.
        bool on = pages_[i].layout == layout &&
                  (layout != KeyboardLayout::Digits || isPhonePage == phone);
        if (GameObject* r = pages_[i].root.get()) r->SetActive(on);
    }
}

// Relabels the letter and the email page whether shown or not, so both agree with shifted_ when
// the page changes.
void OnScreenKeyboard::SetShift(bool on) {
    shifted_ = on;
    for (Page& page : pages_) {
        if (page.layout != KeyboardLayout::Letters && page.layout != KeyboardLayout::Email)
            continue;
        for (Key& k : page.keys) {
            if (k.kind == KeyKind::Char)
                if (Text* t = k.label.get()) t->SetText(on ? k.upper : k.lower);
            if (k.kind == KeyKind::Shift)
                if (Button* b = k.button.get())
                    if (auto* img = dynamic_cast<Image*>(b->targetGraphic.get()))
                        img->SetColor(on ? kCharKey : kSpecialKey);
        }
    }
}

void OnScreenKeyboard::PressAt(size_t page, size_t key) {
    // The indices come from a callback bound while building, so they are checked against the pages
    // as they are now.
    if (page < pages_.size() && key < pages_[page].keys.size()) Press(pages_[page].keys[key]);
}

void OnScreenKeyboard::Press(const Key& key) {
    InputField* f = target_.get();
    // A click that arrives after closing, or once the field is gone, is dropped.
    if (!open_ || !f) return;
    switch (key.kind) {
        case KeyKind::Char:
            // The capital comes from the key's own pair and not from a case conversion, so i gives
            // İ and ı gives I.
            f->TypeText(shifted_ ? key.upper : key.lower);
            // Changing the page does not clear shift, so a digit from the symbols page uses it up
            // as well.
            if (shifted_) SetShift(false);  // one capital, then small letters again
            break;
        case KeyKind::Space:
            f->TypeText(" ");
            break;
        case KeyKind::Backspace:
            if (repeated_) {
                repeated_ = false;  // the held press already deleted
                break;
            }
            f->DeleteBackward();
            break;
        case KeyKind::Shift:
            SetShift(!shifted_);
            break;
        case KeyKind::Layout:
            // Toggles between the symbols and the letters last in use. Neither is the phone pad,
            // hence false.
            ShowPage(layout_ == KeyboardLayout::Symbols ? lettersLayout_ : KeyboardLayout::Symbols,
                     false);
            break;
        case KeyKind::Hide:
            Close();
            break;
        // The selection is cleared only while it is still this field, so one that has moved to
        // another object is left alone.
        case KeyKind::Enter:
            // Enter ends the editing, as the physical enter key does; the focus leaves.
            if (auto* es = EventSystem::current();
                es && es->currentSelectedGameObject() == &f->gameObject())
                es->SetSelectedGameObject(nullptr);
            f->DeactivateInputField();
            Close();
            break;
    }
}

void OnScreenKeyboard::Update() {
    if (!open_) {
        // Forgotten while closed, so a press after reopening starts its delay from the beginning.
        heldBackspace_.reset();
        return;
    }
    // A held backspace repeats.
    Button* held = nullptr;
    for (Page& page : pages_) {
        GameObject* r = page.root.get();
        // Several pages have a backspace key; only the one on the visible page counts.
        if (!r || !r->activeSelf()) continue;
        for (Key& k : page.keys)
            if (k.kind == KeyKind::Backspace)
                if (Button* b = k.button.get(); b && b->isPressed()) held = b;
    }
    const double now = engine().time().unscaledTime();
    if (!held) {
        heldBackspace_.reset();
        return;
    }
    // The first frame of a hold only notes the time. A short press therefore deletes once, through
    // its click, and clearing repeated_ drops any mark left by an earlier hold.
    if (heldBackspace_.get() != held) {
        heldBackspace_ = held;
        holdStart_ = lastRepeat_ = now;
        repeated_ = false;
        return;
    }
    // The first repeat waits for the delay, later ones for the interval.
    if (now - holdStart_ >= kRepeatDelay && now - lastRepeat_ >= kRepeatInterval) {
        // Set to now and not moved on by one interval, so a slow frame deletes one character
        // instead of a burst.
        lastRepeat_ = now;
        // Tells Press to swallow the click that ends this hold.
        repeated_ = true;
        if (InputField* f = target_.get()) f->DeleteBackward();
    }
}

}  // namespace ab::ui
