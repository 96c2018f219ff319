#include "shell/update_prompt_script.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "engine/core/game_object.hpp"
#include "platform/device_info.hpp"
#include "platform/links.hpp"
#include "protocol/params.hpp"

namespace ab {

void UpdatePromptScript::Awake() {
    if (!instance) instance = this;
}

void UpdatePromptScript::OpenUpdatePanel() {
    if (auto* p = updatePanel.get()) p->SetActive(true);
}

void UpdatePromptScript::CloseUpdatePanel() {
    if (auto* p = updatePanel.get()) p->SetActive(false);
}

void UpdatePromptScript::ToggleRatePanel(bool value) {
    if (auto* p = ratePanel.get()) p->SetActive(value);
    if (!value) SendRated(0);
}

void UpdatePromptScript::OpenRatePage() {
    SendRated(1);
    if (auto* p = ratePanel.get()) p->SetActive(false);
    OpenStorePage();
}

void UpdatePromptScript::OpenStorePage() {
    platform::OpenUrl("market://details?id=" + platform::PackageId());
}

void UpdatePromptScript::SendRated(int rated) {
    // The answer is not read: the prompt has nothing to show either way. The proxy is shared
    // into the task so it outlives a request still running when the next one starts.
    std::shared_ptr<NetworkProxy> proxy = n_Proxy;
    auto send = [](std::shared_ptr<NetworkProxy> p, std::string params) -> engine::Task {
        co_await p->GetResponseFromRequest(
            NetworkConstants::GetInstance().apiKey_SETPARENTUSERRATED, std::move(params), false);
    };
    StartTask(send(proxy, protocol::ParamBuilder().Add("a", rated).Str()));
}

}  // namespace ab
