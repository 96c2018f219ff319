/*
 * Sends one scrambled GET to the service and turns its answer into a result, an outcome and, where
 * needed, a retry. GetResponseFromRequest builds the URL once, then loops: a ServiceTransfer sends
 * and waits, its Reply descrambles the body, and the STATUS header picks the branch that ends the
 * task or sends again. The retry delay and request count live in the proxy object, so one
 * request's leftovers affect the next on the same object.
 */
#include "core/network_proxy.hpp"

#include <limits>

#include "common/log.hpp"
#include "core/codec_script.hpp"
#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "platform/http.hpp"
#include "platform/uri.hpp"

namespace ab {
// The request goes out during construction; Reply only waits for it.
ServiceTransfer::ServiceTransfer(std::string url, platform::HeaderTable headers)
    : handle_(platform::Http::Get(std::move(url), std::move(headers))) {}

// The transfer held so far is cancelled before its handle is overwritten, or it would run on with
// no owner. Emptying the source handle keeps the source's destructor from cancelling the request
// just taken over.
ServiceTransfer& ServiceTransfer::operator=(ServiceTransfer&& o) noexcept {
    if (this != &o) {
        Cancel();
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

void ServiceTransfer::Cancel() {
    if (handle_.valid() && !handle_.done()) handle_.Cancel();
}

// The wait polls through a pointer to this object's handle, so the transfer must be neither moved
// nor destroyed until Reply finishes.
engine::ValueTask<ServiceReply> ServiceTransfer::Reply() {
    platform::RequestHandle* handle = &handle_;
    co_await engine::WaitUntil([handle] { return handle->done(); });
    ServiceReply reply;
    reply.response = handle_.response();
    reply.decoded = CodecScript::Decode(reply.response.body);
    co_return reply;
}

namespace {

void LogText(const std::optional<std::string>& text) {
    log::Line(text ? *text : "null");
}

}  // namespace

// There is no default case, so a compiler can warn when a new outcome lacks a name.
std::string_view NetworkProxy::OutcomeName(Outcome o) {
    switch (o) {
        case Outcome::Idle:
            return "idle";
        case Outcome::Pending:
            return "pending";
        case Outcome::Answered:
            return "answered";
        case Outcome::SessionRejected:
            return "session rejected";
        case Outcome::NoSessionKey:
            return "no session key";
        case Outcome::NoHeaders:
            return "no response headers";
        case Outcome::RetriesExhausted:
            return "service busy, retries used up";
        case Outcome::Undecodable:
            return "answer not descramblable";
        case Outcome::ConnectionFailed:
            return "connection failed";
    }
    return "unknown";
}

// Scrambling comes first and escaping covers the joined text: base `b/` and route `r` give
// `b/r?ed=` plus the scrambled parameters, then escaped.
std::string NetworkProxy::BuildUrl(std::string_view apiUri, std::string_view route,
                                   std::string_view parameters) {
    std::string url;
    url.append(apiUri).append(route).append("?ed=").append(CodecScript::Encode(parameters));
    return platform::EscapeUri(url);
}

// None means either unfinished or finished without a result; Over() tells the two apart.
std::optional<std::string> NetworkProxy::GetJsonResponse() const {
    if (isDone) return jsonResponse;
    return std::nullopt;
}

// The strings are taken by value because the task outlives the call expression and needs its own
// copies across each wait.
engine::Task NetworkProxy::GetResponseFromRequest(std::string route, std::string parameters,
                                                  bool doReload) {
    auto& constants = NetworkConstants::GetInstance();
    isDone = false;
    jsonResponse.reset();
    decodedJsonRequest.reset();
    apiUri = constants.apiUri;
    outcome = Outcome::Pending;
    lastStatus.reset();
    platform::HeaderTable headers;

    // This ending leaves isDone false and both counters untouched, so a caller polling isDone
    // alone would never stop; Over() turns true.
    if (constants.velKey.empty()) {
        log::Line("VELKEY IS NULL!");
        outcome = Outcome::NoSessionKey;
        co_return;
    }
    headers.Set("velKey", constants.velKey);
    // The URL holds the scrambled parameters, which are as good as clear text: never logged.
    const std::string url = BuildUrl(*apiUri, route, parameters);
    // A 200 does not set this count back, so a reused object may have fewer retries left.
    if (requestCount < std::numeric_limits<int32_t>::max()) ++requestCount;
    ServiceTransfer transfer(url, headers);
    ServiceReply reply = co_await transfer.Reply();

    for (;;) {
        const platform::HttpResponse& response = reply.response;
        decodedJsonRequest = reply.decoded.text;
        if (!reply.decoded.ok()) {
            log::Line("COULDNT DECODE RESPONSE! Reason: " + reply.decoded.error);
            decodedJsonRequest.reset();
        }
        if (!reply.hasHeaders()) {
            log::Line("Response header is null!");
            outcome = Outcome::NoHeaders;
            co_return;
        }
        const bool transportFailed = !response.ok();
        if (transportFailed) {
            log::Line("Request failed: " + std::string(platform::OutcomeName(response.outcome)) +
                      (response.error.empty() ? "" : " (" + response.error + ")"));
        }
        // The result of a branch that hands the body over: none when it did not descramble.
        auto bodyOutcome = [&] {
            // A body that did not descramble outranks a failed connection, so Undecodable is
            // reported even when both happened.
            if (!decodedJsonRequest) return Outcome::Undecodable;
            return transportFailed ? Outcome::ConnectionFailed : Outcome::Answered;
        };

        const std::string* status = reply.status();
        lastStatus = status ? std::optional<std::string>(*status) : std::nullopt;
        // A failed connection that brought no STATUS header also lands here, since only a
        // cancelled transfer counts as having no headers.
        if (!status) {
            log::Line("STATUS NOT FOUND");
            jsonResponse = decodedJsonRequest;
            retryDelay = 1;
            requestCount = 0;
            outcome = bodyOutcome();
        } else if (status->find("200") != std::string::npos) {
            // Statuses are matched as substrings in the order 200, 403, 420, so `200 OK` counts as
            // 200.
            jsonResponse = decodedJsonRequest;
            retryDelay = 1;
            outcome = bodyOutcome();
        } else if (status->find("403") != std::string::npos) {
            log::Line("Logging out due to 403");
            jsonResponse = decodedJsonRequest;
            LogText(jsonResponse);
            GameInstanceInformation::ReloadApp();
            retryDelay = 1;
            requestCount = 0;
            isDone = true;
            outcome = Outcome::SessionRejected;
            co_await engine::NextFrame();
            co_return;
        } else if (status->find("420") != std::string::npos) {
            // The wait comes before the count is tested, so the last busy answer is waited out
            // too. A fresh object sends five times and waits 1, 2, 4, 8 and 16 seconds, 31 in all,
            // before giving up.
            co_await engine::WaitSeconds(retryDelay);
            if (requestCount < 5) {
                decodedJsonRequest.reset();
                // The doubling stops at the largest int32_t, because signed overflow is undefined
                // behaviour.
                retryDelay = retryDelay > std::numeric_limits<int32_t>::max() / 2
                                 ? std::numeric_limits<int32_t>::max()
                                 : retryDelay * 2;
                log::Line("Retrying Request!");
                // The previous transfer has already finished, so replacing it cancels nothing. The
                // same URL and headers are sent again.
                transfer = ServiceTransfer(url, headers);
                isDone = false;
                ++requestCount;
                co_await engine::NextFrame();
                reply = co_await transfer.Reply();
                continue;
            }
            if (doReload) {
                log::Line("Request count exceeded! Reloading App...");
                GameInstanceInformation::ReloadApp();
                retryDelay = 1;
            } else {
                jsonResponse.reset();
                retryDelay = 1;
                requestCount = 0;
            }
            isDone = true;
            outcome = Outcome::RetriesExhausted;
            co_await engine::NextFrame();
            co_return;
        } else {
            // An unrecognised status still hands its body over and can end as Answered, so callers
            // who care must check lastStatus.
            log::Line("UNKNOWN STATUS:" + *status);
            jsonResponse = decodedJsonRequest;
            retryDelay = 1;
            requestCount = 0;
            outcome = bodyOutcome();
        }
        LogText(jsonResponse);
        // The flag is raised a frame before the task ends, so polling code can see the result
        // before an awaiting caller resumes.
        isDone = true;
        co_await engine::NextFrame();
        co_return;
    }
}

}  // namespace ab
