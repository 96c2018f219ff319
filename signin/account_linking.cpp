/*
 * Fills the shell's merger panel with the account-linking widgets and connects them to an
 * AccountMerger. BuildAccountLinking checks the parts it attaches to, adds the two provider
 * managers, builds the method rows and the two overlay cards, then hands the widgets over through
 * SetView. The method buttons get their click handlers later, in AccountMerger::Start, while
 * confirm, cancel, the settings row and the back button are bound here. Those handlers capture a
 * Ref and test it before use, so a click whose target is gone does nothing.
 */
#include "signin/account_linking.hpp"

#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/main_menu_manager.hpp"
#include "signin/account_merger.hpp"
#include "signin/facebook_login_manager.hpp"
#include "signin/provider_buttons.hpp"
#include "signin/twitter_login_manager.hpp"

namespace ab {
namespace {

using engine::GameObject;
namespace palette = ui::palette;

constexpr float kWidth = 960;

// A method row: the settings row's look, with a check mark at its right end. The mark sits
// beside the button, not in it, so it stays crisp when a linked method's button fades.
ui::Button* MethodRow(GameObject* column, const std::string& name, const char* label,
                      const char* icon, GameObject*& check) {
    // The row carries the size the column lays out, and the button below stretches to fill it,
    // which leaves the mark free to be the button's sibling.
    GameObject* row = ui::MakeObject(column, name + "Row");
    ui::SetRowSize(row, {kWidth, 150});
    ui::Button* button = MakeSettingsRow(row, name + "Button", label, icon);
    ui::RectOf(&button->gameObject())->Stretch(0, 0, 0, 0);
    ui::Image* mark = ui::MakeImage(row, "Check", TintedIcon("icons/check", "#2EAA5C"), {72, 72});
    // The mark lies over the button's right end, so it must let taps through or that part of the
    // row would not react.
    mark->raycastTarget = false;
    // Anchored to the middle of the row's right edge and moved 48 in: in a row 960 wide the mark
    // covers 840 to 912.
    ui::RectOf(&mark->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {-48, 0}, {72, 72});
    check = &mark->gameObject();
    // Hidden until AccountMerger::AdjustButtons shows it for a linked method.
    check->SetActive(false);
    return button;
}

// A dimmed layer over the whole panel that takes every tap, holding a centred card.
GameObject* Overlay(GameObject* panel, const char* name, float cardHeight, GameObject*& card) {
    ui::Image* dim = ui::MakePanel(panel, name, ui::Color{0.08f, 0.1f, 0.14f, 0.45f});
    dim->raycastTarget = true;
    ui::Image* c = ui::MakePanel(&dim->gameObject(), "Card", palette::kCard, 40, 32);
    ui::RectOf(&c->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {920, cardHeight});
    card = &c->gameObject();
    // The dim layer is the object to switch on and off, and the card inside follows it; `card` is
    // handed out only so that content can be added.
    dim->gameObject().SetActive(false);
    return &dim->gameObject();
}

}  // namespace

// If a required part is missing, the result comes back with all its pointers null, so a caller
// must test them before use. The back button is not among the required parts.
AccountLinking BuildAccountLinking(const MainMenuShell& shell, const SettingsPage& settings) {
    AccountLinking out;
    const MainMenuShell::Panel& host = shell.merger;
    if (!host.root || !host.body || !shell.root || !settings.rows || !settings.version) {
        ReportSceneBuildError("BuildAccountLinking: the shell has no merger panel or settings");
        return out;
    }
    out.panel = host.root;

    // The managers live on the scene root: their clients are polled whatever is shown.
    out.facebookLogin = shell.root->AddComponent<FacebookLoginManager>();
    // AccountMerger does not get the managers through its view: it reads their static `instance`
    // in Start.
    out.twitterLogin = shell.root->AddComponent<TwitterLoginManager>();

    GameObject* column = ui::MakeObject(host.body, "Methods");
    ui::MakeColumn(column, {.spacing = 32, .padding = {60, 60, 40, 0}, .fitHeight = false});
    ui::Text* intro = ui::MakeText(column, "Intro",
                                   "Hesabınıza başka giriş yöntemleri ekleyin; hepsiyle aynı "
                                   "hesaba giriş yapabilirsiniz.",
                                   38, palette::kTextMuted, ui::TextAnchor::MiddleLeft);
    ui::SetRowSize(&intro->gameObject(), {kWidth, 150});
    GameObject *fbCheck = nullptr, *twCheck = nullptr, *mailCheck = nullptr, *phoneCheck = nullptr;
    out.facebook = MethodRow(column, "Facebook", "Facebook", "icons/facebook", fbCheck);
    out.twitter = MethodRow(column, "Twitter", "Twitter", "icons/twitter", twCheck);
    out.email = MethodRow(column, "Email", "E-posta ve şifre", "icons/mail", mailCheck);
    out.phone = MethodRow(column, "Phone", "Telefon ve şifre", "icons/phone", phoneCheck);

    // The key-and-secret card.
    GameObject* card = nullptr;
    // One card serves both e-mail and phone. AccountMerger::OpenInput sets the key field's
    // placeholder, keyboard and length limit each time it opens, so the placeholder given below is
    // only a starting value.
    out.inputPanel = Overlay(host.root, "InputPanel", 860, card);
    GameObject* form = ui::MakeObject(card, "Form");
    ui::MakeColumn(form, {.spacing = 28, .padding = {50, 50, 50, 0}, .fitHeight = false});
    ui::Text* title = ui::MakeText(form, "Title", "Giriş yöntemi ekle", 50, palette::kText,
                                   ui::TextAnchor::MiddleCenter);
    title->fontStyle = ui::FontStyle::Bold;
    ui::SetRowSize(&title->gameObject(), {820, 90});
    out.key = ui::MakeInputField(form, "Key", "E-Posta...", ui::ContentType::Standard, {820, 140});
    ui::SetRowSize(&out.key->gameObject(), {820, 140});
    out.secret =
        ui::MakeInputField(form, "Secret", "Şifre...", ui::ContentType::Password, {820, 140});
    // The limit is the same for both methods, so it is set once here, unlike the key's.
    out.secret->characterLimit = 64;
    ui::SetRowSize(&out.secret->gameObject(), {820, 140});
    out.confirm = ui::MakeButton(form, "Confirm", "Ekle", ui::ButtonStyle::Primary, {820, 140});
    ui::SetRowSize(&out.confirm->gameObject(), {820, 140});
    ui::SpaceBefore(&out.confirm->gameObject(), 10);
    out.cancel = ui::MakeButton(form, "Cancel", "Vazgeç", ui::ButtonStyle::Flat, {820, 120});
    ui::SetRowSize(&out.cancel->gameObject(), {820, 120});

    // The busy card.
    GameObject* busyCard = nullptr;
    GameObject* loading = Overlay(host.root, "Loading", 260, busyCard);
    ui::Text* wait = ui::MakeText(busyCard, "Text", "Lütfen bekleyiniz…", 44, palette::kText,
                                  ui::TextAnchor::MiddleCenter);
    ui::RectOf(&wait->gameObject())->Stretch(40, 0, 40, 0);

    auto* merger = host.root->AddComponent<AccountMerger>();
    out.merger = merger;
    // Start binds the method buttons from this view, so it has to be set before Start runs. The
    // cast yields null when the key field's placeholder is not a ui::Text, and the view then lacks
    // a required widget.
    merger->SetView({
        .facebookButton = out.facebook,
        .twitterButton = out.twitter,
        .emailButton = out.email,
        .phoneButton = out.phone,
        .facebookCheck = fbCheck,
        .twitterCheck = twCheck,
        .emailCheck = mailCheck,
        .phoneCheck = phoneCheck,
        .inputPanel = out.inputPanel,
        .keyInputField = out.key,
        .secretInputField = out.secret,
        .placeholder = dynamic_cast<ui::Text*>(out.key->placeholder.get()),
        .loading = loading,
    });
    engine::Ref<AccountMerger> ref = merger;
    out.confirm->onClick.Bind([ref] {
        if (auto* m = ref.get()) m->ConnectUsingKeyAndSecret();
    });
    out.cancel->onClick.Bind([ref] {
        if (auto* m = ref.get()) m->ResetFields();
    });

    // Reached from the settings page; the panel's back button closes it again.
    out.settingsRow = MakeSettingsRow(settings.rows, "LinkAccounts", "Hesap Bağlama", "icons/user");
    // Taking the version line's index puts the row just above it: with the version at 4, the row
    // moves to 4 and the version to 5.
    out.settingsRow->gameObject().SetSiblingIndex(settings.version->gameObject().GetSiblingIndex());
    engine::Ref<GameObject> panel = host.root;
    // The panel is activated even when there is no MainMenuManager. Activation also runs
    // AccountMerger::OnEnable, which hides both cards.
    out.settingsRow->onClick.Bind([panel] {
        if (auto* m = MainMenuManager::instance.get()) m->OpenMergerPanel();
        if (auto* p = panel.get()) p->SetActive(true);
    });
    if (host.back) {
        host.back->onClick.Bind([panel] {
            if (auto* p = panel.get()) p->SetActive(false);
        });
    }
    return out;
}

}  // namespace ab
