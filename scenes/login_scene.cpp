/*
 * Builds the login scene as a tree of UI objects in code and connects its buttons to the
 * controllers that do the work. BuildLoginScene first creates the objects that outlive a scene
 * load, then a canvas with the provider choice, an e-mail form, a phone form and a loading cover,
 * and last the dialog overlay. The builder functions return plain pointers to objects the tree
 * owns; handlers that call a controller hold an engine::Ref or look up a static instance, and test
 * it when they run. LoginManager goes on the canvas before the panels, because the provider
 * buttons refer to it, and gets its view and hooks once the panels exist. BuildLogin then adds the
 * provider buttons to the finished shell, and RegisterLoginScene makes that the builder for the
 * scene's name.
 */
#include "scenes/login_scene.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/dont_destroy.hpp"
#include "core/game_instance_information.hpp"
#include "core/login_manager.hpp"
#include "core/session_status_manager.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "notifications/parent_notification_manager.hpp"
#include "platform/atomic_file.hpp"
#include "scenes/dialog_overlay.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/update_prompt_script.hpp"
#include "signin/email_login_manager.hpp"
#include "signin/phone_login_manager.hpp"
#include "ui/adaptive_framerate_manager.hpp"
#include "ui/keyboard_adjuster.hpp"

namespace ab {
namespace {

using engine::GameObject;
namespace palette = ui::palette;
using ui::Vec2;

// The form backgrounds are not painted on the panels here: LoginManager receives them in its view,
// together with the canvas image.
constexpr ui::Color kEmailBackground = ui::Color::Rgb(0xEAF1FC);
constexpr ui::Color kPhoneBackground = ui::Color::Rgb(0xE9F6EE);
// Colours the phone form's badge, selected tab, submit buttons and dialog accent. The e-mail form
// passes palette::kBrand in the same place.
constexpr ui::Color kPhoneAccent = ui::Color::Rgb(0x2E9E63);
// On the 1080-unit reference width that dialog_overlay.cpp works with, 880 leaves 100 free on each
// side. The form cards add 80, which leaves 60.
constexpr float kFormWidth = 880;

// One of our outlined icons drawn in white, for use on brand-coloured surfaces (tinting only
// darkens, so the blue stroke is swapped in the SVG text).
ui::Picture WhiteIcon(const std::string& name) {
    // The SVG is read from disk on each call. When it cannot be read, the icon falls back to the
    // ordinary asset, so it appears in its own colour instead of white.
    auto text = platform::ReadWholeFile(ui::AssetDirectory() + "/" + name + ".svg");
    if (!text) return ui::Picture::Asset(name);
    // The search starts again from the beginning after each replacement. It ends because the new
    // colour does not contain the old one. Both are seven characters, and the match is
    // case-sensitive, so an icon that writes the colour in lower case keeps it.
    for (size_t at; (at = text->find("#3D7BE0")) != std::string::npos;)
        text->replace(at, 7, "#FFFFFF");
    return ui::Picture::FromSvg(*text);
}

// Three dots that brighten one after another while the busy indicator is shown.
class BusyDots : public engine::Component {
  public:
    // The index of a dot sets its delay, so the order here is the order in which the dots light
    // up. BuildLoading fills it from left to right.
    std::vector<engine::Ref<ui::Image>> dots;

  protected:
    void Update() override {
        // Unscaled time keeps the dots moving at the same pace whatever the engine's time scale
        // is.
        const double t = engine().time().unscaledTime();
        for (size_t i = 0; i < dots.size(); ++i) {
            // One cycle lasts 1/1.6 = 0.625 s, and each dot runs 0.22 of a cycle behind the one
            // before it. Just after time zero the later dots have a negative phase, because fmod
            // keeps the sign; the max below then holds the result at zero or above.
            const double phase = std::fmod(t * 1.6 - static_cast<double>(i) * 0.22, 1.0);
            // Brightness peaks at phase 0.3 and falls evenly to the floor of 0.25 at a distance of
            // 0.5. At t = 1 the three phases are 0.6, 0.38 and 0.16, which give alphas of 0.55,
            // 0.88 and 0.79.
            const float a = 0.25f + 0.75f * static_cast<float>(
                                                std::max(0.0, 1.0 - 2.0 * std::fabs(phase - 0.3)));
            if (auto* d = dots[i].get()) d->SetColor(palette::kBrand.WithAlpha(a));
        }
    }
};

// For parents without a layout group: the label hangs from the parent's top centre, so pos.y is
// negative and gives the distance down to the top of the box. Inside a column use RowLabel, since
// the column places its rows itself.
ui::Text* Label(GameObject* parent, const std::string& name, const std::string& text, float size,
                ui::Color color, Vec2 pos, Vec2 box,
                ui::TextAnchor anchor = ui::TextAnchor::MiddleCenter, bool bold = false) {
    auto* t = ui::MakeText(parent, name, text, size, color, anchor);
    ui::RectOf(&t->gameObject())->Place({0.5f, 1}, {0.5f, 1}, pos, box);
    if (bold) t->fontStyle = ui::FontStyle::Bold;
    return t;
}

// A label that is one row of a column: its box gives the row its size.
ui::Text* RowLabel(GameObject* column, const std::string& name, const std::string& text, float size,
                   ui::Color color, Vec2 box, bool bold = false) {
    auto* t = ui::MakeText(column, name, text, size, color, ui::TextAnchor::MiddleCenter);
    ui::SetRowSize(&t->gameObject(), box);
    if (bold) t->fontStyle = ui::FontStyle::Bold;
    return t;
}

// Moves a button to a place below the parent's top centre and keeps the size MakeButton gave it,
// so the size is written only once. It returns the same button so that it can wrap the MakeButton
// call.
ui::Button* PlaceButton(ui::Button* b, Vec2 pos) {
    ui::RectOf(&b->gameObject())
        ->Place({0.5f, 1}, {0.5f, 1}, pos, ui::RectOf(&b->gameObject())->sizeDelta());
    return b;
}

// A wide button with an icon at its left edge, one row of a column.
ui::Button* IconButton(GameObject* column, const std::string& name, const std::string& label,
                       const char* icon, ui::ButtonStyle style) {
    auto* b = ui::MakeButton(column, name, label, style, {kFormWidth, 150});
    // A primary button is filled with a brand colour, so it needs the white icon; other styles
    // keep the icon's own blue.
    auto* img = ui::MakeImage(
        &b->gameObject(), "Icon",
        style == ui::ButtonStyle::Primary ? WhiteIcon(icon) : ui::Picture::Asset(icon), {64, 64});
    ui::RectOf(&img->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {48, 0}, {64, 64});
    return b;
}

// Makes a 140-high input whose top edge is y below the parent's top, and derives the keyboard and
// the length limit from the content type. Callers must space their y values by more than 140 or
// the fields overlap.
ui::InputField* Field(GameObject* parent, const std::string& name, const std::string& placeholder,
                      ui::ContentType type, float y) {
    auto* f = ui::MakeInputField(parent, name, placeholder, type, {kFormWidth, 140});
    ui::RectOf(&f->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, y}, {kFormWidth, 140});
    switch (type) {
        case ui::ContentType::EmailAddress:
            f->keyboardType = ui::KeyboardType::EmailAddress;
            f->characterLimit = 254;
            break;
        case ui::ContentType::Phone:
            f->keyboardType = ui::KeyboardType::PhonePad;
            f->characterLimit = 20;
            break;
        case ui::ContentType::Password:
            f->characterLimit = 64;
            break;
        // The name and surname fields (Standard) end here: they get a limit of 50 and keep the
        // keyboard MakeInputField chose.
        default:
            f->characterLimit = 50;
            break;
    }
    return f;
}

// The parts of one form panel that the caller still has to connect to a controller. It owns
// nothing: the objects belong to the canvas tree. The inId and upId fields take an e-mail address
// or a phone number, depending on the idType given to BuildFormPanel.
struct FormPanel {
    GameObject* panel = nullptr;
    GameObject* signIn = nullptr;
    GameObject* signUp = nullptr;
    ui::InputField* inId = nullptr;
    ui::InputField* inPassword = nullptr;
    ui::InputField* upName = nullptr;
    ui::InputField* upSurname = nullptr;
    ui::InputField* upId = nullptr;
    ui::InputField* upPassword = nullptr;
    ui::Button* inSubmit = nullptr;
    ui::Button* upSubmit = nullptr;
    ui::Button* back = nullptr;
};

// Shows one of a panel's two forms, marks its tab and names it in the panel's title.
void SelectTab(GameObject* show, GameObject* hide, ui::Image* on, ui::Image* off, ui::Color accent,
               ui::Text* title, const std::string& titleText) {
    // Both tabs share this function with the arguments swapped, so each call sets the full state
    // of both sides and does not depend on which tab was selected before. Calling it twice for the
    // same tab changes nothing.
    title->SetText(titleText);
    show->SetActive(true);
    hide->SetActive(false);
    on->SetColor(accent);
    // A clear background lets the track show through, so the unselected tab looks like part of it.
    // Its label therefore cannot stay white and turns muted below.
    off->SetColor(ui::Color::Clear());
    if (auto* t = on->gameObject().GetComponentInChildren<ui::Text>())
        t->SetColor(ui::Color::White());
    if (auto* t = off->gameObject().GetComponentInChildren<ui::Text>())
        t->SetColor(palette::kTextMuted);
}

// Builds one complete panel with back button, badge, title, tabs and both forms; what differs
// between e-mail and phone comes in through the parameters. Everything is placed by hand from the
// panel's top, so changing one height means moving the items below it. The panel is returned
// active and without submit or back handlers; BuildLoginScene supplies those and hides it.
FormPanel BuildFormPanel(GameObject* canvas, const std::string& name,
                         const std::string& signInTitle, const std::string& signUpTitle,
                         const std::string& idPlaceholder, ui::ContentType idType, const char* icon,
                         ui::Color accent) {
    FormPanel f;
    f.panel = ui::MakeObject(canvas, name);
    GameObject* p = f.panel;
    // Messages shown over the form match its colour.
    p->AddComponent<DialogAccent>()->color = accent;

    auto* back = ui::MakeButton(p, "Back", "", ui::ButtonStyle::Flat, {130, 130});
    ui::RectOf(&back->gameObject())->Place({0, 1}, {0, 1}, {40, -60}, {130, 130});
    auto* backIcon =
        ui::MakeImage(&back->gameObject(), "Icon", ui::Picture::Asset("icons/back"), {72, 72});
    backIcon->SetColor(palette::kText);
    // The back key leaves a form for the provider choice, as it closes panels everywhere else.
    back->gameObject().AddComponent<BackButtonBehavior>();
    f.back = back;

    // A radius of 70 on a 140 by 140 square makes the badge a circle.
    auto* badge = ui::MakePanel(p, "Badge", accent, 70);
    ui::RectOf(&badge->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -120}, {140, 140});
    ui::MakeImage(&badge->gameObject(), "Icon", WhiteIcon(icon), {76, 76});
    ui::Text* title = Label(p, "Title", signInTitle, 60, palette::kText, {0, -290},
                            {kFormWidth, 90}, ui::TextAnchor::MiddleCenter, true);

    // The two tabs in a rounded track.
    auto* track = ui::MakePanel(p, "Tabs", palette::kCard, 40, 12);
    ui::RectOf(&track->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -410}, {kFormWidth, 130});
    // Each tab is 880/2 - 16 = 424 wide and centred 216 from the middle, so the left one spans
    // -428 to -4 and the right one 4 to 428. In a track reaching 440 each way this leaves 12 at
    // the ends and 8 between the tabs. Place also lowers the height from 120 to 110, leaving 10
    // above and below.
    auto makeTab = [&](const std::string& tabName, const std::string& text, float x) {
        auto* tab = ui::MakeButton(&track->gameObject(), tabName, text, ui::ButtonStyle::Flat,
                                   {kFormWidth / 2 - 16, 120});
        ui::RectOf(&tab->gameObject())
            ->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {x, 0}, {kFormWidth / 2 - 16, 110});
        auto* bg = tab->GetComponent<ui::Image>();
        bg->cornerRadius = 34;
        return tab;
    };
    auto* inTab = makeTab("SignInTab", "Giriş", -kFormWidth / 4 + 4);
    auto* upTab = makeTab("SignUpTab", "Kayıt", kFormWidth / 4 - 4);

    // Sign-in form.
    f.signIn = ui::MakeObject(p, "SignIn");
    // The card runs from -600 to -1160. The submit button ends at -990 - 140 = -1130, so 30 is
    // left under it, and the hint at -1220 sits below the card.
    auto* inCard = ui::MakePanel(f.signIn, "Card", palette::kCard, 40, 30);
    ui::RectOf(&inCard->gameObject())
        ->Place({0.5f, 1}, {0.5f, 1}, {0, -600}, {kFormWidth + 80, 560});
    // The object name follows the id type. The same child names appear under SignIn and SignUp, so
    // a field is identified by its parent as well as its name.
    f.inId = Field(f.signIn, idType == ui::ContentType::Phone ? "Phone" : "Email", idPlaceholder,
                   idType, -650);
    f.inPassword = Field(f.signIn, "Password", "Şifre", ui::ContentType::Password, -820);
    f.inSubmit = PlaceButton(ui::MakeButton(f.signIn, "Submit", "Giriş Yap",
                                            ui::ButtonStyle::Primary, {kFormWidth, 140}),
                             {0, -990});
    f.inSubmit->GetComponent<ui::Image>()->SetColor(accent);
    Label(f.signIn, "Hint", "Hesabınız yok mu? Üstteki \"Kayıt\" sekmesinden hemen oluşturun.", 34,
          palette::kTextMuted, {0, -1220}, {kFormWidth, 120});

    // Sign-up form.
    f.signUp = ui::MakeObject(p, "SignUp");
    // This card runs from -600 to -1500 to hold four fields, 160 apart, and a submit button that
    // ends at -1460. Another field needs a taller card and a lower button.
    auto* upCard = ui::MakePanel(f.signUp, "Card", palette::kCard, 40, 30);
    ui::RectOf(&upCard->gameObject())
        ->Place({0.5f, 1}, {0.5f, 1}, {0, -600}, {kFormWidth + 80, 900});
    f.upName = Field(f.signUp, "Name", "Ad", ui::ContentType::Standard, -650);
    f.upSurname =
        Field(f.signUp, "Surname", "Soyad (isteğe bağlı)", ui::ContentType::Standard, -810);
    f.upId = Field(f.signUp, idType == ui::ContentType::Phone ? "Phone" : "Email", idPlaceholder,
                   idType, -970);
    f.upPassword = Field(f.signUp, "Password", "Şifre", ui::ContentType::Password, -1130);
    f.upSubmit = PlaceButton(
        ui::MakeButton(f.signUp, "Submit", "Kayıt Ol", ui::ButtonStyle::Primary, {kFormWidth, 140}),
        {0, -1320});
    f.upSubmit->GetComponent<ui::Image>()->SetColor(accent);

    // The tab handlers outlive this call, so they copy what they use: pointers to objects in the
    // same panel as the tabs, the accent and the title strings. The strings arrive as references,
    // and capturing by value copies the text itself.
    GameObject* in = f.signIn;
    GameObject* up = f.signUp;
    ui::Image* inBg = inTab->GetComponent<ui::Image>();
    ui::Image* upBg = upTab->GetComponent<ui::Image>();
    inTab->onClick.Bind([=] { SelectTab(in, up, inBg, upBg, accent, title, signInTitle); });
    upTab->onClick.Bind([=] { SelectTab(up, in, upBg, inBg, accent, title, signUpTitle); });
    // Puts the panel in its starting state. Without this call both forms would be visible on top
    // of each other and neither tab would be marked.
    SelectTab(in, up, inBg, upBg, accent, title, signInTitle);
    // Each field is registered separately, so a field added to either form must also join this
    // list. They pass the whole panel, not just their form, so the title and tabs are part of what
    // is adjusted.
    for (ui::InputField* field :
         {f.inId, f.inPassword, f.upName, f.upSurname, f.upId, f.upPassword})
        AddKeyboardAdjuster(field, p);
    return f;
}

// Filled by position in BuildProviderPanel's return statement. The two buttons have the same type,
// so swapping them would still compile and would exchange their meaning for the callers.
struct ProviderChoice {
    GameObject* panel;
    ui::Button* email;
    ui::Button* phone;
};

ProviderChoice BuildProviderPanel(GameObject* canvas, LoginManager* manager) {
    GameObject* p = ui::MakeObject(canvas, "LoginPanel");
    // With fitHeight off the panel is not shrunk to its rows. The footer is placed against the
    // panel's bottom edge and depends on that.
    ui::MakeColumn(p, {.spacing = 10, .padding = {0, 0, 260, 0}, .fitHeight = false});
    auto* logo = ui::MakePanel(p, "Logo", palette::kBrand, 90, 30);
    logo->shadowColor = palette::kBrand.WithAlpha(0.35f);
    ui::SetRowSize(&logo->gameObject(), {220, 220});
    ui::MakeImage(&logo->gameObject(), "Icon", WhiteIcon("icons/heart"), {120, 120});
    auto* name = RowLabel(p, "AppName", "annebaba", 96, palette::kBrand, {kFormWidth, 140}, true);
    ui::SpaceBefore(&name->gameObject(), 30);
    auto* welcome =
        RowLabel(p, "Welcome", "Hoş geldiniz!", 56, palette::kText, {kFormWidth, 90}, true);
    ui::SpaceBefore(&welcome->gameObject(), 30);
    RowLabel(p, "Intro", "Çocuğunuzun oyunlardaki gelişimini takip etmek için giriş yapın.", 38,
             palette::kTextMuted, {kFormWidth, 130});

    auto* email = IconButton(p, "EmailButton", "E-posta ile devam et", "icons/mail",
                             ui::ButtonStyle::Primary);
    ui::SpaceBefore(&email->gameObject(), 120);
    auto* phone = IconButton(p, "PhoneButton", "Telefon ile devam et", "icons/phone",
                             ui::ButtonStyle::Secondary);
    ui::SpaceBefore(&phone->gameObject(), 30);
    // The handlers keep a Ref instead of the raw pointer, so a press after the manager is gone
    // does nothing.
    engine::Ref<LoginManager> ref = manager;
    email->onClick.Bind([ref] {
        if (auto* m = ref.get()) m->OpenEmailPanel();
    });
    phone->onClick.Bind([ref] {
        if (auto* m = ref.get()) m->OpenPhonePanel();
    });
    // The footer stays at the bottom of the screen however many sign-in buttons there are.
    auto* footer =
        ui::MakeText(p, "Footer", "Giriş yaparak kullanım koşullarını kabul etmiş olursunuz.", 30,
                     palette::kTextMuted, ui::TextAnchor::MiddleCenter);
    // The footer must leave the column's layout before it is placed; as an ordinary row it would
    // be positioned after the buttons.
    ui::FloatOverColumn(&footer->gameObject());
    ui::RectOf(&footer->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {0, 140}, {kFormWidth, 80});
    return {p, email, phone};
}

// Returns the cover switched off; LoginManager receives it in its view as the loading object.
GameObject* BuildLoading(GameObject* canvas) {
    auto* dim = ui::MakePanel(canvas, "Loading", ui::Color{0.96f, 0.97f, 0.99f, 0.82f});
    dim->raycastTarget = true;  // no taps reach the forms while a login is in flight
    auto* card = ui::MakePanel(&dim->gameObject(), "Card", palette::kCard, 40, 36);
    ui::RectOf(&card->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {620, 420});
    GameObject* row = ui::MakeObject(&card->gameObject(), "Dots");
    ui::RectOf(row)->Place({0.5f, 1}, {0.5f, 0.5f}, {0, -150}, {240, 60});
    auto* busy = row->AddComponent<BusyDots>();
    for (int i = 0; i < 3; ++i) {
        auto* dot = ui::MakePanel(row, "Dot" + std::to_string(i), palette::kBrand, 24);
        // The offsets are -80, 0 and 80, so dots 48 wide have gaps of 32 between them.
        ui::RectOf(&dot->gameObject())
            ->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {(i - 1) * 80.0f, 0}, {48, 48});
        busy->dots.push_back(dot);
    }
    Label(&card->gameObject(), "Text", "Giriş yapılıyor…", 42, palette::kText, {0, -270},
          {560, 90});
    dim->gameObject().SetActive(false);
    return &dim->gameObject();
}

// A centred card over a dimmed screen with a title, a message and two buttons.
GameObject* BuildPromptPanel(GameObject* layer, const std::string& name, const char* icon,
                             const std::string& title, const std::string& message,
                             const std::string& yesName, const std::string& yes,
                             const std::string& noName, const std::string& no, ui::Button*& yesOut,
                             ui::Button*& noOut) {
    // The dimmed panel catches touches for the whole screen while the prompt is open. When it is
    // inactive, touches can reach the screens below, because BuildPromptLayer turns off touch
    // handling on the layer itself.
    auto* dim = ui::MakePanel(layer, name, ui::Color{0.08f, 0.1f, 0.16f, 0.45f});
    dim->raycastTarget = true;
    auto* card = ui::MakePanel(&dim->gameObject(), "Card", palette::kCard, 44, 40);
    GameObject* c = &card->gameObject();
    ui::RectOf(c)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 900});
    auto* badge = ui::MakePanel(c, "Badge", palette::kBrand, 70);
    ui::RectOf(&badge->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -70}, {140, 140});
    ui::MakeImage(&badge->gameObject(), "Icon", WhiteIcon(icon), {80, 80});
    Label(c, "Title", title, 52, palette::kText, {0, -240}, {800, 90}, ui::TextAnchor::MiddleCenter,
          true);
    Label(c, "Message", message, 38, palette::kTextMuted, {0, -340}, {780, 200});
    // The buttons go back through the reference parameters without handlers, since each prompt
    // binds its own actions. They span -590 to -730 and -750 to -880, which leaves 20 inside the
    // 900-high card.
    yesOut = PlaceButton(ui::MakeButton(c, yesName, yes, ui::ButtonStyle::Primary, {760, 140}),
                         {0, -590});
    noOut =
        PlaceButton(ui::MakeButton(c, noName, no, ui::ButtonStyle::Flat, {760, 130}), {0, -750});
    dim->gameObject().SetActive(false);
    return &dim->gameObject();
}

// Builds the update and rating prompts on a canvas that survives scene loads. It should run only
// when no UpdatePromptScript is alive, which BuildLoginScene checks first.
UpdatePromptScript* BuildPromptLayer(engine::Engine& e) {
    GameObject* layer = ui::MakeCanvas(e, "Prompts", ui::Color::Clear());
    // 50 keeps the prompts below the dialog overlay, whose canvas uses 100, so an error message
    // can still appear over an open prompt.
    layer->GetComponent<ui::Canvas>()->sortOrder = 50;
    // The canvas has a clear image over its full area. Left as a touch target, it would block the
    // login screen even with both prompts closed.
    layer->GetComponent<ui::Image>()->raycastTarget = false;
    layer->AddComponent<DontDestroy>();
    auto* prompt = layer->AddComponent<UpdatePromptScript>();
    engine::Ref<UpdatePromptScript> ref = prompt;

    // BuildPromptPanel sets these through its reference parameters, so they are valid only after
    // the call below.
    ui::Button* update = nullptr;
    ui::Button* later = nullptr;
    GameObject* updatePanel =
        BuildPromptPanel(layer, "UpdatePanel", "icons/refresh", "Yeni sürüm hazır",
                         "annebaba'nın yeni bir sürümü yayınlandı. En iyi deneyim için "
                         "uygulamayı güncellemenizi öneririz.",
                         "Update", "Şimdi güncelle", "Later", "Daha sonra", update, later);
    update->onClick.Bind([ref] {
        if (auto* p = ref.get()) p->OpenStorePage();
    });
    later->onClick.Bind([ref] {
        if (auto* p = ref.get()) p->CloseUpdatePanel();
    });

    ui::Button* rate = nullptr;
    ui::Button* notNow = nullptr;
    GameObject* ratePanel =
        BuildPromptPanel(layer, "RatePanel", "icons/star", "annebaba'yı beğendiniz mi?",
                         "Görüşleriniz bizim için çok değerli. Uygulamayı mağazada "
                         "değerlendirerek bize destek olabilirsiniz.",
                         "Rate", "Değerlendir", "NotNow", "Şimdi değil", rate, notNow);
    rate->onClick.Bind([ref] {
        if (auto* p = ref.get()) p->OpenRatePage();
    });
    notNow->onClick.Bind([ref] {
        if (auto* p = ref.get()) p->ToggleRatePanel(false);
    });
    // The script gets its panels only now, when both exist. Each was built inactive and stays
    // hidden until the script opens it.
    prompt->SetView({.updatePanel = updatePanel, .ratePanel = ratePanel});
    return prompt;
}

// The sign-in, sign-up and back buttons of a form panel, calling its form controller.
template <class Form>
void WireFormButtons(const FormPanel& panel, Form* form, const std::function<void()>& back) {
    // Form is resolved at compile time: it needs only SignIn() and SignUp(), so the e-mail and
    // phone controllers need no common base class for this.
    engine::Ref<Form> ref = form;
    panel.inSubmit->onClick.Bind([ref] {
        if (auto* m = ref.get()) m->SignIn();
    });
    panel.upSubmit->onClick.Bind([ref] {
        if (auto* m = ref.get()) m->SignUp();
    });
    // Bound directly because the callback passed in already tests its own Ref.
    panel.back->onClick.Bind(back);
}

}  // namespace

// Runs on each load of the scene, so the parts that live for the whole process are either guarded
// by their static instance or remove their own duplicates. The canvas, its panels and the dialogs
// are built anew each time. The returned shell holds pointers into this build.
LoginShell BuildLoginScene(engine::Engine& e) {
    LoginShell shell;
    // A holder that survives from an earlier load makes this one a duplicate, which removes
    // itself after re-reading the stores.
    engine::GameObject* holder = e.CreateObject("GameInstance");
    holder->AddComponent<GameInstanceInformation>();
    holder->AddComponent<DontDestroy>();

    // Used by both scenes, created once per process.
    if (!AdaptiveFramerateManager::instance || !SessionStatusManager::instance) {
        // The outer test avoids leaving an empty Session object behind on later loads. The inner
        // tests are separate so that if only one of the two is missing, only that one is created.
        GameObject* session = e.CreateObject("Session");
        session->AddComponent<DontDestroy>();
        if (!AdaptiveFramerateManager::instance) session->AddComponent<AdaptiveFramerateManager>();
        if (!SessionStatusManager::instance) session->AddComponent<SessionStatusManager>();
    }
    // The push intake: one for the run; a copy made by a later load removes itself.
    engine::GameObject* push = e.CreateObject("NotificationManager");
    push->AddComponent<DontDestroy>();
    push->AddComponent<ParentNotificationManager>();
    if (!LoginManager::initializePush)
        LoginManager::initializePush = [] {
            // The callback is static and is set once, so it looks up the current instance when
            // called. Capturing the object made above would be wrong on a later load, where that
            // copy removes itself.
            if (ParentNotificationManager* m = ParentNotificationManager::instance.get())
                m->InitializeOneSignal();
        };
    // A prompt layer that survived an earlier load is used again; building another would put two
    // sets of prompts on the screen.
    shell.prompts =
        UpdatePromptScript::instance ? UpdatePromptScript::instance.get() : BuildPromptLayer(e);

    GameObject* canvas = ui::MakeCanvas(e, "LoginCanvas", palette::kBackground);
    shell.canvas = canvas;
    auto* manager = canvas->AddComponent<LoginManager>();
    shell.manager = manager;
    // Slides a form clear of the on-screen keyboard while one of its fields has it.
    canvas->AddComponent<KeyboardAdjustmentManager>();

    ProviderChoice providers = BuildProviderPanel(canvas, manager);
    shell.providerChoice = providers.panel;
    shell.emailButton = providers.email;
    shell.phoneButton = providers.phone;

    engine::Ref<LoginManager> ref = manager;
    // Both forms share this callback, so either back button leads to the provider choice through
    // LoginManager, which switches the panels.
    auto backToChoice = [ref] {
        if (auto* m = ref.get()) m->OpenLoginPanel();
    };

    FormPanel email = BuildFormPanel(canvas, "EmailPanel", "E-posta ile giriş", "E-posta ile kayıt",
                                     "E-posta adresi", ui::ContentType::EmailAddress, "icons/mail",
                                     palette::kBrand);
    auto* emailLogin = email.panel->AddComponent<EmailLoginManager>();
    // The form builder's neutral id fields become the e-mail fields here; the phone form below
    // maps the same two members to its phone fields.
    emailLogin->SetView({.signInEmailField = email.inId,
                         .signInPasswordField = email.inPassword,
                         .signUpNameField = email.upName,
                         .signUpSurnameField = email.upSurname,
                         .signUpEmailField = email.upId,
                         .signUpPasswordField = email.upPassword});
    WireFormButtons(email, emailLogin, backToChoice);
    shell.emailPanel = email.panel;
    shell.emailLogin = emailLogin;

    FormPanel phone =
        BuildFormPanel(canvas, "PhonePanel", "Telefon ile giriş", "Telefon ile kayıt",
                       "Telefon numarası", ui::ContentType::Phone, "icons/phone", kPhoneAccent);
    auto* phoneLogin = phone.panel->AddComponent<PhoneLoginManager>();
    phoneLogin->SetView({.signInPhoneField = phone.inId,
                         .signInPasswordField = phone.inPassword,
                         .signUpNameField = phone.upName,
                         .signUpSurnameField = phone.upSurname,
                         .signUpPhoneField = phone.upId,
                         .signUpPasswordField = phone.upPassword});
    WireFormButtons(phone, phoneLogin, backToChoice);
    shell.phonePanel = phone.panel;
    shell.phoneLogin = phoneLogin;

    shell.loading = BuildLoading(canvas);
    // Both forms were built active. Hiding them here leaves the provider choice as the only panel
    // showing, as the loading cover is already off.
    email.panel->SetActive(false);
    phone.panel->SetActive(false);

    // The view's mainCamera member is given the canvas's background image, the surface that was
    // created with the same colour as loginPanelColor.
    manager->SetView({.loginPanel = providers.panel,
                      .emailPanel = email.panel,
                      .phonePanel = phone.panel,
                      .loginPanelColor = palette::kBackground,
                      .emailPanelColor = kEmailBackground,
                      .phonePanelColor = kPhoneBackground,
                      .mainCamera = canvas->GetComponent<ui::Image>(),
                      .loading = shell.loading});
    // The controllers of other subsystems the login calls: the forms (signin), the prompts
    // (shell, the instance that lives when the login asks) and the frame rate (ui).
    engine::Ref<EmailLoginManager> emailRef = emailLogin;
    engine::Ref<PhoneLoginManager> phoneRef = phoneLogin;
    // Each hook does nothing when its target is gone. The form hooks hold Refs because those
    // controllers belong to this build; the prompt and frame-rate hooks look up the static
    // instance on each call, because those objects can come from an earlier load.
    manager->SetHooks({
        .resetEmailForms =
            [emailRef] {
                if (auto* f = emailRef.get()) f->ResetFields();
            },
        .resetPhoneForms =
            [phoneRef] {
                if (auto* f = phoneRef.get()) f->ResetFields();
            },
        .openUpdatePanel =
            [] {
                if (auto* p = UpdatePromptScript::instance.get()) p->OpenUpdatePanel();
            },
        .openRatePanel =
            [] {
                if (auto* p = UpdatePromptScript::instance.get()) p->ToggleRatePanel(true);
            },
        .resumeAdaptiveFramerate =
            [] {
                if (auto* afm = AdaptiveFramerateManager::instance.get()) afm->ResumeAdaptive();
            },
    });

    // This overlay is a separate root canvas, not a child of the login canvas. It gets no
    // DontDestroy here, unlike the prompt layer, so each build makes its own.
    shell.dialogs = BuildDialogOverlay(e);
    return shell;
}

// The shell has to be complete first, because BuildProviderButtons works on the panels and buttons
// it points to.
LoginScene BuildLogin(engine::Engine& e) {
    LoginScene scene;
    scene.shell = BuildLoginScene(e);
    scene.providers = BuildProviderButtons(scene.shell);
    return scene;
}

// The builder keeps the raw pointer and writes through it on each load, so built must outlive the
// registration or be null when the result is not wanted. After another load it describes the
// newest scene, and pointers copied from it earlier may refer to objects that are gone.
void RegisterLoginScene(engine::Engine& e, LoginScene* built) {
    e.RegisterScene(kLoginSceneName, [built](engine::Engine& scene) {
        LoginScene s = BuildLogin(scene);
        if (built) *built = s;
    });
}

}  // namespace ab
