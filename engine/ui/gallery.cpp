/*
 * Builds a demo page of the UI kit: a fixed header above a scrolling list of cards, with related
 * widgets grouped on a card. Card makes the framed box and its heading, the scene builder fills
 * the space below, and At pins widgets to a point of their parent. The tap counter and the hours
 * label keep changing after the build, through handlers that hold Refs and shared state instead of
 * this function's locals. Registration only hands the builder to the engine, which makes the tree
 * when it runs it.
 */
#include "engine/ui/gallery.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/widgets.hpp"

namespace ab::ui {

using engine::GameObject;

namespace {

// A white rounded card of fixed height inside the list, with a heading.
GameObject* Card(GameObject* list, const std::string& name, const std::string& title,
                 float height) {
    GameObject* card = list->AddChild(name);
    card->AddComponent<RectTransform>()->SetSizeDelta({0, height});
    auto* bg = card->AddComponent<Image>();
    bg->SetColor(palette::kCard);
    bg->cornerRadius = 36;
    bg->shadowBlur = 24;
    bg->raycastTarget = false;
    auto* h = MakeText(card, "Title", title, 40, palette::kTextMuted, TextAnchor::UpperLeft);
    h->fontStyle = FontStyle::Bold;
    // The two vertical insets leave 60 units for the heading at any card height: a card of 430
    // gets 340 and 30. Content placed on a card has to stay clear of its top 90 units.
    RectOf(&h->gameObject())->Stretch(40, height - 90, 40, 30);
    return card;
}

void At(GameObject* go, Vec2 anchor, Vec2 pos) {
    // Both anchors get the same point, so pos is an offset from that point of the parent. With the
    // anchor at the top edge, y is negative to move down into the card.
    auto* rt = RectOf(go);
    rt->SetAnchors(anchor, anchor);
    rt->SetAnchoredPosition(pos);
}

}  // namespace

void BuildGalleryScene(engine::Engine& e) {
    GameObject* root = MakeCanvas(e, "Gallery");

    // Header bar with the brand colour.
    auto* header = MakePanel(root, "Header", palette::kBrand);
    RectOf(&header->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, 0}, {1080, 200});
    auto* title = MakeText(&header->gameObject(), "Title", "Bileşen Galerisi", 60, Color::White(),
                           TextAnchor::MiddleCenter);
    title->fontStyle = FontStyle::Bold;

    auto* scroll = MakeScrollView(root, "Scroll", 36, {48, 48, 48, 48});
    // The top inset equals the header's height of 200, so the list starts where the header ends;
    // change the two together.
    RectOf(&scroll->gameObject())->Stretch(0, 0, 0, 200);
    GameObject* list = &scroll->content.get()->gameObject();

    // Texts with markup, including hostile text shown literally.
    GameObject* texts = Card(list, "Texts", "Metin ve renk etiketleri", 430);
    auto* rich = MakeText(texts, "Rich",
                          "<color=green>●</color> Çevrimiçi   <color=red>●</color> Çevrimdışı\n"
                          "<b>Kalın</b>, <i>eğik</i> ve <size=56>büyük</size> yazı",
                          44);
    RectOf(&rich->gameObject())->Stretch(40, 150, 40, 100);
    auto* hostile = MakeText(texts, "Literal", "Düz metin: <script> & <color=nope>x</color>", 38,
                             palette::kTextMuted);
    RectOf(&hostile->gameObject())->Stretch(40, 40, 40, 300);

    // Buttons: primary, secondary, disabled.
    GameObject* buttons = Card(list, "Buttons", "Düğmeler", 520);
    auto* primary = MakeButton(buttons, "Primary", "Giriş", ButtonStyle::Primary, {420, 130});
    // The buttons of a row sit at -230 and 230, 460 apart; less their width of 420, that leaves a
    // gap of 40.
    At(&primary->gameObject(), {0.5f, 1}, {-230, -200});
    auto* secondary =
        MakeButton(buttons, "Secondary", "Vazgeç", ButtonStyle::Secondary, {420, 130});
    At(&secondary->gameObject(), {0.5f, 1}, {230, -200});
    auto* disabled = MakeButton(buttons, "Disabled", "Kapalı", ButtonStyle::Primary, {420, 130});
    At(&disabled->gameObject(), {0.5f, 1}, {-230, -380});
    disabled->SetInteractable(false);
    auto* counter =
        MakeText(buttons, "Counter", "Dokunma: 0", 40, palette::kText, TextAnchor::MiddleCenter);
    RectOf(&counter->gameObject())->Place({0.5f, 1}, {0.5f, 0.5f}, {230, -380}, {420, 130});
    // The handler runs long after this function has returned, so it captures a Ref to the label
    // and a shared count by value. Copies of the handler share the one count, and the first tap
    // writes "Dokunma: 1".
    engine::Ref<Text> counterRef = counter;
    auto taps = std::make_shared<int>(0);
    primary->onClick.Bind([counterRef, taps] {
        ++*taps;
        counterRef.Do([&](Text& t) { t.SetText("Dokunma: " + std::to_string(*taps)); });
    });

    // Input fields.
    GameObject* fields = Card(list, "Fields", "Metin alanları", 640);
    auto* mail =
        MakeInputField(fields, "Mail", "E-posta adresi", ContentType::EmailAddress, {880, 130});
    At(&mail->gameObject(), {0.5f, 1}, {0, -200});
    auto* pass = MakeInputField(fields, "Password", "Şifre", ContentType::Password, {880, 130});
    At(&pass->gameObject(), {0.5f, 1}, {0, -360});
    pass->SetTextWithoutNotify("gizli123");
    auto* phone = MakeInputField(fields, "Phone", "Telefon", ContentType::Phone, {880, 130});
    At(&phone->gameObject(), {0.5f, 1}, {0, -520});
    // The preset number is exactly 14 characters long, spaces and plus sign included, so the field
    // starts full. A longer preset needs a higher limit.
    phone->characterLimit = 14;
    phone->SetTextWithoutNotify("+90 555 123 45");

    // Slider and icons.
    GameObject* sliders = Card(list, "Sliders", "Kaydırıcı ve simgeler", 460);
    auto* slider = MakeSlider(sliders, "Hours", 0, 12, 5, {700, 80});
    At(&slider->gameObject(), {0.5f, 1}, {-60, -190});
    slider->SetWholeNumbers(true);
    // This text repeats the slider's starting value of 5 by hand, because the handler that writes
    // the label is bound only afterwards. A new starting value must be changed in both places.
    auto* value = MakeText(sliders, "Value", "5 saat", 40, palette::kText, TextAnchor::MiddleRight);
    RectOf(&value->gameObject())->Place({1, 1}, {1, 0.5f}, {-40, -190}, {160, 80});
    engine::Ref<Text> valueRef = value;
    // The cast drops the fraction, so 6.9 would read as 6. Whole-number steps, set above, keep the
    // label equal to the slider's value.
    slider->onValueChanged.Bind([valueRef](float v) {
        valueRef.Do([&](Text& t) { t.SetText(std::to_string(static_cast<int>(v)) + " saat"); });
    });
    const char* icons[] = {"icons/home", "icons/kids", "icons/bell", "icons/settings",
                           "icons/play", "icons/qr",   "icons/star"};
    // The bound is the length of the icons array and must follow it. Positions run from 110 to 860
    // in steps of 125, which leaves 29 units between pictures 96 wide.
    for (int i = 0; i < 7; ++i) {
        auto* img = MakeImage(sliders, std::string("Icon") + std::to_string(i),
                              Picture::Asset(icons[i]), {96, 96});
        At(&img->gameObject(), {0, 1}, {110.0f + i * 125.0f, -330});
    }

    // Avatars in a horizontal layout group; categories tinted.
    GameObject* people = Card(list, "Avatars", "Avatarlar ve kategoriler", 420);
    GameObject* row = people->AddChild("Row");
    auto* rowRt = row->AddComponent<RectTransform>();
    rowRt->Stretch(40, 200, 40, 100);
    auto* hlg = row->AddComponent<HorizontalLayoutGroup>();
    hlg->spacing = 20;
    // Height control and expansion are off so that the avatars keep their own 110 units in a row
    // 120 high. Six of them with five gaps of 20 take 760 units of width.
    hlg->childControlHeight = false;
    hlg->childForceExpandHeight = false;
    hlg->childAlignment = TextAnchor::MiddleCenter;
    for (int i = 0; i < 6; ++i)
        MakeImage(row, "Avatar" + std::to_string(i),
                  Picture::Asset("avatars/avatar_" + std::to_string(i)), {110, 110});
    const char* cats[] = {"categories/attention", "categories/memory", "categories/speed",
                          "categories/problem_solving", "categories/strategic_planning"};
    for (int i = 0; i < 5; ++i) {
        auto* img = MakeImage(people, std::string("Category") + std::to_string(i),
                              Picture::Asset(cats[i]), {100, 100});
        // These hang from the bottom corner, so y is positive here, unlike the icons, which are
        // measured from the top. The five run from x 130 to 810.
        At(&img->gameObject(), {0, 0}, {130.0f + i * 170.0f, 100});
    }

    // A history graph polyline and a gauge arrow turned by a quaternion.
    GameObject* graph = Card(list, "Graph", "Çizgi grafik", 460);
    GameObject* plot = MakeObject(graph, "Plot");
    RectOf(plot)->Stretch(60, 60, 360, 120);
    auto* axis = MakePanel(plot, "Axis", palette::kLine);
    RectOf(&axis->gameObject())->Place({0, 0}, {0, 0}, {0, 0}, {600, 4});
    auto* line = MakePolyline(plot, "Line", palette::kBrand, 10);
    std::vector<float> values{20, 45, 38, 70, 62, 88, 75};
    // The count comes first because SetPosition fills points by index.
    line->SetPositionCount(static_cast<int>(values.size()));
    // Seven points 100 apart span 0 to 600, the length of the axis. The factor 2.8 maps a value of
    // 100 to the plot's full height of 280 (460 less insets of 60 and 120), so 88 lands at 246.4.
    for (std::size_t i = 0; i < values.size(); ++i)
        line->SetPosition(static_cast<int>(i), {100.0f * i, values[i] * 2.8f, 0});
    // A corner radius of 120, half of the 240 side, turns the square panel into a disc.
    auto* gauge = MakePanel(graph, "Gauge", palette::kBackground, 120);
    RectOf(&gauge->gameObject())->Place({1, 0}, {0.5f, 0.5f}, {-180, 170}, {240, 240});
    auto* arrow = MakePanel(&gauge->gameObject(), "Arrow", palette::kDanger, 6);
    auto* art = RectOf(&arrow->gameObject());
    // The pivot is the middle of the arrow's base and sits on the disc's centre, so the rotation
    // swings the tip around it. At a length of 100 the tip stays 20 units inside the rim at any
    // angle.
    art->Place({0.5f, 0.5f}, {0.5f, 0}, {0, 0}, {12, 100});
    art->SetLocalRotation(Quat::RotationZ(-40));

    // A raw picture with a texture rectangle (as camera frames use).
    GameObject* raw = Card(list, "Raw", "Ham resim ve kaydırma", 360);
    std::vector<std::uint8_t> px(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Rows follow each other without padding, four bytes a pixel: x 8, y 1 starts at byte
            // (64 + 8) * 4 = 288.
            auto* p = &px[static_cast<std::size_t>(y * 64 + x) * 4];
            // Integer division groups pixels into squares of 8, and an even sum picks the first
            // colour: x 0, y 0 gives 0, while x 8, y 0 gives 1 and the lighter one.
            bool check = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = static_cast<std::uint8_t>(check ? 61 : 240);
            p[1] = static_cast<std::uint8_t>(check ? 123 : 244);
            p[2] = static_cast<std::uint8_t>(check ? 224 : 250);
            p[3] = 255;
        }
    GameObject* rawGo = raw->AddChild("Picture");
    RectOf(rawGo)->Place({0, 0}, {0, 0}, {40, 40}, {200, 200});
    auto* ri = rawGo->AddComponent<RawImage>();
    ri->SetTexture(Picture::FromRgba(64, 64, px));
    // Half of each axis selects 32x32 of the 64x64 pixels. Shown at 200x200, that makes four by
    // four squares, each 50 units wide.
    ri->SetUvRect({0, 0, 0.5f, 0.5f});
    auto* note =
        MakeText(raw, "Note", "Listeyi aşağı çekin: üstünden öteye esner ve geri yaylanır.", 36,
                 palette::kTextMuted, TextAnchor::MiddleLeft);
    // The picture ends at 240 (40 plus 200), so the left inset of 280 keeps the note 40 units
    // clear of it.
    RectOf(&note->gameObject())->Stretch(280, 40, 40, 100);
}

void RegisterGalleryScene(engine::Engine& e) {
    e.RegisterScene(kGallerySceneName, BuildGalleryScene);
}

}  // namespace ab::ui
