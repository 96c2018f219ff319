#pragma once
// One service request: a GET of base URL + route + "?ed=" + scrambled parameters with the
// session key in the `velKey` header. The answer body is descrambled and the service's status
// is read from the `STATUS` response header: 200 done, 420 retried with a doubling wait (at
// most five sends), 403 reloads the app.
//
// Screens do not use it directly: `co_await Call<Record>(route, parameters)`
// (core/service_call.hpp) runs one on a fresh object and returns the mapped record or the
// failure. The object must outlive its running task; a task awaited from the caller's own task
// (`co_await proxy.GetResponseFromRequest(...)`) guarantees that when the proxy lives in the
// caller's frame or object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec_script.hpp"
#include "engine/core/task.hpp"
#include "platform/http.hpp"

namespace ab {

// An answer of the service as every request reads it: the transfer's result, the body
// descrambled and the STATUS header.
struct ServiceReply {
    platform::HttpResponse response;
    CodecScript::Decoded decoded;
    const std::string* status() const { return response.headers.Find("STATUS"); }
    // A cancelled transfer has no answer at all, not even an empty header table.
    bool hasHeaders() const { return response.outcome != platform::HttpOutcome::Cancelled; }
};

// One GET to the service in flight: sent when made, cancelled when it goes while the transfer
// still runs (its task was destroyed). The send, wait and decode steps that NetworkProxy and the
// login share.
class ServiceTransfer {
  public:
    ServiceTransfer() = default;
    ServiceTransfer(std::string url, platform::HeaderTable headers);
    ServiceTransfer(ServiceTransfer&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    ServiceTransfer& operator=(ServiceTransfer&& o) noexcept;
    ServiceTransfer(const ServiceTransfer&) = delete;
    ServiceTransfer& operator=(const ServiceTransfer&) = delete;
    ~ServiceTransfer() { Cancel(); }

    // Waits until the whole answer is there and reads it.
    engine::ValueTask<ServiceReply> Reply();

  private:
    void Cancel();
    platform::RequestHandle handle_;
};

class NetworkProxy {
  public:
    // How the latest request ended. isDone and jsonResponse keep their plain meaning; this
    // also tells the endings that leave no result apart, so no caller has to wait forever.
    enum class Outcome {
        Idle,              // no request started on this object yet
        Pending,           // sending, waiting for the answer or for a retry
        Answered,          // done with the descrambled body as the result
        SessionRejected,   // 403: done with the body; the app is going back to Login
        NoSessionKey,      // nothing was sent (no session key); isDone stays false
        NoHeaders,         // the transfer brought no header table at all; isDone stays false
        RetriesExhausted,  // the service stayed busy (420); done with no result
        Undecodable,       // the body could not be descrambled; done with no result
        ConnectionFailed,  // the connection failed or timed out; done with the empty text
    };
    // The outcome's name for log lines.
    static std::string_view OutcomeName(Outcome o);

    bool isDone = false;
    // The base URL of the latest request (retries reuse it).
    std::optional<std::string> apiUri;
    // The result: the descrambled body, or none.
    std::optional<std::string> jsonResponse;
    // The descrambled body of the latest answer.
    std::optional<std::string> decodedJsonRequest;
    // Seconds to wait before the next retry; carries over between requests on one object.
    int32_t retryDelay = 1;
    // Requests sent since the counter was last set back to 0; carries over too.
    int32_t requestCount = 0;
    Outcome outcome = Outcome::Idle;
    // The STATUS header of the latest answer (none when it had none); for diagnostics.
    std::optional<std::string> lastStatus;

    // The request task. `route` is one of NetworkConstants' apiKey_ values, `parameters` the
    // parameter string (build it with protocol::ParamBuilder so `%`, `&` and `=` in values are
    // encoded). `doReload`: whether used-up retries reload the app (callers pass false).
    engine::Task GetResponseFromRequest(std::string route, std::string parameters, bool doReload);

    // jsonResponse once isDone, else none.
    std::optional<std::string> GetJsonResponse() const;

    // The request has ended (with or without a result); a caller may stop waiting.
    bool Over() const { return outcome != Outcome::Idle && outcome != Outcome::Pending; }
    // The request ended with an answer text from the service (Answered or SessionRejected).
    bool HasResult() const {
        return outcome == Outcome::Answered || outcome == Outcome::SessionRejected;
    }

    // apiUri + route + "?ed=" + the scrambled parameters, URI-escaped as a whole.
    static std::string BuildUrl(std::string_view apiUri, std::string_view route,
                                std::string_view parameters);
};

}  // namespace ab
