/*
 * Shows and hides an update panel and a rating panel, and reports the user's rating choice to the
 * service. Both ways out of the rating panel send one report: 0 when it is dismissed, 1 when the
 * store page is opened.
 */
#include "shell/update_prompt_script.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "platform/device_info.hpp"
#include "platform/links.hpp"
#include "protocol/params.hpp"

namespace ab {

void UpdatePromptScript::Awake() {
    // The first one to wake stays the instance; a later one takes over only if the ref is empty by
    // then.
    if (!instance) instance = this;
}

void UpdatePromptScript::SetView(View view) {
    ViewCheck("UpdatePromptScript")
        .Require("updatePanel", view.updatePanel)
        .Require("ratePanel", view.ratePanel);
    view_ = std::move(view);
}

void UpdatePromptScript::OpenUpdatePanel() {
    if (auto* p = view_.updatePanel.get()) p->SetActive(true);
}

void UpdatePromptScript::CloseUpdatePanel() {
    if (auto* p = view_.updatePanel.get()) p->SetActive(false);
}

// Closing counts as declining and sends 0; opening sends nothing.
void UpdatePromptScript::ToggleRatePanel(bool value) {
    if (auto* p = view_.ratePanel.get()) p->SetActive(value);
    if (!value) SendRated(0);
}

void UpdatePromptScript::OpenRatePage() {
    SendRated(1);
    // Hidden directly, because ToggleRatePanel(false) would send a 0 after the 1.
    if (auto* p = view_.ratePanel.get()) p->SetActive(false);
    OpenStorePage();
}

void UpdatePromptScript::OpenStorePage() {
    platform::OpenUrl("market://details?id=" + platform::PackageId());
}

void UpdatePromptScript::SendRated(int rated) {
    // The answer is not read: the prompt has nothing to show either way.
    SendAndForget(n_Proxy, NetworkConstants::GetInstance().apiKey_SETPARENTUSERRATED,
                  protocol::ParamBuilder().Add("a", rated).Str(), this);
}

}  // namespace ab
