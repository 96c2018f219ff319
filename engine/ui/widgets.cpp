/*
 * Builds ready-to-use widget trees in code: each function creates the objects, adds their
 * components, wires the references between them and returns the component a caller is likely to go
 * on with. MakeObject is the common base and gives a child that fills its parent; widgets with a
 * size of their own add the child directly and set a size delta instead. The parent owns the
 * result through the object tree, so callers get plain pointers. Positioning is left to the caller
 * or to a layout group, except in MakeLabelAt.
 */
#include "engine/ui/widgets.hpp"

#include "engine/core/game_object.hpp"

namespace ab::ui {

using engine::GameObject;

// The background is no raycast target, so a press on empty canvas doesn't land on it.
GameObject* MakeCanvas(engine::Engine& e, const std::string& name, Color background) {
    GameObject* go = e.CreateObject(name);
    go->AddComponent<RectTransform>();
    go->AddComponent<Canvas>();
    auto* bg = go->AddComponent<Image>();
    bg->SetColor(background);
    bg->raycastTarget = false;
    return go;
}

GameObject* MakeObject(GameObject* parent, const std::string& name) {
    GameObject* go = parent->AddChild(name);
    go->AddComponent<RectTransform>()->Stretch();
    return go;
}

Image* MakePanel(GameObject* parent, const std::string& name, Color color, float radius,
                 float shadow) {
    GameObject* go = MakeObject(parent, name);
    auto* img = go->AddComponent<Image>();
    img->SetColor(color);
    img->cornerRadius = radius;
    img->shadowBlur = shadow;
    return img;
}

// The picture keeps its proportions inside size, so it may not fill the box. It ignores the
// pointer, which lets an icon sit on a button without taking its clicks.
Image* MakeImage(GameObject* parent, const std::string& name, Picture picture, Vec2 size) {
    GameObject* go = parent->AddChild(name);
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    auto* img = go->AddComponent<Image>();
    img->SetPicture(std::move(picture));
    img->preserveAspect = true;
    img->raycastTarget = false;
    return img;
}

Text* MakeText(GameObject* parent, const std::string& name, const std::string& text, float fontSize,
               Color color, TextAnchor alignment) {
    GameObject* go = MakeObject(parent, name);
    auto* t = go->AddComponent<Text>();
    t->SetText(text);
    t->SetFontSize(fontSize);
    t->SetColor(color);
    t->alignment = alignment;
    return t;
}

// Takes y downwards from the parent's top edge, while anchored positions count upwards, hence the
// minus: x 40, y 100 is placed at (40, -100) from the top left corner.
void PlaceTopLeft(GameObject* go, float x, float y, Vec2 size) {
    RectOf(go)->Place({0, 1}, {0, 1}, {x, -y}, size);
}

Text* MakeLabelAt(GameObject* parent, const std::string& name, const std::string& text,
                  float fontSize, float x, float y, Vec2 box, Color color, TextAnchor alignment,
                  bool bold) {
    Text* t = MakeText(parent, name, text, fontSize, color, alignment);
    if (bold) t->fontStyle = FontStyle::Bold;
    // Replaces the stretch that MakeText gave the object with a fixed box.
    PlaceTopLeft(&t->gameObject(), x, y, box);
    return t;
}

Button* MakeButton(GameObject* parent, const std::string& name, const std::string& label,
                   ButtonStyle style, Vec2 size) {
    GameObject* go = parent->AddChild(name);
    auto* rt = go->AddComponent<RectTransform>();
    // Height has a floor of 120 units: a size of 300 x 80 gives a button of 300 x 120. The width
    // is taken as it is.
    rt->SetSizeDelta({size.x, std::max(size.y, 120.0f)});
    auto* bg = go->AddComponent<Image>();
    bg->cornerRadius = 28;
    Color textColor = Color::White();
    switch (style) {
        case ButtonStyle::Primary:
            bg->SetColor(palette::kBrand);
            bg->shadowBlur = 18;
            bg->shadowColor = palette::kBrand.WithAlpha(0.3f);
            break;
        case ButtonStyle::Secondary:
            bg->SetColor(palette::kCard);
            bg->borderWidth = 4;
            bg->borderColor = palette::kBrand;
            textColor = palette::kBrand;
            break;
        case ButtonStyle::Flat:
            bg->SetColor(Color::Clear());
            textColor = palette::kBrand;
            break;
    }
    auto* b = go->AddComponent<Button>();
    b->targetGraphic = bg;
    // Being a child Text, this is also what Button::Label() finds.
    auto* t = MakeText(go, "Text", label, 44, textColor, TextAnchor::MiddleCenter);
    t->fontStyle = FontStyle::Bold;
    return b;
}

// Children are added in drawing order: placeholder, clipped text, then the limit counter on top.
// The InputField comes last, when everything it refers to exists.
InputField* MakeInputField(GameObject* parent, const std::string& name,
                           const std::string& placeholder, ContentType type, Vec2 size) {
    GameObject* go = parent->AddChild(name);
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetSizeDelta({size.x, std::max(size.y, 120.0f)});
    auto* bg = go->AddComponent<Image>();
    bg->SetColor(palette::kCard);
    bg->cornerRadius = 24;
    bg->borderWidth = 3;
    bg->borderColor = palette::kLine;
    auto* ph = MakeText(go, "Placeholder", placeholder, 42, palette::kTextMuted);
    ph->fontStyle = FontStyle::Italic;
    // Rich text is off here and on the two texts below, so markup characters show up as typed
    // instead of being interpreted.
    ph->richText = false;
    RectOf(&ph->gameObject())->Stretch(36, 0, 36, 0);
    // The text lies in a clipping area and scrolls sideways in it, so a long text never runs
    // past the field and the caret stays in view.
    GameObject* area = go->AddChild("TextArea");
    // Same insets as the placeholder, so typed text starts where the hint did.
    RectOf(area)->Stretch(36, 0, 36, 0);
    area->AddComponent<Mask>();
    auto* t = MakeText(area, "Text", "", 42, palette::kText);
    t->richText = false;
    // Keeps the text on one running line past its box; the mask cuts it off and the field scrolls
    // it.
    t->horizontalOverflow = HorizontalOverflow::Overflow;
    RectOf(&t->gameObject())->Stretch(0, 0, 0, 0);
    auto* counter = MakeText(go, "LimitCounter", "", 30, palette::kDanger, TextAnchor::MiddleRight);
    counter->richText = false;
    // Anchored to the middle of the right edge, 30 units in, with a box of 120 x 60.
    RectOf(&counter->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {-30, 0}, {120, 60});
    // Starts hidden, since an empty field has no limit to report.
    counter->gameObject().SetActive(false);
    auto* f = go->AddComponent<InputField>();
    f->textComponent = t;
    f->placeholder = ph;
    f->textArea = RectOf(area);
    f->limitCounter = counter;
    f->targetGraphic = bg;
    f->contentType = type;
    // Standard and Password fall to the default branch and keep the keyboard type the field starts
    // with.
    switch (type) {
        case ContentType::EmailAddress:
            f->keyboardType = KeyboardType::EmailAddress;
            break;
        case ContentType::IntegerNumber:
            f->keyboardType = KeyboardType::NumberPad;
            break;
        case ContentType::Phone:
            f->keyboardType = KeyboardType::PhonePad;
            break;
        default:
            break;
    }
    return f;
}

// The clear image on the root is what the pointer hits; track, fill and handle are all taken out
// of raycasting so that they don't get in its way.
Slider* MakeSlider(GameObject* parent, const std::string& name, float min, float max, float value,
                   Vec2 size) {
    GameObject* go = parent->AddChild(name);
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    // The whole slider area takes the pointer.
    auto* hit = go->AddComponent<Image>();
    hit->SetColor(Color::Clear());
    auto* track = MakePanel(go, "Background", palette::kLine, 12);
    // Equal insets above and below leave a bar 24 units high: for a height of 80 each inset is 28.
    // The radius of 12 then rounds its ends fully.
    RectOf(&track->gameObject())->Stretch(0, size.y / 2 - 12, 0, size.y / 2 - 12);
    track->raycastTarget = false;
    GameObject* fillArea = MakeObject(go, "Fill Area");
    RectOf(fillArea)->Stretch(0, size.y / 2 - 12, 0, size.y / 2 - 12);
    auto* fill = MakePanel(fillArea, "Fill", palette::kBrand, 12);
    fill->raycastTarget = false;
    GameObject* handleArea = MakeObject(go, "Handle Slide Area");
    auto* handle = handleArea->AddChild("Handle");
    auto* hrt = handle->AddComponent<RectTransform>();
    // As wide as the slider is high, with a corner radius of half that below: height 80 gives
    // width 80 and radius 40.
    hrt->SetSizeDelta({size.y, 0});
    auto* himg = handle->AddComponent<Image>();
    himg->SetColor(palette::kCard);
    himg->cornerRadius = size.y / 2;
    himg->borderWidth = 5;
    himg->borderColor = palette::kBrand;
    himg->shadowBlur = 10;
    himg->raycastTarget = false;
    auto* s = go->AddComponent<Slider>();
    s->fillRect = RectOf(&fill->gameObject());
    s->handleRect = hrt;
    s->targetGraphic = himg;
    // The range goes in before the value, so the value is set against the final limits and not the
    // default 0 to 1.
    s->SetMinValue(min);
    s->SetMaxValue(max);
    s->SetValueWithoutNotify(value);
    return s;
}

// Nests root, masked viewport and content. Rows belong under the content object, reachable through
// the returned ScrollRect's content, where the layout group stacks them.
ScrollRect* MakeScrollView(GameObject* parent, const std::string& name, float spacing,
                           Padding padding) {
    GameObject* go = MakeObject(parent, name);
    auto* hit = go->AddComponent<Image>();
    hit->SetColor(Color::Clear());
    GameObject* viewport = MakeObject(go, "Viewport");
    auto* vimg = viewport->AddComponent<Image>();
    vimg->SetColor(Color::Clear());
    viewport->AddComponent<Mask>();
    GameObject* content = viewport->AddChild("Content");
    auto* crt = content->AddComponent<RectTransform>();
    // Spans the viewport's width and hangs from its top edge. With the pivot at the top, added
    // height extends downwards and the first row stays put.
    crt->SetAnchors({0, 1}, {1, 1});
    crt->SetPivot({0.5f, 1});
    crt->SetSizeDelta({0, 0});
    crt->SetAnchoredPosition({0, 0});
    auto* vlg = content->AddComponent<VerticalLayoutGroup>();
    vlg->spacing = spacing;
    vlg->padding = padding;
    vlg->childAlignment = TextAnchor::UpperCenter;
    // Only the height follows the rows; the width comes from the anchors above.
    auto* fit = content->AddComponent<ContentSizeFitter>();
    fit->verticalFit = FitMode::PreferredSize;
    auto* s = go->AddComponent<ScrollRect>();
    s->content = crt;
    s->viewport = RectOf(viewport);
    return s;
}

// The line's object fills its parent. No points are set here, only colour and width.
Polyline* MakePolyline(GameObject* parent, const std::string& name, Color color, float width) {
    GameObject* go = MakeObject(parent, name);
    auto* p = go->AddComponent<Polyline>();
    p->SetColor(color);
    p->SetWidth(width);
    return p;
}

}  // namespace ab::ui
