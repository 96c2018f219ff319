#include "core/service_call.hpp"

#include "core/error_dialog_manager.hpp"

namespace ab {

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

void ShowMessage(std::string_view text, bool once) {
    if (auto* manager = ErrorDialogManager::instance.get()) {
        if (once) {
            for (const auto& d : manager->dialogs) {
                engine::GameObject* box = d.get();
                if (!box || box->destroyPending()) continue;
                auto* behavior = box->GetComponent<ErrorDialogBehavior>();
                if (behavior && behavior->errorText && behavior->errorText.get()->text() == text) {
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
