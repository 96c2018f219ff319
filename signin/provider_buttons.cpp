/*
 * Builds the row of provider buttons under the phone button and connects them to their sign-in
 * managers, which it adds to the canvas. Google's click is bound straight to its manager. Facebook
 * and Twitter go through a LoginButtonBehavior and the static functions registered here, which
 * look up the current manager at the time of the tap. The shell must already hold the canvas, the
 * provider column and the phone button.
 */
#include "signin/provider_buttons.hpp"

#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/atomic_file.hpp"
#include "signin/facebook_login_manager.hpp"
#include "signin/google_login_manager.hpp"
#include "signin/login_button_behavior.hpp"
#include "signin/twitter_login_manager.hpp"

namespace ab {
namespace {

using engine::GameObject;
namespace palette = ui::palette;

constexpr float kRowWidth = 880;
constexpr float kGap = 24;
// Three buttons and two gaps fill the row: (880 - 48) / 3 is about 277.3.
constexpr float kButtonWidth = (kRowWidth - 2 * kGap) / 3;

struct Provider {
    const char* name;
    const char* label;
    const char* icon;
    const char* colour;
};
constexpr Provider kProviders[3] = {
    {"GoogleButton", "Google", "icons/google", "#D9503F"},
    {"FacebookButton", "Facebook", "icons/facebook", "#3B5FB0"},
    {"TwitterButton", "Twitter", "icons/twitter", "#1D8FD8"},
};

// Makes one button of the row, placed by `index` from 0 to 2, and restyles it as a card with a
// tinted icon on the left.
ui::Button* ProviderButton(GameObject* row, const Provider& p, int index) {
    ui::Button* b =
        ui::MakeButton(row, p.name, p.label, ui::ButtonStyle::Secondary, {kButtonWidth, 150});
    auto* bg = b->GetComponent<ui::Image>();
    bg->SetColor(palette::kCard);
    bg->borderColor = palette::kLine;
    // Offset from the row's centre: index 0 gives about -301.3, 1 gives 0 and 2 gives 301.3. With
    // half a button added, the outer edges fall at -440 and 440, the ends of the 880 row.
    float x = (index - 1) * (kButtonWidth + kGap);
    ui::RectOf(&b->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {x, 0}, {kButtonWidth, 150});
    if (ui::Text* t = b->gameObject().GetComponentInChildren<ui::Text>(true)) {
        t->SetFontSize(31);
        t->SetColor(palette::kText);
        t->alignment = ui::TextAnchor::MiddleLeft;
        // The icon placed below covers 26 to 80 from the left edge, so an inset of 90 keeps the
        // label clear of it.
        ui::RectOf(&t->gameObject())->Stretch(90, 0, 8, 0);
    }
    ui::Image* icon =
        ui::MakeImage(&b->gameObject(), "Icon", TintedIcon(p.icon, p.colour), {54, 54});
    // The icon lies over the button; without this it could catch taps meant for the button.
    icon->raycastTarget = false;
    ui::RectOf(&icon->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {26, 0}, {54, 54});
    return b;
}

// "veya" between two thin lines: the provider row is another way in.
void Divider(GameObject* column, int siblingIndex) {
    GameObject* row = ui::MakeObject(column, "Or");
    ui::SetRowSize(row, {kRowWidth, 60});
    row->SetSiblingIndex(siblingIndex);
    ui::SpaceBefore(row, 10);
    ui::Text* t =
        ui::MakeText(row, "Text", "veya", 34, palette::kTextMuted, ui::TextAnchor::MiddleCenter);
    ui::RectOf(&t->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {160, 70});
    for (float side : {-1.f, 1.f}) {
        ui::Image* line = ui::MakePanel(row, side < 0 ? "LineLeft" : "LineRight", palette::kLine);
        line->raycastTarget = false;
        // The centres are at -280 and 280 and each line is 320 long, so a line runs from 120 to
        // 440 on its side. The text box ends at 80, which leaves 40 free.
        ui::RectOf(&line->gameObject())
            ->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {side * (kRowWidth / 4 + 60), 0},
                    {kRowWidth / 2 - 120, 3});
    }
}

}  // namespace

// Recolours an SVG by replacing its base colour in the text. If the file cannot be read, the asset
// of the same name is used untinted.
ui::Picture TintedIcon(const char* name, const char* hexColour) {
    auto text = platform::ReadWholeFile(ui::AssetDirectory() + "/" + name + ".svg");
    if (!text) return ui::Picture::Asset(name);
    // Each pass searches from the start and ends when no base colour is left, so `hexColour` must
    // not contain the base colour itself or the loop would never finish.
    for (size_t at; (at = text->find("#3D7BE0")) != std::string::npos;) {
        text->replace(at, 7, hexColour);
    }
    return ui::Picture::FromSvg(*text);
}

ProviderButtons BuildProviderButtons(const LoginShell& shell) {
    ProviderButtons out;
    // Returns before anything is built, so a caller gets a ProviderButtons with nothing filled in.
    // The loading indicator is not required: the Facebook manager tests it before use.
    if (!shell.providerChoice || !shell.phoneButton || !shell.canvas) {
        ReportSceneBuildError("BuildProviderButtons: the shell has no provider choice");
        return out;
    }
    GameObject* column = shell.providerChoice;
    // Counted from the phone button's place: if that is 4, the divider goes to 5 and the provider
    // row to 6.
    const int after = shell.phoneButton->gameObject().GetSiblingIndex() + 1;
    Divider(column, after);
    GameObject* row = ui::MakeObject(column, "Providers");
    ui::SetRowSize(row, {kRowWidth, 150});
    row->SetSiblingIndex(after + 1);
    ui::SpaceBefore(row, 4);
    out.google = ProviderButton(row, kProviders[0], 0);
    out.facebook = ProviderButton(row, kProviders[1], 1);
    out.twitter = ProviderButton(row, kProviders[2], 2);

    out.googleLogin = shell.canvas->AddComponent<GoogleLoginManager>();
    out.facebookLogin = shell.canvas->AddComponent<FacebookLoginManager>();
    out.facebookLogin->SetView({.loading = shell.loading});
    out.twitterLogin = shell.canvas->AddComponent<TwitterLoginManager>();
    out.twitterLogin->SetView({.loading = shell.loading});

    // Google has its own control; Facebook and Twitter go through the provider buttons.
    engine::Ref<GoogleLoginManager> google = out.googleLogin;
    // Captures a reference, not the raw pointer, so a click after the manager is gone does
    // nothing.
    out.google->onClick.Bind([google] {
        if (auto* g = google.get()) g->StartLoginSequence();
    });
    // These functions are static and outlast the scene. They capture nothing and look up
    // `instance` on each call, so they hold no pointer to an old scene's manager; building the
    // scene again just sets them anew.
    LoginButtonBehavior::facebookLogin = [] {
        if (auto* m = FacebookLoginManager::instance.get()) m->FacebookLogin();
    };
    LoginButtonBehavior::twitterLogin = [] {
        if (auto* m = TwitterLoginManager::instance.get()) m->StartLogin();
    };
    // Google is left out because LoginButtonBehavior does nothing for it and its click is already
    // bound above.
    for (auto [button, method] :
         {std::pair{out.facebook, LoginButtonBehavior::LoginMethod::Facebook},
          std::pair{out.twitter, LoginButtonBehavior::LoginMethod::Twitter}}) {
        auto* behavior = button->gameObject().AddComponent<LoginButtonBehavior>();
        behavior->loginMethod = method;
    }
    return out;
}

}  // namespace ab
