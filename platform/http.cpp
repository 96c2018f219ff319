/*
 * Passes requests to a replaceable backend and keeps their results where handles can read them.
 * Send() wraps a request in a call shared by handle and backend, counts it and starts it; the
 * backend later finishes it through Complete() during PollCompleted(), which lowers the count. The
 * backend slot and the counter have no lock, so all of this belongs on the main thread.
 */
#include "platform/http.hpp"

#include <chrono>
#include <thread>

#include <mutex>

#include "common/log.hpp"

namespace ab::platform {
namespace {

// Null means that no backend is installed or made yet. Being local to the function, the slot
// exists whenever it is first asked for, even during static initialisation.
std::shared_ptr<HttpBackend>& BackendSlot() {
    static std::shared_ptr<HttpBackend> b;
    return b;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lets an empty handle return a reference. Its outcome is the default ConnectFailed, so ok() is
// false.
const HttpResponse& EmptyResponse() {
    static const HttpResponse r;
    return r;
}

const HttpRequest& EmptyRequest() {
    static const HttpRequest r;
    return r;
}

}  // namespace

std::string_view OutcomeName(HttpOutcome o) {
    switch (o) {
        case HttpOutcome::Ok:
            return "ok";
        case HttpOutcome::ConnectFailed:
            return "connect failed";
        case HttpOutcome::TimedOut:
            return "timed out";
        case HttpOutcome::TlsFailed:
            return "tls failed";
        case HttpOutcome::TooLarge:
            return "too large";
        case HttpOutcome::Cancelled:
            return "cancelled";
        case HttpOutcome::Refused:
            return "refused";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}

bool HeaderNameEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

HeaderTable::HeaderTable(std::initializer_list<std::pair<std::string, std::string>> init)
    : entries_(init) {}

void HeaderTable::Add(std::string name, std::string value) {
    entries_.emplace_back(std::move(name), std::move(value));
}

void HeaderTable::Set(std::string name, std::string value) {
    // Removing must come before `name` is moved from. The new entry goes to the end: setting A in
    // A, B, A leaves B, A.
    Remove(name);
    Add(std::move(name), std::move(value));
}

// The pointer leads into the table and holds only until the table is next changed.
const std::string* HeaderTable::Find(std::string_view name) const {
    for (const auto& [k, v] : entries_) {
        if (HeaderNameEquals(k, name)) return &v;
    }
    return nullptr;
}

std::optional<std::string> HeaderTable::Get(std::string_view name) const {
    if (const auto* v = Find(name)) return *v;
    return std::nullopt;
}

void HeaderTable::Remove(std::string_view name) {
    std::erase_if(entries_, [&](const auto& e) { return HeaderNameEquals(e.first, name); });
}

namespace {
int g_inFlight = 0;  // main thread only, like every call here
}  // namespace

void HttpCall::Complete(HttpResponse response) {
    // The first completion wins, so a handle's answer never changes once it is done.
    if (done_) return;
    // Only calls sent through Http::Send() were counted; one completed without it must not lower
    // the count.
    if (counted_) {
        counted_ = false;
        --g_inFlight;
    }
    if (!response.ok()) {
        // A failed transfer never carries a half-read answer.
        response.httpCode = 0;
        response.headers = {};
        response.body.clear();
        response.picture.reset();
    } else if (request_.wantPicture && response.httpCode >= 200 && response.httpCode < 300 &&
               !response.body.empty()) {
        // Reached only for a 2xx answer with a body. With a 404 the picture stays none and the
        // error text stays in `body`, so callers must test `picture` and not just ok().
        Picture p;
        p.bytes = std::move(response.body);
        response.body.clear();
        if (const auto* ct = response.headers.Find("Content-Type")) p.contentType = *ct;
        response.picture = std::move(p);
    }
    response_ = std::move(response);
    done_ = true;
}

const HttpResponse& RequestHandle::response() const {
    return call_ ? call_->response() : EmptyResponse();
}

const HttpRequest& RequestHandle::request() const {
    return call_ ? call_->request() : EmptyRequest();
}

// Only raises a flag. The call stays in flight, and counted, until the backend completes it in a
// later poll.
void RequestHandle::Cancel() {
    if (call_ && !call_->done()) call_->RequestCancel();
}

RequestHandle Http::Get(std::string url, HeaderTable headers) {
    HttpRequest r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    return Send(std::move(r));
}

RequestHandle Http::GetPicture(std::string url, HeaderTable headers) {
    HttpRequest r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    r.wantPicture = true;
    return Send(std::move(r));
}

RequestHandle Http::Post(std::string url, std::string body, HeaderTable headers) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    r.headers = std::move(headers);
    return Send(std::move(r));
}

RequestHandle Http::Send(HttpRequest request) {
    auto call = std::make_shared<HttpCall>(std::move(request));
    // Marked and counted before the backend gets the call, so that Complete() finds the mark and
    // the count balances.
    call->counted_ = true;
    ++g_inFlight;
    Backend().Start(call);
    return RequestHandle(call);
}

int Http::InFlight() {
    return g_inFlight;
}

int Http::FinishInFlight(const std::function<void()>& frame, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int frames = 0;
    // The deadline is checked between frames, so one slow frame can overrun it. With zero seconds
    // no frame runs.
    while (InFlight() > 0 && Clock::now() < deadline) {
        // Gives the transfers time instead of spinning: one second allows at most about 500
        // frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        frame();
        ++frames;
    }
    return frames;
}

void Http::PollCompleted() {
    // Nothing was ever sent: no backend to ask, and none is made here (making one loads the
    // HTTP library, which the first frames do not need).
    if (auto& slot = BackendSlot()) slot->Poll();
}

HttpBackend& Http::Backend() {
    auto& slot = BackendSlot();
    // Also taken after SetBackend(nullptr), so the next request makes a new libcurl backend.
    if (!slot) slot = MakeCurlBackend();
    return *slot;
}

void Http::SetBackend(std::shared_ptr<HttpBackend> backend) {
    BackendSlot() = std::move(backend);
}

// Only the installed backend is polled, so calls begun on the previous one stand still until it is
// put back. Nested scopes must end in reverse order, or a wrong backend is restored.
ScopedHttpBackend::ScopedHttpBackend(std::shared_ptr<HttpBackend> backend)
    : previous_(BackendSlot()) {
    Http::SetBackend(std::move(backend));
}

ScopedHttpBackend::~ScopedHttpBackend() {
    Http::SetBackend(std::move(previous_));
}

}  // namespace ab::platform
