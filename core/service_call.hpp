#pragma once
// Call: the one way a screen calls a service route and gets its answer record.
//
//   engine::Task KidManager::GetKidList(Callback callback) {
//       BusyScope busy(waitForJsonResponse_, view_.loading);   // cleared on every way out
//       auto kids = co_await Call<protocol::ConnectedKids>(
//           NetworkConstants::GetInstance().apiKey_GETCONNECTEDKIDUSERS, "");
//       if (!kids) co_return;              // the parent already sees a dialog
//       if (!kids->err.empty()) ...         // the mapped record; its `err` is the caller's
//   }
//
// Call runs one request on a fresh NetworkProxy inside the caller's task and returns when the
// request is over: with the answer mapped into Record, or with the failure (no session key, no
// header table, retries used up, an answer that does not descramble or is not a JSON object of
// the record's shape, a failed connection). A failure is logged with the route and shown as
// its FailureMessage in a Normal dialog box (once, however many screens fail at the same
// moment), so no screen waits forever; a 403 sends the app back to Login and is reported as
// SessionRejected without a dialog.
//
// Write the route and the parameters as named values or plain calls: a brace-initialised
// temporary with a destructor inside a co_await expression breaks under g++ 12 (see
// engine/core/task.hpp).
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

namespace engine {
class Component;
}

// The app's messages for a request that ended without a usable answer: the service could not be
// reached at all, or it answered but could not serve (stayed busy, sent something unreadable).
inline constexpr std::string_view kNoConnectionMessage =
    "Sunucuya şu anda ulaşılamıyor. Lütfen internet bağlantınızı kontrol edip tekrar deneyiniz.";
inline constexpr std::string_view kServiceUnavailableMessage =
    "Sunucu şu anda yanıt veremiyor. Lütfen biraz sonra tekrar deneyiniz.";

enum class CallFailure {
    None,              // the record is there
    NoSessionKey,      // nothing was sent: not signed in
    NoHeaders,         // the transfer brought no header table
    RetriesExhausted,  // the service stayed busy
    Undecodable,       // the answer did not descramble
    ConnectionFailed,  // refused, unreachable, timed out, TLS refused
    NotARecord,        // the answer is not a JSON object of the expected shape
    SessionRejected,   // 403: the app is returning to Login (no dialog)
    ServiceError,      // only with showServiceError: the answer carried a non-empty `err`
};
std::string_view CallFailureName(CallFailure f);
// The message the parent sees for a failure: kNoConnectionMessage when nothing came back from
// the service, kServiceUnavailableMessage when it answered but could not serve.
std::string_view FailureMessage(CallFailure f);
// The failure a request object's outcome stands for (None for an answered request).
CallFailure FailureOf(NetworkProxy::Outcome o);

// Shows `text` in a Normal dialog box of the live ErrorDialogManager; logs that it could not
// when there is none. With `once`, a box already open with the same text is not repeated (a
// dropped connection fails every screen's request at the same moment).
void ShowMessage(std::string_view text, bool once = false);

// The busy state of a screen while its request runs: sets the flag and shows the indicator
// when made, clears the flag and hides the indicator at End() or when it goes, so every way out
// of the task (a failure, a co_return, the task destroyed with its object) resets it.
class BusyScope {
  public:
    explicit BusyScope(bool& flag, engine::Ref<engine::GameObject> indicator = {});
    ~BusyScope() { End(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    void End(bool hideIndicator = true);

  private:
    bool* flag_;
    engine::Ref<engine::GameObject> indicator_;
};

struct CallOptions {
    // No dialog on failure (background refreshes that retry by themselves); still logged.
    bool quiet = false;
    // A non-empty `err` in the answer is a failure (ServiceError) and is shown in a dialog box.
    bool showServiceError = false;
};

// What Call returns: the mapped record, or why there is none.
template <class Record>
struct ServiceAnswer {
    std::optional<Record> record;  // also present for ServiceError
    CallFailure failure = CallFailure::None;

    bool ok() const { return failure == CallFailure::None && record.has_value(); }
    explicit operator bool() const { return ok(); }
    const Record& operator*() const { return *record; }
    Record& operator*() { return *record; }
    const Record* operator->() const { return &*record; }
    Record* operator->() { return &*record; }
};

namespace service_call_detail {
template <class R, class = void>
struct HasErr : std::false_type {};
template <class R>
struct HasErr<R, std::void_t<decltype(std::declval<const R&>().err.empty())>> : std::true_type {};

// Logs the failure and shows the message, unless quiet or the session went back to Login.
void Report(std::string_view route, CallFailure f, bool quiet);
}  // namespace service_call_detail

// One request of `route` with `parameters` (build them with protocol::ParamBuilder, so `%`, `&`
// and `=` in values are encoded), its answer mapped into Record.
template <class Record>
engine::ValueTask<ServiceAnswer<Record>> Call(std::string route, std::string parameters,
                                              CallOptions options = {}) {
    // A fresh request object per call: its retry delay and count start over.
    NetworkProxy proxy;
    co_await proxy.GetResponseFromRequest(route, std::move(parameters), false);
    ServiceAnswer<Record> answer;
    if (!proxy.HasResult() || !proxy.jsonResponse ||
        proxy.outcome == NetworkProxy::Outcome::SessionRejected) {
        answer.failure = proxy.outcome == NetworkProxy::Outcome::SessionRejected
                             ? CallFailure::SessionRejected
                             : FailureOf(proxy.outcome);
    } else if (!(answer.record = protocol::FromJson<Record>(*proxy.jsonResponse))) {
        answer.failure = CallFailure::NotARecord;
    }
    if (answer.failure != CallFailure::None) {
        service_call_detail::Report(route, answer.failure, options.quiet);
        co_return answer;
    }
    if constexpr (service_call_detail::HasErr<Record>::value) {
        if (options.showServiceError && !answer.record->err.empty()) {
            answer.failure = CallFailure::ServiceError;
            ShowMessage(answer.record->err.str());
        }
    }
    co_return answer;
}

// Sends a request whose answer nobody reads (logout, the rating answer, the push id) on
// `proxy`, a request object the caller may keep for a series of them. With an `owner` the
// request ends with that component's object; without one it belongs to the engine and outlives
// the scene that asked (a logout sent while Login is loaded).
void SendAndForget(std::shared_ptr<NetworkProxy> proxy, std::string route, std::string parameters,
                   engine::Component* owner = nullptr);

}  // namespace ab
