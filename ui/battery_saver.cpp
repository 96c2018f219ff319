/*
 * Flips a stored preference between 1 and 0 and mirrors it in the row's colour and label. A click
 * stores the new state, passes it to the frame-rate controller, then repaints; enabling only reads
 * and repaints.
 */
#include "ui/battery_saver.hpp"

#include "common/log.hpp"
#include "platform/prefs.hpp"
#include "ui/adaptive_framerate_manager.hpp"

namespace ab {

bool BatterySaver::isOn() const {
    return platform::Prefs::App().GetInt(AdaptiveFramerateManager::kBatterySaverKey) == 1;
}

void BatterySaver::OnEnable() {
    ShowState(isOn());
}

void BatterySaver::ToggleStatus() {
    const bool on = !isOn();
    platform::Prefs::App().SetInt(AdaptiveFramerateManager::kBatterySaverKey, on ? 1 : 0);
    // Without a controller the choice is still stored, and a controller that starts later reads
    // it.
    if (AdaptiveFramerateManager* f = AdaptiveFramerateManager::instance.get())
        f->SetBatterySaver(on);
    else
        log::Line("No frame-rate controller to switch the battery saver of");
    ShowState(on);
}

void BatterySaver::ShowState(bool on) {
    if (ui::Image* bg = view_.saverBG.get()) bg->SetColor(on ? active : disabled);
    if (ui::Text* t = view_.buttonText.get())
        t->SetText(on ? "Pil Tasarrufu: Açık" : "Pil Tasarrufu: Kapalı");
}

}  // namespace ab
