/*
 * Fetches a text once, then lets repeated taps on a button show it in a panel for a limited time.
 * Start launches GetDebugInfo, which attaches the tap listener only after an answer;
 * DisplayDebugInfo counts the taps and PeekDebug shows and hides the panel.
 * displayingDebugInfoPanel_ links the last two, as taps are ignored while it is set.
 * BuildDebugInfo makes the panel and puts button and controller on the same object, where Start
 * looks for the button.
 */
#include "shell/show_info_for_debug.hpp"

#include <string>

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/network_proxy.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/main_menu_shell.hpp"
#include "shell/settings_page.hpp"

namespace ab {

namespace palette = ui::palette;

void ShowInfoForDebug::SetView(View view) {
    ViewCheck("ShowInfoForDebug")
        .Require("debugInfoPanel", view.debugInfoPanel)
        .Require("infoText", view.infoText);
    view_ = std::move(view);
}

void ShowInfoForDebug::Start() {
    button_ = gameObject().GetComponent<ui::Button>();
    StartTask(GetDebugInfo());
}

// Clears up a display that was interrupted. The panel may still be null here, since BuildDebugInfo
// calls SetView after adding the component; then there is nothing to clear.
void ShowInfoForDebug::OnEnable() {
    engine::GameObject* panel = view_.debugInfoPanel.get();
    if (!panel || !panel->activeSelf()) return;
    // The page was left while the panel showed: its timer went with the page.
    StopAllTasks();
    // Without resetting the flag, DisplayDebugInfo would ignore every later tap, because the
    // stopped task can no longer clear it.
    clickAmount_ = 0;
    displayingDebugInfoPanel_ = false;
    panel->SetActive(false);
}

engine::Task ShowInfoForDebug::GetDebugInfo() {
    NetworkProxy proxy;
    co_await proxy.GetResponseFromRequest(NetworkConstants::GetInstance().apiKey_GETDEBUGINFO, "",
                                          false);
    // The text as the service sent it, not a record. Without an answer the taps stay inert.
    if (!proxy.HasResult() || !proxy.jsonResponse) {
        log::Line("ShowInfoForDebug: no diagnostics text (" +
                  std::string(NetworkProxy::OutcomeName(proxy.outcome)) + ")");
        co_return;
    }
    if (ui::Text* t = view_.infoText.get()) t->SetText(*proxy.jsonResponse);
    // The listener is added last, so a tap cannot open the panel before its text is in place.
    if (ui::Button* b = button_.get()) {
        click_ = b->onClick.AddListener([this] { DisplayDebugInfo(); });
        armed_ = true;
    }
}

// Taps add up with no time limit between them. With a target of 10, the tenth raises the count to
// 10, opens the panel and starts again from 0; taps while the panel shows don't count.
void ShowInfoForDebug::DisplayDebugInfo() {
    if (displayingDebugInfoPanel_) return;
    if (++clickAmount_ >= clickTarget) {
        StartTask(PeekDebug());
        clickAmount_ = 0;
    }
}

engine::Task ShowInfoForDebug::PeekDebug() {
    displayingDebugInfoPanel_ = true;
    if (engine::GameObject* panel = view_.debugInfoPanel.get()) panel->SetActive(true);
    co_await engine::WaitSeconds{timer};
    // Resolved again after the wait, as the panel may have gone in the meantime.
    if (engine::GameObject* panel = view_.debugInfoPanel.get()) panel->SetActive(false);
    displayingDebugInfoPanel_ = false;
}

// Returns null if the settings page or its version line was not built.
ShowInfoForDebug* BuildDebugInfo(const MainMenuShell& shell, const SettingsPage& settings) {
    engine::GameObject* page = shell.page(MainMenuPage::Settings).root;
    if (!page || !settings.version) {
        ReportSceneBuildError("BuildDebugInfo: the shell has no settings page or version line");
        return nullptr;
    }
    // Over the page's rows, hidden with the page.
    ui::Image* dim = ui::MakePanel(page, "DebugInfoPanel", ui::Color{0.08f, 0.1f, 0.14f, 0.45f});
    engine::GameObject* panel = &dim->gameObject();
    ui::Image* card = ui::MakePanel(panel, "Card", palette::kCard, 40, 30);
    engine::GameObject* c = &card->gameObject();
    ui::RectOf(c)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {960, 700});
    ui::Text* title = ui::MakeText(c, "Title", "Tanılama bilgileri", 46, palette::kText,
                                   ui::TextAnchor::MiddleLeft);
    title->fontStyle = ui::FontStyle::Bold;
    ui::RectOf(&title->gameObject())->Place({0, 1}, {0, 1}, {60, -40}, {840, 80});
    ui::Image* line = ui::MakePanel(c, "Line", palette::kLine);
    ui::RectOf(&line->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, -140}, {840, 3});
    ui::Text* text = ui::MakeText(c, "InfoText", "", 36, palette::kText, ui::TextAnchor::UpperLeft);
    text->richText = false;  // the service's text, shown as it came
    text->lineSpacing = 1.2f;
    text->verticalOverflow = ui::VerticalOverflow::Truncate;
    // The text starts 175 below the card's top, under the line at 140, and ends 40 above its
    // bottom: 700 - 175 - 40 = 485 high. Longer text is cut off there.
    ui::RectOf(&text->gameObject())->Stretch(60, 40, 60, 175);
    // The panel has to start hidden: OnEnable takes an active panel for one left over from an
    // earlier visit.
    panel->SetActive(false);

    // The version line is the hidden control: it takes taps, and looks as before.
    engine::GameObject* control = &settings.version->gameObject();
    settings.version->raycastTarget = true;
    auto* button = control->AddComponent<ui::Button>();
    button->targetGraphic = settings.version;
    button->pressedTint = ui::Color::White();
    auto* debug = control->AddComponent<ShowInfoForDebug>();
    debug->SetView({.debugInfoPanel = panel, .infoText = text});
    return debug;
}

}  // namespace ab
