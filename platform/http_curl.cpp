// The libcurl backend: a multi handle driven by one I/O thread. The main thread only touches
// two queues under a mutex (new calls in, finished calls out), so a slow TLS set-up never
// stalls a frame.
#include <curl/curl.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "common/log.hpp"
#include "platform/curl_transfer.hpp"
#include "platform/http.hpp"
#include "platform/settings.hpp"
#include "platform/trust_bundle.hpp"

namespace ab::platform {
namespace {

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    // 127.a.b.c with digits only
    int dots = 0;
    for (char c : host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3;
}

// Uses curl's own URL parser, so the host found here is the one curl would derive. Poll logs this
// instead of the whole URL, which keeps paths and query strings out of the log. A URL that does
// not parse gives an empty string.
std::string HostOf(std::string_view url) {
    CURLU* u = Curl().url();
    std::string host;
    if (Curl().url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
        char* h = nullptr;
        if (Curl().url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
        // curl allocated the string, so curl's free must release it; h may still be null here,
        // which curl_free accepts.
        Curl().free(h);
    }
    Curl().url_cleanup(u);
    return host;
}

// The trailing loop also strips CR and LF because curl hands OnHeader each line with its line
// ending: " text/html\r\n" becomes "text/html".
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// State of one running call. curl holds raw pointers to this object, its errorBuffer and its
// header list, so it must stay at one address until Release has cleaned up the easy handle;
// active_ therefore stores it by unique_ptr.
struct Transfer {
    std::shared_ptr<HttpCall> call;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // The limit is tested before appending, so the body never grows past it: with a limit of 100
    // and 90 bytes held, a chunk of 20 is dropped whole. This also covers answers that announce no
    // length, which CURLOPT_MAXFILESIZE_LARGE cannot judge in advance.
    if (t->response.body.size() + n > t->call->request().maxBodyBytes) {
        t->tooLarge = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    t->response.body.append(data, n);
    return n;
}

// curl passes one complete header line per call, without a terminating zero, so the length has to
// come from size * count. Returning anything other than that count would make curl fail the
// transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new response begins (after 100 Continue or a redirect): forget the previous one.
        t->response.headers = {};
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        t->response.headers.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return n;
}

HttpOutcome MapCode(CURLcode code, bool tooLarge) {
    // Must come before the switch: OnBody's abort arrives as CURLE_WRITE_ERROR, which the default
    // case would report as ConnectFailed.
    if (tooLarge) return HttpOutcome::TooLarge;
    switch (code) {
        case CURLE_OK:
            return HttpOutcome::Ok;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpOutcome::TimedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpOutcome::TooLarge;
        // CancelRequested passes this code to Finish itself to mark a cancelled call.
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpOutcome::Cancelled;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpOutcome::Refused;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return HttpOutcome::TlsFailed;
        // Catches the remaining codes, so a failed name lookup, a refused connection and a
        // connection lost halfway all end up here.
        default:
            return HttpOutcome::ConnectFailed;
    }
}

// The I/O thread owns active_ and the transfers. Other threads reach it through the queues and
// stop_, all guarded by mutex_, and through multi_wakeup, which curl allows from any thread. A
// call travels from Start through incoming_, Begin, active_, Finish and finished_ to Poll, which
// completes it.
class CurlBackend : public HttpBackend {
  public:
    explicit CurlBackend(CurlOptions options) {
        static std::once_flag once;
        std::call_once(once, [] {
            Curl().global_init(CURL_GLOBAL_DEFAULT);
            // The TLS library registers its exit clean-up during that initialisation. The app's
            // backend lives in a static made before it, so it would be destroyed after that
            // clean-up: its I/O thread would end once the per-thread TLS state can no longer be
            // freed, and its connections would be closed on a library already shut down.
            // Handlers run in reverse order, so this one ends the backend first.
            std::atexit([] { Http::SetBackend(nullptr); });
        });
        options_ = std::move(options);
        multi_ = Curl().multi_init();
        share_ = Curl().share_init();
        // Sharing lets a new easy handle reuse TLS sessions and DNS answers from earlier ones. No
        // lock callbacks are set on the share, which works because the transfers using it run on
        // the one I/O thread.
        Curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        Curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        Curl().multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
        // Started last, since Run uses options_, multi_ and share_ straight away.
        thread_ = std::thread([this] { Run(); });
    }

    // The order matters: active_ may be touched here only once join has returned, the easy handles
    // must go before the multi handle, and the share can be freed only when no easy handle uses
    // it. Calls still queued or running are dropped without Complete.
    ~CurlBackend() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        Curl().multi_wakeup(multi_);
        thread_.join();
        for (auto& [easy, t] : active_) Release(*t);
        active_.clear();
        Curl().multi_cleanup(multi_);
        Curl().share_cleanup(share_);
    }

    void Start(std::shared_ptr<HttpCall> call) override {
        if (auto why = CheckUrlPolicy(call->request().url)) {
            // Completed at the next poll like any other answer.
            HttpResponse r;
            r.outcome = HttpOutcome::Refused;
            r.error = *why;
            std::lock_guard lock(mutex_);
            finished_.emplace_back(std::move(call), std::move(r));
            return;
        }
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(call));
        }
        // A wake-up sent while the I/O thread is not polling is kept and makes its next multi_poll
        // return at once, so the new call does not wait for the timeout.
        Curl().multi_wakeup(multi_);
    }

    void Poll() override {
        std::deque<std::pair<std::shared_ptr<HttpCall>, HttpResponse>> done;
        {
            std::lock_guard lock(mutex_);
            // Taking the whole queue lets Complete run without mutex_ held, so a completion that
            // calls Start does not deadlock. Anything finished meanwhile waits for the next Poll.
            done.swap(finished_);
        }
        for (auto& [call, response] : done) {
            if (!response.ok()) {
                log::Line("HTTP " + call->request().method + " to " + HostOf(call->request().url) +
                          ": " + std::string(OutcomeName(response.outcome)) +
                          (response.error.empty() ? "" : " (" + response.error + ")"));
            }
            call->Complete(std::move(response));
        }
    }

  private:
    // One CA file for curl, so its certificate-store cache (kept per multi handle) parses the
    // bundle once instead of on every new connection.
    void BuildTrustStore(const CurlOptions& options) {
        trust_ = TrustBundle::Build(options.caFile, options.systemBundle);
    }

    // The handle leaves the multi handle before it is cleaned up, and the header list is freed
    // last because curl uses the list without copying it.
    void Release(Transfer& t) {
        Curl().multi_remove_handle(multi_, t.easy);
        Curl().easy_cleanup(t.easy);
        Curl().slist_free_all(t.headerList);
        t.easy = nullptr;
        t.headerList = nullptr;
    }

    // Turns a queued call into a curl transfer, on the I/O thread. The request stays alive through
    // t->call, which matters because curl keeps pointers into it.
    void Begin(std::shared_ptr<HttpCall> call) {
        auto t = std::make_unique<Transfer>();
        t->call = std::move(call);
        const HttpRequest& rq = t->call->request();
        CURL* e = NewVerifiedTransfer(rq.url, trust_);
        t->easy = e;
        Curl().easy_setopt(e, CURLOPT_SHARE, share_);
        long total = static_cast<long>(rq.timeout.count());
        // curl reads a timeout of 0 as no limit, so zero and negative values become 30 seconds.
        // Connecting gets at most 15 seconds of the total: 60000 gives 15000, while 5000 stays
        // 5000.
        if (total <= 0) total = 30000;
        Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, total);
        Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(total, 15000L));
        Curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(rq.maxBodyBytes));
        Curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        Curl().easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        Curl().easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        Curl().easy_setopt(e, CURLOPT_PRIVATE, t.get());
        if (rq.method == "POST") {
            Curl().easy_setopt(e, CURLOPT_POST, 1L);
            // curl does not copy the body; it reads it from the request while sending. The
            // explicit size below lets the body contain zero bytes.
            Curl().easy_setopt(e, CURLOPT_POSTFIELDS, rq.body.data());
            Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(rq.body.size()));
        } else if (rq.method != "GET") {
            Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, rq.method.c_str());
        }
        bool hasExpect = false;
        for (const auto& [k, v] : rq.headers.entries()) {
            // Header lines must not smuggle further lines.
            if (k.find_first_of("\r\n:") != std::string::npos ||
                v.find_first_of("\r\n") != std::string::npos) {
                // Drops just this header; the call still goes out with the others.
                continue;
            }
            if (HeaderNameEquals(k, "Expect")) hasExpect = true;
            // curl's list syntax sends an empty header when the name ends in ';'. "Name:" with
            // nothing after it would instead tell curl to leave that header out.
            std::string line = v.empty() ? k + ";" : k + ": " + v;
            t->headerList = Curl().slist_append(t->headerList, line.c_str());
        }
        // Turns off the "Expect: 100-continue" that curl may add to larger POSTs, which can hold
        // back the body while it waits for an interim answer. A caller's own Expect header is
        // respected.
        if (!hasExpect) t->headerList = Curl().slist_append(t->headerList, "Expect:");
        Curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
        Curl().multi_add_handle(multi_, e);
        // Moving the unique_ptr leaves the Transfer at the same address, so the pointers given to
        // curl above stay valid.
        active_[e] = std::move(t);
    }

    // Common end for completed and cancelled transfers. The entry leaves active_ first, so a
    // second call for the same handle finds nothing and returns.
    void Finish(CURL* easy, CURLcode code) {
        auto it = active_.find(easy);
        if (it == active_.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        active_.erase(it);
        HttpResponse r = std::move(t->response);
        r.outcome = MapCode(code, t->tooLarge);
        // Ok means that the exchange completed, whatever the HTTP status: a 404 lands here with
        // httpCode 404. The status must be read before Release frees the handle.
        if (r.outcome == HttpOutcome::Ok) {
            long status = 0;
            Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            r.httpCode = static_cast<int>(status);
        } else {
            // curl does not fill the buffer for every failure, and a cancel leaves it empty unless
            // curl wrote to it earlier, so the generic text for the code stands in.
            r.error = t->errorBuffer[0] ? t->errorBuffer : Curl().easy_strerror(code);
        }
        Release(*t);
        std::lock_guard lock(mutex_);
        finished_.emplace_back(std::move(t->call), std::move(r));
    }

    void CancelRequested() {
        // Collected first because Finish erases from active_, which would invalidate the iterator
        // of a loop running over it.
        std::vector<CURL*> cancelled;
        for (auto& [easy, t] : active_) {
            if (t->call->cancelRequested()) cancelled.push_back(easy);
        }
        for (CURL* easy : cancelled) Finish(easy, CURLE_ABORTED_BY_CALLBACK);
    }

    void Run() {
        // Reading the CA bundle takes a while; it happens here, off the main thread.
        BuildTrustStore(options_);
        for (;;) {
            std::deque<std::shared_ptr<HttpCall>> fresh;
            {
                std::lock_guard lock(mutex_);
                // Checked once per round. The destructor sets stop_ before its wake-up, so a
                // thread waiting in multi_poll comes round and sees it.
                if (stop_) return;
                fresh.swap(incoming_);
            }
            for (auto& c : fresh) {
                // A call cancelled while still queued gets its answer without a curl handle ever
                // being made for it.
                if (c->cancelRequested()) {
                    HttpResponse r;
                    r.outcome = HttpOutcome::Cancelled;
                    std::lock_guard lock(mutex_);
                    finished_.emplace_back(std::move(c), std::move(r));
                } else {
                    Begin(std::move(c));
                }
            }
            CancelRequested();
            int running = 0;
            Curl().multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* m = Curl().multi_info_read(multi_, &left)) {
                // The message is no longer valid once its handle is removed from the multi handle,
                // which Finish does; both values are read as arguments before that happens.
                if (m->msg == CURLMSG_DONE) Finish(m->easy_handle, m->data.result);
            }
            // Wakes on socket activity, on curl_multi_wakeup (new call, stop), or after 100 ms
            // to look at cancel requests.
            Curl().multi_poll(multi_, nullptr, 0, active_.empty() ? 1000 : 100, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    CurlOptions options_;
    TrustBundle trust_;  // written by the I/O thread before its first transfer
    std::thread thread_;
    std::map<CURL*, std::unique_ptr<Transfer>> active_;  // I/O thread only

    std::mutex mutex_;
    bool stop_ = false;
    std::deque<std::shared_ptr<HttpCall>> incoming_;
    std::deque<std::pair<std::shared_ptr<HttpCall>, HttpResponse>> finished_;
};

}  // namespace

// Returns nothing when the URL may be fetched, otherwise the reason for refusing it. Text without
// a scheme, such as "example.com/x", or with a scheme curl does not know fails the parse and
// counts as malformed.
std::optional<std::string> CheckUrlPolicy(std::string_view url) {
    CURLU* u = Curl().url();
    std::string scheme;
    std::string host;
    bool parsed = Curl().url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK;
    if (parsed) {
        char* s = nullptr;
        char* h = nullptr;
        if (Curl().url_get(u, CURLUPART_SCHEME, &s, 0) == CURLUE_OK && s) scheme = s;
        if (Curl().url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
        Curl().free(s);
        Curl().free(h);
    }
    Curl().url_cleanup(u);
    if (!parsed || host.empty()) return "malformed URL";
    if (scheme == "https") return std::nullopt;
    if (scheme != "http") return "unsupported scheme " + scheme;
    if (!IsLoopbackHost(host)) return "plain http is allowed only to loopback hosts";
    return std::nullopt;
}

std::shared_ptr<HttpBackend> MakeCurlBackend(CurlOptions options) {
    return std::make_shared<CurlBackend>(std::move(options));
}

std::shared_ptr<HttpBackend> MakeCurlBackend() {
    CurlOptions o;
    o.caFile = Settings::Get().caFile;
    return MakeCurlBackend(std::move(o));
}

}  // namespace ab::platform
