#pragma once
// The HTTP client. Requests are started from the main thread and never block it: the real
// backend runs libcurl's multi interface on one I/O thread, and completed transfers are handed
// back to the main thread only inside Http::PollCompleted(), which the engine calls once at the
// start of every frame. A request's handle therefore changes only between frames.
//
// Tests install FakeHttp (platform/fake_http.hpp) as the backend to script answers.
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ab::platform {

enum class HttpOutcome {
    Ok,             // an HTTP answer arrived (any status code)
    ConnectFailed,  // refused, unreachable, name not resolved, connection dropped
    TimedOut,
    TlsFailed,  // certificate not trusted, expired, wrong host name, handshake failure
    TooLarge,   // the body exceeded the request's limit
    Cancelled,
    Refused,  // not sent: bad URL, unsupported scheme, or plain http:// to a non-loopback host
};
std::string_view OutcomeName(HttpOutcome o);

// Header names compare case-insensitively (ASCII), as in HTTP. Order and duplicates are kept.
class HeaderTable {
  public:
    HeaderTable() = default;
    HeaderTable(std::initializer_list<std::pair<std::string, std::string>> init);

    void Add(std::string name, std::string value);
    // Replaces every header of that name with one.
    void Set(std::string name, std::string value);
    // The first value of that name, or nullptr.
    const std::string* Find(std::string_view name) const;
    std::optional<std::string> Get(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    void Remove(std::string_view name);
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

bool HeaderNameEquals(std::string_view a, std::string_view b);

inline constexpr size_t kDefaultMaxBodyBytes = 16u << 20;  // 16 MiB

struct HttpRequest {
    std::string method = "GET";  // GET or POST
    std::string url;
    HeaderTable headers;
    std::string body;                          // POST only
    std::chrono::milliseconds timeout{30000};  // whole transfer; connecting gets at most 15 s
    size_t maxBodyBytes = kDefaultMaxBodyBytes;
    bool wantPicture = false;  // set by Http::GetPicture
};

// Raw bytes of a downloaded picture and the server's content type; the UI toolkit decodes.
struct Picture {
    std::string bytes;
    std::string contentType;
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::ConnectFailed;
    int httpCode = 0;  // 0 unless outcome is Ok
    // Empty (so there is no STATUS header) and body empty unless outcome is Ok.
    HeaderTable headers;
    std::string body;
    std::string error;  // why a transfer failed, for logs; never holds the URL
    // GetPicture: the body moves here when the answer is 2xx with a non-empty body.
    std::optional<Picture> picture;

    bool ok() const { return outcome == HttpOutcome::Ok; }
};

// One request in flight, shared by its handle and the backend.
class HttpCall {
  public:
    explicit HttpCall(HttpRequest request) : request_(std::move(request)) {}
    const HttpRequest& request() const { return request_; }
    bool done() const { return done_; }
    const HttpResponse& response() const { return response_; }
    // Read by the I/O thread, hence atomic.
    bool cancelRequested() const { return cancelRequested_.load(); }
    void RequestCancel() { cancelRequested_.store(true); }
    // Main thread only (backends call it from Poll()). Later calls are ignored.
    void Complete(HttpResponse response);

  private:
    friend class Http;
    HttpRequest request_;
    HttpResponse response_;
    bool done_ = false;
    bool counted_ = false;  // sent through Http and counted in InFlight()
    std::atomic<bool> cancelRequested_{false};
};

// Poll done() once per frame; response() is meaningful once done() is true. Copyable; all
// copies see the same request. An empty handle is never done.
class RequestHandle {
  public:
    RequestHandle() = default;
    explicit RequestHandle(std::shared_ptr<HttpCall> call) : call_(std::move(call)) {}

    bool valid() const { return call_ != nullptr; }
    bool done() const { return call_ && call_->done(); }
    const HttpResponse& response() const;
    const HttpRequest& request() const;
    // Ends the transfer; the handle completes with outcome Cancelled at a later poll unless
    // it had already completed.
    void Cancel();

  private:
    std::shared_ptr<HttpCall> call_;
};

class HttpBackend {
  public:
    virtual ~HttpBackend() = default;
    // Main thread. The call must be completed later, from Poll(), never from inside Start().
    virtual void Start(std::shared_ptr<HttpCall> call) = 0;
    // Main thread, once per frame: completes the calls that finished.
    virtual void Poll() = 0;
};

class Http {
  public:
    static RequestHandle Get(std::string url, HeaderTable headers = {});
    // As Get, with the body handed over as a Picture when it arrived.
    static RequestHandle GetPicture(std::string url, HeaderTable headers = {});
    static RequestHandle Post(std::string url, std::string body, HeaderTable headers = {});
    static RequestHandle Send(HttpRequest request);

    // The engine calls this once at the start of every frame, on the main thread.
    static void PollCompleted();
    // Requests sent and not yet completed (the quit path waits for them, briefly).
    static int InFlight();
    // Runs `frame` (which must poll) while requests are in flight, for at most `seconds` of
    // wall time; returns at once with nothing in flight. Returns the frames run.
    static int FinishInFlight(const std::function<void()>& frame, double seconds);

    // The process's current backend; the libcurl backend unless one was installed.
    static HttpBackend& Backend();
    // nullptr restores the libcurl backend (created on first use).
    static void SetBackend(std::shared_ptr<HttpBackend> backend);
};

// Installs a backend while it lives (tests).
class ScopedHttpBackend {
  public:
    explicit ScopedHttpBackend(std::shared_ptr<HttpBackend> backend);
    ~ScopedHttpBackend();
    ScopedHttpBackend(const ScopedHttpBackend&) = delete;
    ScopedHttpBackend& operator=(const ScopedHttpBackend&) = delete;

  private:
    std::shared_ptr<HttpBackend> previous_;
};

// --- The libcurl backend -----------------------------------------------------------------------

struct CurlOptions {
    // An extra trust anchor (PEM) added to the system bundle; empty = system bundle only.
    std::string caFile;
    // The system bundle; empty = the first of the usual Debian/Fedora locations.
    std::string systemBundle;
};

// Null when the request may be sent; otherwise why not. Only http:// and https:// are sent,
// and http:// only to a loopback host (localhost, 127.0.0.0/8, ::1).
std::optional<std::string> CheckUrlPolicy(std::string_view url);

// A libcurl multi backend with its own I/O thread. TLS always verifies the peer and the host
// name. Settings::Get().caFile is the default extra anchor.
std::shared_ptr<HttpBackend> MakeCurlBackend(CurlOptions options);
std::shared_ptr<HttpBackend> MakeCurlBackend();

}  // namespace ab::platform
