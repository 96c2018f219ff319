#include "scenes/dialog_overlay.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/ui/layout.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/widgets.hpp"

namespace ab {
namespace {

using engine::GameObject;
namespace palette = ui::palette;

constexpr float kCardWidth = 880;
constexpr float kLargeCardWidth = 960;
constexpr float kLargeCardHeight = 1480;
constexpr float kCornerRadius = 40;
constexpr float kShadow = 36;
constexpr const char* kCloseLabel = "Tamam";

// The highest message area of a normal box: with the padding, spacing and button (314 more)
// the card stays on the screen also at the lowest stacking offset.
constexpr float kMaxMessageHeight = 1260;

constexpr float kReferenceWidth = 1080;
constexpr float kScreenMargin = 16;

// Boxes opened while others are open sit a little lower and to the right, so the parent can
// see that more than one is waiting; never so far that the card leaves the screen.
ui::Vec2 CascadeOffset(const GameObject& panel, float cardWidth) {
    const int before = panel.childCount() % 5;
    const float room = std::max(0.0f, (kReferenceWidth - cardWidth) / 2 - kScreenMargin);
    return {std::min(before * 28.0f, room), before * -36.0f};
}

// Gives the message area of a normal box the height of its text, up to kMaxMessageHeight; a
// longer text scrolls inside it, so the close button is always on the screen. It measures
// before the frame's layout, so a new box is drawn at its size from its first frame.
class MessageFit : public engine::Component {
  public:
    engine::Ref<ui::Text> text;
    engine::Ref<ui::RectTransform> content;
    engine::Ref<ui::LayoutElement> area;

  protected:
    void Awake() override {
        hook_ = engine().AddPhaseHook(engine::Phase::AfterUpdate, [this] { Fit(); });
    }

  private:
    void Fit() {
        ui::Text* t = text.get();
        ui::RectTransform* c = content.get();
        ui::LayoutElement* a = area.get();
        if (!t || !c || !a || !gameObject().activeInHierarchy()) return;
        if (fitted_ && *fitted_ == t->text()) return;
        ui::LayoutRebuilder::Rebuild(gameObject());  // gives the text its width
        const float wanted = ui::LayoutRebuilder::PreferredHeight(c->gameObject());
        a->preferredHeight = std::min(wanted, kMaxMessageHeight);
        fitted_ = t->text();
        ui::RectTransform::BumpVersion();
    }

    std::optional<std::string> fitted_;
    engine::Subscription hook_;
};

ui::Image* MakeCard(GameObject& parent, const char* name) {
    GameObject* go = parent.AddChild(name);
    go->AddComponent<ui::RectTransform>();
    auto* card = go->AddComponent<ui::Image>();
    card->SetColor(palette::kCard);
    card->cornerRadius = kCornerRadius;
    card->shadowBlur = kShadow;
    card->shadowOffset = 12;
    return card;
}

ui::Text* MakeMessage(GameObject* parent, float fontSize) {
    auto* text =
        ui::MakeText(parent, "Text", "", fontSize, palette::kText, ui::TextAnchor::MiddleCenter);
    // The message is shown exactly as given: a "<" in a service text is not markup.
    text->richText = false;
    text->horizontalOverflow = ui::HorizontalOverflow::Wrap;
    text->lineSpacing = 1.15f;
    return text;
}

// The message inside a scroll view's content, which grows to the text's full height so that
// a long text can be scrolled to its end.
ui::Text* MakeScrolledMessage(ui::ScrollRect* scroll, float fontSize) {
    GameObject& content = scroll->content.get()->gameObject();
    content.GetComponent<ui::VerticalLayoutGroup>()->childControlHeight = true;
    return MakeMessage(&content, fontSize);
}

}  // namespace

ErrorDialogManager* BuildDialogOverlay(engine::Engine& e) {
    GameObject* root = ui::MakeCanvas(e, "Dialogs", ui::Color::Clear());
    root->GetComponent<ui::Canvas>()->sortOrder = 100;
    auto* manager = root->AddComponent<ErrorDialogManager>();

    auto* dim = ui::MakePanel(root, "ErrorPanel", ui::Color{0.08f, 0.1f, 0.16f, 0.45f});
    dim->raycastTarget = true;  // the screen below takes no touches while a box is open
    dim->gameObject().SetActive(false);

    manager->SetView({.errorDialogTemplate = BuildNormalDialog,
                      .largeErrorDialogTemplate = BuildLargeDialog,
                      .errorPanel = &dim->gameObject()});
    return manager;
}

GameObject* BuildNormalDialog(GameObject& parent) {
    const ui::Vec2 offset = CascadeOffset(parent, kCardWidth);
    ui::Image* card = MakeCard(parent, "ErrorDialog");
    GameObject* go = &card->gameObject();
    auto* rt = ui::RectOf(go);
    rt->Place({0.5f, 0.5f}, {0.5f, 0.5f}, offset, {kCardWidth, 420});

    auto* group = go->AddComponent<ui::VerticalLayoutGroup>();
    group->padding = {64, 64, 72, 56};
    group->spacing = 56;
    group->childAlignment = ui::TextAnchor::UpperCenter;
    group->childControlWidth = true;
    group->childControlHeight = true;
    group->childForceExpandWidth = true;
    group->childForceExpandHeight = false;
    auto* fitter = go->AddComponent<ui::ContentSizeFitter>();
    fitter->verticalFit = ui::FitMode::PreferredSize;

    ui::ScrollRect* scroll = ui::MakeScrollView(go, "Scroll", 0, {0, 0, 0, 0});
    scroll->movementType = ui::MovementType::Clamped;  // a short text does not move
    auto* areaSize = scroll->gameObject().AddComponent<ui::LayoutElement>();
    areaSize->preferredHeight = 0;  // set to the text's height before the first layout
    ui::Text* text = MakeScrolledMessage(scroll, 44);

    ui::Button* close = ui::MakeButton(go, "CloseButton", kCloseLabel);
    auto* closeSize = close->gameObject().AddComponent<ui::LayoutElement>();
    closeSize->preferredHeight = 130;

    auto* fit = go->AddComponent<MessageFit>();
    fit->text = text;
    fit->content = scroll->content;
    fit->area = areaSize;

    auto* behavior = go->AddComponent<ErrorDialogBehavior>();
    behavior->SetView({.errorText = text, .closeButton = close});
    return go;
}

GameObject* BuildLargeDialog(GameObject& parent) {
    const ui::Vec2 offset = CascadeOffset(parent, kLargeCardWidth);
    ui::Image* card = MakeCard(parent, "LargeErrorDialog");
    GameObject* go = &card->gameObject();
    ui::RectOf(go)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, offset, {kLargeCardWidth, kLargeCardHeight});

    ui::ScrollRect* scroll = ui::MakeScrollView(go, "Scroll", 0, {16, 16, 16, 16});
    ui::RectOf(&scroll->gameObject())->Stretch(48, 56 + 130 + 48, 48, 64);
    ui::Text* text = MakeScrolledMessage(scroll, 40);
    text->alignment = ui::TextAnchor::UpperCenter;

    ui::Button* close = ui::MakeButton(go, "CloseButton", kCloseLabel, ui::ButtonStyle::Primary,
                                       {kLargeCardWidth - 96, 130});
    ui::RectOf(&close->gameObject())
        ->Place({0.5f, 0}, {0.5f, 0}, {0, 56}, {kLargeCardWidth - 96, 130});

    auto* behavior = go->AddComponent<ErrorDialogBehavior>();
    behavior->SetView({.errorText = text, .closeButton = close});
    return go;
}

}  // namespace ab
