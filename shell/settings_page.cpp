/*
 * Fills the settings page's scroll content with button rows and a version line. BuildSettingsPage
 * makes each row through MakeSettingsRow, then binds its click to the battery saver or the
 * session. The column follows creation order, so the version line is made last. The returned
 * struct gives later builders the widgets to extend.
 */
#include "shell/settings_page.hpp"

#include "core/authentication_script.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "platform/device_info.hpp"
#include "ui/battery_saver.hpp"

namespace ab {

namespace palette = ui::palette;

ui::Button* MakeSettingsRow(engine::GameObject* rows, const std::string& name,
                            const std::string& label, const char* icon) {
    ui::Button* b = ui::MakeButton(rows, name, label, ui::ButtonStyle::Secondary, {960, 150});
    auto* bg = b->GetComponent<ui::Image>();
    bg->borderWidth = 0;
    bg->shadowBlur = 16;
    bg->shadowOffset = 4;
    // The row may be built into a panel that is not shown yet.
    if (ui::Text* t = b->gameObject().GetComponentInChildren<ui::Text>(true)) {
        t->alignment = ui::TextAnchor::MiddleLeft;
        t->SetColor(palette::kText);
        // The label starts at 150, clear of the icon, which spans 48 to 48 + 72 = 120 from the
        // left edge.
        ui::RectOf(&t->gameObject())->Stretch(150, 0, 40, 0);
    }
    ui::Image* img = ui::MakeImage(&b->gameObject(), "Icon", ui::Picture::Asset(icon), {72, 72});
    // The icon takes no touches itself; the row beneath it is the control.
    img->raycastTarget = false;
    ui::RectOf(&img->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {48, 0}, {72, 72});
    return b;
}

// On a build error the result comes back with its button and version pointers null, so callers
// check the member they need, as BuildDebugInfo does with `version`.
SettingsPage BuildSettingsPage(const MainMenuShell& shell) {
    SettingsPage out;
    out.rows = shell.page(MainMenuPage::Settings).content;
    if (!out.rows || !shell.session) {
        ReportSceneBuildError("BuildSettingsPage: the shell has no settings page or session");
        return out;
    }
    // The page's scroll content is already a column (rows 32 apart, each at its own height).
    out.batterySaver = MakeSettingsRow(out.rows, "BatterySaver", "Pil Tasarrufu", "shell/battery");
    // The saver sits on the row itself and is given that row's own background and label to work
    // on.
    auto* saver = out.batterySaver->gameObject().AddComponent<BatterySaver>();
    saver->SetView(
        {.saverBG = out.batterySaver->GetComponent<ui::Image>(),
         .buttonText = out.batterySaver->gameObject().GetComponentInChildren<ui::Text>()});
    // The click handler holds a Ref, not the raw pointer, so a click after the component is gone
    // does nothing.
    engine::Ref<BatterySaver> saverRef = saver;
    out.batterySaver->onClick.Bind([saverRef] {
        if (BatterySaver* s = saverRef.get()) s->ToggleStatus();
    });
    // Both session rows share this Ref, for the same reason as the saver's.
    engine::Ref<AuthenticationScript> auth = shell.session;
    out.logOut = MakeSettingsRow(out.rows, "LogOut", "Çıkış Yap", "icons/logout");
    out.logOut->onClick.Bind([auth] {
        if (AuthenticationScript* a = auth.get()) a->BackToLoginMenu();
    });
    out.exitApp = MakeSettingsRow(out.rows, "ExitApp", "Uygulamadan Çık", "shell/exit");
    out.exitApp->onClick.Bind([auth] {
        if (AuthenticationScript* a = auth.get()) a->ExitApp();
    });
    out.version = ui::MakeText(out.rows, "Version", "Sürüm " + platform::AppVersion(), 34,
                               palette::kTextMuted, ui::TextAnchor::MiddleCenter);
    ui::RectOf(&out.version->gameObject())->SetSizeDelta({0, 90});
    return out;
}

}  // namespace ab
