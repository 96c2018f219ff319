/*
 * Builds the first-use guide under the shell's root: a Guidance object carrying the GuidanceScript
 * and, beneath it, a dimmed panel with a card for each entry of kSteps. The card buttons do no
 * work themselves; they call back into the script, which decides what is shown. After the loop the
 * panels and the outside links go to the script through SetView and SetHooks, and the caller gets
 * plain pointers to the same objects. The panels are left hidden, so nothing appears until the
 * script opens step 0.
 */
#include "shell/guidance_panels.hpp"

#include <string>

#include "core/view_check.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/back_button_behavior.hpp"
#include "shell/guidance_script.hpp"

namespace ab {

using engine::GameObject;
namespace palette = ui::palette;

namespace {

struct StepText {
    const char* icon;
    const char* title;
    const char* text;
};

// The position in this array is both the step number GoToStep takes and the i that picks the
// buttons in BuildGuidance. A fourth entry would fall into the last branch there and get the QR
// and same-device buttons, so a new step needs a branch of its own.
const StepText kSteps[] = {
    {"icons/kids", "Hoş geldiniz!",
     "Çocuğunuzun oyundaki gelişimini, oyun sürelerini ve etkinliklerini buradan takip "
     "edebilirsiniz. Başlamak için çocuğunuzun oyun hesabını bağlayın."},
    {"icons/phone", "Oyun yüklü mü?",
     "Çocuğunuzun oynadığı telefon ya da tablette oyunun yüklü olması gerekir. Yüklü değilse "
     "önce oyunu indirin."},
    {"icons/qr", "Nasıl bağlamak istersiniz?",
     "Oyun başka bir cihazdaysa oyunun ebeveyn ekranındaki QR kodu okutun. Oyun bu telefondaysa "
     "doğrudan bağlayabilirsiniz."},
};

ui::Text* Row(GameObject* column, const std::string& name, const std::string& text, float size,
              ui::Vec2 box, ui::Color color) {
    ui::Text* t = ui::MakeText(column, name, text, size, color, ui::TextAnchor::MiddleCenter);
    ui::SetRowSize(&t->gameObject(), box);
    return t;
}

}  // namespace

GuidancePanels BuildGuidance(const MainMenuShell& shell, GuidanceLinks links) {
    GuidancePanels out;
    // Without a root there is nothing to attach to: the error is reported and the caller gets null
    // pointers and an empty step list.
    if (!shell.root) {
        ReportSceneBuildError("BuildGuidance: the shell has no root");
        return out;
    }
    GameObject* root = ui::MakeObject(shell.root, "Guidance");
    out.root = root;
    auto* script = root->AddComponent<GuidanceScript>();
    out.script = script;
    engine::Ref<GuidanceScript> g = script;
    // Turns a GuidanceScript method without arguments into a click handler. The handler holds the
    // Ref by value and looks the script up at each click, so a click after the script is gone does
    // nothing.
    auto call = [g](void (GuidanceScript::*fn)()) {
        return [g, fn] {
            if (GuidanceScript* s = g.get()) (s->*fn)();
        };
    };

    const int count = static_cast<int>(std::size(kSteps));
    std::vector<engine::Ref<GameObject>> steps;
    for (int i = 0; i < count; ++i) {
        const StepText& st = kSteps[i];
        ui::Image* dim =
            ui::MakePanel(root, "Step" + std::to_string(i), ui::Color{0.08f, 0.1f, 0.14f, 0.55f});
        GameObject* step = &dim->gameObject();
        ui::Image* card = ui::MakePanel(step, "Card", palette::kCard, 48, 30);
        GameObject* c = &card->gameObject();
        ui::RectOf(c)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {940, 1180});
        ui::MakeColumn(c, {.spacing = 22, .padding = {60, 60, 60, 50}, .fitHeight = false});
        ui::Image* badge = ui::MakePanel(c, "Icon", ui::Color::Rgb(0xE3ECFB), 90);
        ui::SetRowSize(&badge->gameObject(), {180, 180});
        ui::Image* icon =
            ui::MakeImage(&badge->gameObject(), "Picture", ui::Picture::Asset(st.icon), {100, 100});
        icon->SetColor(palette::kBrand);
        ui::RectOf(&icon->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
        Row(c, "Progress", std::to_string(i + 1) + " / " + std::to_string(count), 34, {820, 50},
            palette::kTextMuted);
        ui::Text* title = Row(c, "Title", st.title, 54, {820, 90}, palette::kText);
        title->fontStyle = ui::FontStyle::Bold;
        Row(c, "Text", st.text, 40, {820, 270}, palette::kTextMuted);
        // Captures by reference because it is called only within this pass of the loop. The
        // handlers it binds outlive the pass, so they must capture by value.
        auto button = [&](const std::string& name, const std::string& label, ui::ButtonStyle style,
                          std::function<void()> fn) {
            ui::Button* b = ui::MakeButton(c, name, label, style, {780, 136});
            b->onClick.Bind(std::move(fn));
            return b;
        };
        // Each branch below has to set this, since it is dereferenced after them without a check.
        ui::Button* back = nullptr;
        if (i == 0) {
            // GoToStep needs a step number, which call cannot pass on, so this handler is written
            // out.
            ui::SpaceBefore(&button("Next", "Nasıl bağlarım?", ui::ButtonStyle::Primary,
                                    [g] {
                                        if (GuidanceScript* s = g.get()) s->GoToStep(1);
                                    })
                                 ->gameObject(),
                            10);
            back = button("Later", "Daha Sonra", ui::ButtonStyle::Flat,
                          call(&GuidanceScript::StopGuidance));
        } else if (i == 1) {
            ui::SpaceBefore(&button("Next", "Oyun Yüklü", ui::ButtonStyle::Primary,
                                    [g] {
                                        if (GuidanceScript* s = g.get()) s->GoToStep(2);
                                    })
                                 ->gameObject(),
                            10);
            button("Store", "Oyunu İndir", ui::ButtonStyle::Secondary,
                   call(&GuidanceScript::OpenStorePage));
            back =
                button("Back", "Geri", ui::ButtonStyle::Flat, call(&GuidanceScript::GoBackOneStep));
        } else {
            ui::SpaceBefore(&button("Qr", "QR Kod ile Bağla", ui::ButtonStyle::Primary,
                                    call(&GuidanceScript::OpenAddKidWithQRPanel))
                                 ->gameObject(),
                            10);
            button("SameDevice", "Bu Cihazdaki Oyundan Bağla", ui::ButtonStyle::Secondary,
                   call(&GuidanceScript::OpenAddFromSameDevicePanel));
            back =
                button("Back", "Geri", ui::ButtonStyle::Flat, call(&GuidanceScript::GoBackOneStep));
        }
        // The back key takes the guide one step back (or closes it on the first step).
        back->gameObject().AddComponent<BackButtonBehavior>();
        step->SetActive(false);
        steps.emplace_back(step);
        out.steps.push_back(step);
    }
    // The view has to be in place before the script's Start runs: with no step panels GoToStep(0)
    // returns at once, yet the guide would already be saved as shown.
    script->SetView({.stepPanels = std::move(steps), .qrPanel = links.qrPanel});
    script->SetHooks({.addFromSameDevice = std::move(links.addFromSameDevice)});
    return out;
}

}  // namespace ab
