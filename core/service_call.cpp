/*
 * Turns the ways a service request can end into log text, user messages and busy state for the
 * screens. A NetworkProxy outcome becomes a CallFailure through FailureOf; Report then logs it by
 * name and, where a dialog is wanted, passes its FailureMessage to ShowMessage. BusyScope holds a
 * screen's waiting flag and indicator for as long as its request runs. SendAndForget bypasses this
 * reporting path and only hands a request to a component or to the engine.
 */
#include "core/service_call.hpp"

#include "core/error_dialog_manager.hpp"
#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"

namespace ab {

// The switch has no default, so a compiler can warn when a new failure lacks a name; a value
// outside the enum yields "unknown".
std::string_view CallFailureName(CallFailure f) {
    switch (f) {
        case CallFailure::None:
            return "none";
        case CallFailure::NoSessionKey:
            return "no session key";
        case CallFailure::NoHeaders:
            return "no response headers";
        case CallFailure::RetriesExhausted:
            return "service busy, retries used up";
        case CallFailure::Undecodable:
            return "answer not descramblable";
        case CallFailure::ConnectionFailed:
            return "connection failed";
        case CallFailure::NotARecord:
            return "answer is not a record";
        case CallFailure::SessionRejected:
            return "session rejected";
        case CallFailure::ServiceError:
            return "service error";
    }
    return "unknown";
}

// The default branch also takes NoSessionKey and None; Report filters out SessionRejected before
// asking for a text.
std::string_view FailureMessage(CallFailure f) {
    switch (f) {
        case CallFailure::NoHeaders:
        case CallFailure::ConnectionFailed:
            return kNoConnectionMessage;
        default:
            return kServiceUnavailableMessage;
    }
}

// Idle and Pending leave the switch and count as NotARecord, so a request that has not finished is
// still a failure and cannot pass for None.
CallFailure FailureOf(NetworkProxy::Outcome o) {
    switch (o) {
        case NetworkProxy::Outcome::Answered:
            return CallFailure::None;
        case NetworkProxy::Outcome::SessionRejected:
            return CallFailure::SessionRejected;
        case NetworkProxy::Outcome::NoSessionKey:
            return CallFailure::NoSessionKey;
        case NetworkProxy::Outcome::NoHeaders:
            return CallFailure::NoHeaders;
        case NetworkProxy::Outcome::RetriesExhausted:
            return CallFailure::RetriesExhausted;
        case NetworkProxy::Outcome::Undecodable:
            return CallFailure::Undecodable;
        case NetworkProxy::Outcome::ConnectionFailed:
            return CallFailure::ConnectionFailed;
        case NetworkProxy::Outcome::Idle:
        case NetworkProxy::Outcome::Pending:
            break;
    }
    return CallFailure::NotARecord;
}

// Keeps a pointer to the flag, which must therefore outlive the scope. Scopes are not counted: of
// two on one flag, the first to end clears it.
BusyScope::BusyScope(bool& flag, engine::Ref<engine::GameObject> indicator)
    : flag_(&flag), indicator_(std::move(indicator)) {
    flag = true;
    if (auto* g = indicator_.get()) g->SetActive(true);
}

// A null flag_ marks the scope as ended, so the destructor does nothing after an explicit End().
// After End(false) the indicator thus stays visible.
void BusyScope::End(bool hideIndicator) {
    if (!flag_) return;
    *std::exchange(flag_, nullptr) = false;
    if (!hideIndicator) return;
    if (auto* g = indicator_.get()) g->SetActive(false);
}

namespace service_call_detail {
void Report(std::string_view route, CallFailure f, bool quiet) {
    log::Line("Service call " + std::string(route) +
              " ended without a result: " + std::string(CallFailureName(f)));
    if (!quiet && f != CallFailure::SessionRejected) ShowMessage(FailureMessage(f), true);
}
}  // namespace service_call_detail

void SendAndForget(std::shared_ptr<NetworkProxy> proxy, std::string route, std::string parameters,
                   engine::Component* owner) {
    // The proxy is shared into the task so it outlives a request still retrying when the next
    // one starts on it.
    auto send = [](std::shared_ptr<NetworkProxy> p, std::string r,
                   std::string params) -> engine::Task {
        // The outcome is not looked at, so a failed request brings no dialog from here.
        co_await p->GetResponseFromRequest(std::move(r), std::move(params), false);
    };
    engine::Task task = send(std::move(proxy), std::move(route), std::move(parameters));
    if (owner) {
        owner->StartTask(std::move(task));
    } else if (auto* e = engine::Engine::Current()) {
        e->StartTask(std::move(task));
    } else {
        log::Line("No engine to send a request with");
    }
}

void ShowMessage(std::string_view text, bool once) {
    if (auto* manager = ErrorDialogManager::instance.get()) {
        if (once) {
            for (const auto& d : manager->dialogs()) {
                engine::GameObject* box = d.get();
                // A box already being destroyed does not count as open; otherwise the message
                // would vanish with it.
                if (!box || box->destroyPending()) continue;
                auto* behavior = box->GetComponent<ErrorDialogBehavior>();
                // The conditional makes a temporary Ref; binding it to a const reference keeps it
                // alive for the test below.
                const auto& label = behavior ? behavior->view().errorText : engine::Ref<ui::Text>();
                if (label && label.get()->text() == text) {
                    return;
                }
            }
        }
        manager->SpawnCustomDialogBox(std::string(text), ErrorDialogManager::DialogType::Normal);
        return;
    }
    log::Line("No dialog manager to show a message");
}

}  // namespace ab
