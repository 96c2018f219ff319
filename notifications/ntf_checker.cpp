#include "notifications/ntf_checker.hpp"

#include <string>

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/graphics.hpp"
#include "protocol/records/notifications.hpp"

namespace ab {

void NTFChecker::SetView(View view) {
    ViewCheck("NTFChecker")
        .Require("ntfIndicator", view.ntfIndicator)
        .Require("indText", view.indText);
    view_ = std::move(view);
}

void NTFChecker::Start() {
    const auto& user = GameInstanceInformation::currentUser;
    ShowNTFIndicator(user && user->feed > 0 ? user->feed : 0);
    log::Line("NTFChecker refresh running!");
    timer_ = engine().time().time();
    refresh_ = true;
}

void NTFChecker::Update() {
    if (!refresh_) return;
    double now = engine().time().time();
    if (now - timer_ >= refreshTime) {
        // Not guarded: a poll goes out every period even when the previous one is still out.
        StartTask(GetNTFFeed());
        timer_ = now;
    }
}

void NTFChecker::CheckNow() {
    StartTask(GetNTFFeed());
}

engine::Task NTFChecker::GetNTFFeed() {
    // A background refresh: a failure is logged, never shown, and the next period tries again.
    auto answer = co_await Call<protocol::NTFFeedInfo>(
        NetworkConstants::GetInstance().apiKey_GETPARENTNEWFEEDCOUNT, "",
        CallOptions{.quiet = true});
    if (!answer) co_return;
    // A count of 0 leaves the badge as it is: only the page itself clears it.
    if (answer->err.empty() && answer->a > 0) ShowNTFIndicator(answer->a);
}

void NTFChecker::ShowNTFIndicator(int32_t ntfCount) {
    shownCount_ = ntfCount > 0 ? ntfCount : 0;
    if (ui::Text* t = view_.indText.get()) t->SetText(std::to_string(ntfCount));
    if (engine::GameObject* badge = view_.ntfIndicator.get()) badge->SetActive(ntfCount > 0);
}

}  // namespace ab
