#pragma once
// ServiceCall: the one way a controller calls a service route and waits for its answer record.
//
//   engine::Task KidManager::FetchKids() {
//       waitForResponse = true;
//       loading->SetActive(true);
//       ServiceCall<protocol::ConnectedKids> call;
//       call.Busy(waitForResponse, loading);          // cleared / hidden on failure
//       co_await call.Send(NetworkConstants::GetInstance().apiKey_GETCONNECTEDKIDUSERS,
//                          protocol::ParamBuilder().Add("a", kidId).Str());
//       if (!call.ok()) co_return;                     // the parent already sees a dialog
//       const auto& kids = call.record();              // mapped answer; check its `err` ...
//   }
//
// Send() runs a NetworkProxy request inside the caller's task and returns when the request is
// over: with the answer mapped into Record, or with a failure (no session key, no header table,
// retries used up, an answer that does not descramble or is not a JSON object, a failed
// connection). On a failure it clears the busy flag, hides the busy indicator and shows
// kServiceFailureMessage in a Normal dialog box, so no screen can wait forever. A 403 answer
// sends the app back to Login; that is reported as SessionRejected without a dialog.
//
// Keep the ServiceCall as a local of the calling task (or a member of the controller) and do not
// move it while Send() runs. The answer's `err` is the caller's to handle, unless
// ShowServiceError() was asked for.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/log.hpp"
#include "core/network_proxy.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "protocol/json_record.hpp"

namespace ab {

// The app's one message for a request that ended without a usable answer.
inline constexpr std::string_view kServiceFailureMessage =
    "Sunucuya şu anda ulaşılamıyor. Lütfen internet bağlantını kontrol edip tekrar dene.";

enum class CallFailure {
    None,              // the record is there
    NoSessionKey,      // nothing was sent: not signed in
    NoHeaders,         // the transfer brought no header table
    RetriesExhausted,  // the service stayed busy
    Undecodable,       // the answer did not descramble
    ConnectionFailed,  // refused, unreachable, timed out, TLS refused
    NotARecord,        // the answer is not a JSON object of the expected shape
    SessionRejected,   // 403: the app is returning to Login (no dialog)
    ServiceError,      // only with ShowServiceError(): the answer carried a non-empty `err`
};
std::string_view CallFailureName(CallFailure f);

// Shows `text` in a Normal dialog box of the live ErrorDialogManager; logs that it could not
// when there is none. With `once`, a box already open with the same text is not repeated (a
// dropped connection fails every screen's request at the same moment).
void ShowMessage(std::string_view text, bool once = false);

// The busy state a caller wants reset when a call fails.
struct BusyState {
    bool* flag = nullptr;
    engine::Ref<engine::GameObject> indicator;
    void Clear() const {
        if (flag) *flag = false;
        if (auto* g = indicator.get()) g->SetActive(false);
    }
};

namespace service_call_detail {
template <class R, class = void>
struct HasErr : std::false_type {};
template <class R>
struct HasErr<R, std::void_t<decltype(std::declval<const R&>().err.empty())>> : std::true_type {};
}  // namespace service_call_detail

template <class Record>
class ServiceCall {
  public:
    ServiceCall() : proxy_(std::make_shared<NetworkProxy>()) {}
    // Uses a request object that the caller keeps for a series of requests (its retryDelay
    // and requestCount carry over, as the transport defines).
    explicit ServiceCall(std::shared_ptr<NetworkProxy> proxy) : proxy_(std::move(proxy)) {}
    ServiceCall(const ServiceCall&) = delete;
    ServiceCall& operator=(const ServiceCall&) = delete;

    // On failure: flag = false and indicator hidden.
    ServiceCall& Busy(bool& flag, engine::Ref<engine::GameObject> indicator = {}) {
        busy_.flag = &flag;
        busy_.indicator = std::move(indicator);
        return *this;
    }
    // No dialog on failure (background refreshes that retry by themselves); still logged.
    ServiceCall& Quiet() {
        quiet_ = true;
        return *this;
    }
    // Treat a non-empty `err` in the answer as a failure and show it in a dialog box.
    ServiceCall& ShowServiceError() {
        static_assert(service_call_detail::HasErr<Record>::value, "the record has no err field");
        showErr_ = true;
        return *this;
    }

    // Sends the request and returns when it is over. `doReload` as for the transport (every
    // caller passes false, the default).
    engine::Task Send(std::string route, std::string parameters, bool doReload = false) {
        record_.reset();
        failure_ = CallFailure::None;
        std::shared_ptr<NetworkProxy> proxy = proxy_;  // alive for the whole request
        co_await proxy->GetResponseFromRequest(route, std::move(parameters), doReload);
        if (proxy->outcome == NetworkProxy::Outcome::SessionRejected) {
            Fail(route, CallFailure::SessionRejected, /*dialog=*/false);
            co_return;
        }
        if (!proxy->HasResult() || !proxy->jsonResponse) {
            Fail(route, FailureOf(proxy->outcome), true);
            co_return;
        }
        record_ = protocol::FromJson<Record>(*proxy->jsonResponse);
        if (!record_) {
            Fail(route, CallFailure::NotARecord, true);
            co_return;
        }
        if constexpr (service_call_detail::HasErr<Record>::value) {
            if (showErr_ && !record_->err.empty()) {
                failure_ = CallFailure::ServiceError;
                busy_.Clear();
                ShowMessage(record_->err.str());
            }
        }
    }

    bool ok() const { return failure_ == CallFailure::None && record_.has_value(); }
    CallFailure failure() const { return failure_; }
    // The mapped answer; present when ok() (and for ServiceError).
    const std::optional<Record>& answer() const { return record_; }
    const Record& record() const { return *record_; }
    Record& record() { return *record_; }
    const NetworkProxy& proxy() const { return *proxy_; }

  private:
    static CallFailure FailureOf(NetworkProxy::Outcome o) {
        switch (o) {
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
            default:
                return CallFailure::NotARecord;
        }
    }
    void Fail(std::string_view route, CallFailure f, bool dialog) {
        failure_ = f;
        record_.reset();
        log::Line("Service call " + std::string(route) +
                  " ended without a result: " + std::string(CallFailureName(f)));
        busy_.Clear();
        if (dialog && !quiet_) ShowMessage(kServiceFailureMessage, /*once=*/true);
    }

    std::shared_ptr<NetworkProxy> proxy_;
    BusyState busy_;
    bool quiet_ = false;
    bool showErr_ = false;
    std::optional<Record> record_;
    CallFailure failure_ = CallFailure::None;
};

}  // namespace ab
