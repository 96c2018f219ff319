/*
 * Keeps a recipient registered and its event stream open, turning stream events into inbox reports
 * and desktop notifications. Start publishes the stored recipient, then launches a second thread
 * where Run registers if needed, reads the stream until it ends, pauses and tries again. That
 * thread makes all transfers, and both transfers and pauses wait on one curl multi handle so that
 * Stop can wake either. The secure store is touched only from Start and Poll, so the stream thread
 * queues its changes in toStore_. The mutex mu_ guards that queue, the state and the multi handle
 * pointer.
 */
#include "platform/push_channel.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "platform/curl_transfer.hpp"
#include "platform/desktop_notifier.hpp"
#include "platform/event_stream.hpp"
#include "platform/http.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "platform/trust_bundle.hpp"
#include "platform/uri.hpp"
#include "protocol/push_channel.hpp"

namespace ab::platform {

namespace {

namespace wire = protocol::push_channel;
using namespace std::chrono_literals;

// Caps the registration answer and any answer that is not the stream; the stream itself has no
// such limit.
constexpr size_t kMaxAnswerBytes = 4096;
constexpr size_t kMaxCredentialChars = 128;
constexpr size_t kShownRemembered = 256;
// A stream that stayed open this long was healthy: the next pause starts short again.
constexpr auto kHealthyStream = 30s;

struct Registration {
    std::string id, secret;
};

// Both credentials are placed in header lines, so only 1 to 128 letters, digits, '-' and '_' pass.
// A space or a line break would change the header.
bool PlainToken(const std::string& s) {
    return !s.empty() && s.size() <= kMaxCredentialChars &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '-' || c == '_';
           });
}

// Reads both the channel's answer and the stored entry; extra keys such as the stored "channel"
// and "app" are ignored. Parsing without exceptions gives a discarded value for broken JSON, which
// fails the object test like any other wrong kind.
std::optional<Registration> ReadRegistration(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto id = j.find("id");
    auto secret = j.find("secret");
    if (id == j.end() || secret == j.end() || !id->is_string() || !secret->is_string())
        return std::nullopt;
    Registration r{id->get<std::string>(), secret->get<std::string>()};
    if (!PlainToken(r.id) || !PlainToken(r.secret)) return std::nullopt;
    return r;
}

// Start calls this before its thread exists, so curl's global set-up is finished before the first
// handle is made. Later calls do nothing.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        Curl().global_init(CURL_GLOBAL_DEFAULT);
        // Registered after the TLS library's own exit clean-up, so it runs first: the stream's
        // thread ends while TLS can still free its state.
        std::atexit([] { Push::Shutdown(); });
    });
}

// A return value other than the number of bytes offered makes curl fail the transfer with a write
// error. With 4000 bytes held, 96 more are taken, while 97 more end the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    auto* s = static_cast<std::string*>(out);
    if (s->size() + size * n > kMaxAnswerBytes) return 0;
    s->append(data, size * n);
    return size * n;
}

class Channel : public PushBackend {
  public:
    explicit Channel(PushChannelOptions o) : opt_(std::move(o)) {}
    ~Channel() override { Stop(); }

    void Start(const std::string& appId, PushInbox& inbox) override {
        // Ends an earlier run first: assigning to thread_ while it is still joinable would
        // terminate the process.
        Stop();
        InitCurlOnce();
        appId_ = appId;
        inbox_ = &inbox;
        stop_ = false;
        std::optional<Registration> stored = Stored();
        {
            // The stored id is reported before any connection is made, so the app has its
            // recipient id even when offline.
            std::lock_guard lk(mu_);
            state_ = {};
            state_.permissionStatus.enabled = opt_.desktopNotifications;
            if (stored) state_.subscriptionStatus.userId = stored->id;
            inbox.StateChanged(state_);
        }
        // Created after mu_ is released, because the availability callback takes mu_ through
        // UpdateState and the mutex is not recursive.
        if (opt_.desktopNotifications) {
            notifier_ = std::make_unique<DesktopNotifier>(
                opt_.appName, [this](PushNotification n) { inbox_->Opened(std::move(n)); },
                [this](bool available, const std::string&) {
                    UpdateState([&](PushState& s) { s.permissionStatus.enabled = available; });
                });
        }
        // Started last: the thread reads appId_, inbox_ and notifier_ without a lock, which holds
        // only because they are set before it starts and left alone until it is joined.
        thread_ = std::thread([this, stored] { Run(stored); });
    }

    void Poll() override {
        std::vector<std::optional<Registration>> changes;
        {
            // The queue is swapped out so that the store is written without holding mu_, and the
            // stream thread never waits for it.
            std::lock_guard lk(mu_);
            changes.swap(toStore_);
        }
        SecureStore& store = SecureStore::App();
        // Applied in the order queued. After a rejection the queue can hold "forget" followed by a
        // new registration; reversed, the new one would be deleted.
        for (const auto& r : changes) {
            if (!r) {
                store.Delete(opt_.storeKey);
                continue;
            }
            nlohmann::json j{
                {"channel", opt_.baseUrl}, {"app", appId_}, {"id", r->id}, {"secret", r->secret}};
            if (!store.Set(opt_.storeKey, j.dump()))
                log::Line("Push: the recipient could not be stored; it registers again next run");
        }
    }

    // The flag is set before the wake-up, so the woken thread finds it. A wake-up sent just before
    // the thread enters multi_poll still counts: curl makes the next poll return at once. If
    // multi_ is still null, the thread sees the flag at its first loop test.
    void Stop() override {
        stop_ = true;
        {
            std::lock_guard lk(mu_);
            if (multi_) Curl().multi_wakeup(multi_);
        }
        // Joined without holding mu_, which the thread needs to finish. The notifier goes only
        // afterwards, since OnEvent may still be using it.
        if (thread_.joinable()) thread_.join();
        notifier_.reset();
    }

  private:
    // Run leaves its loop on Stopped and drops the registration on Rejected. Failed and Ended both
    // keep it and lead to another attempt.
    enum class StreamEnd { Stopped, Rejected, Failed, Ended };

    // An entry made for another channel address or application id counts as none, so its secret is
    // not sent to a different address. The address is compared as exact text, including the final
    // '/'.
    std::optional<Registration> Stored() {
        std::optional<std::string> text = SecureStore::App().Get(opt_.storeKey);
        if (!text) return std::nullopt;
        nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
        if (!j.is_object() || j.value("channel", "") != opt_.baseUrl ||
            j.value("app", "") != appId_)
            return std::nullopt;
        return ReadRegistration(*text);
    }

    // The inbox is called with mu_ held, so reports arrive in the order the state changed.
    // StateChanged must therefore not call back into anything here that takes mu_.
    template <class Fn>
    void UpdateState(Fn fn) {
        std::lock_guard lk(mu_);
        fn(state_);
        if (inbox_) inbox_->StateChanged(state_);
    }

    // The body of the stream thread. `reg` is the recipient in use; while it is empty, no stream
    // is attempted.
    void Run(std::optional<Registration> reg) {
        {
            std::lock_guard lk(mu_);
            multi_ = Curl().multi_init();
        }
        trust_ = TrustBundle::Build(opt_.caFile, opt_.systemBundle);
        std::minstd_rand jitter{std::random_device{}()};
        auto pause = opt_.firstRetry;
        // Returns the current pause plus up to a fifth of it, and doubles the base for the next
        // call. With the default options the bases run 1, 2, 4, 8, 16, 32 and then 60 s, so the
        // longest wait is 72 s. Failed registrations and ended streams share this sequence.
        auto nextPause = [&] {
            auto p = pause;
            pause = std::min(opt_.maxRetry, pause * 2);
            // Apps that lost the same service do not all come back at the same moment.
            std::uniform_int_distribution<long> spread(0, static_cast<long>(p.count() / 5));
            return p + std::chrono::milliseconds(spread(jitter));
        };
        while (!stop_) {
            if (!reg) {
                reg = Register();
                if (stop_) break;
                if (!reg) {
                    Wait(nextPause());
                    continue;
                }
                {
                    std::lock_guard lk(mu_);
                    toStore_.push_back(reg);
                }
                UpdateState([&](PushState& s) { s.subscriptionStatus.userId = reg->id; });
            }
            auto opened = std::chrono::steady_clock::now();
            bool gotPush = false;
            StreamEnd end = Stream(*reg, gotPush);
            if (end == StreamEnd::Stopped) break;
            // The id is cleared from the state and a "forget" is queued, so neither the app nor
            // the next run goes on using the refused recipient. The new registration waits for the
            // pause below like any other retry.
            if (end == StreamEnd::Rejected) {
                log::Line("Push: the channel no longer knows this recipient; registering again");
                reg.reset();
                {
                    std::lock_guard lk(mu_);
                    toStore_.push_back(std::nullopt);
                }
                UpdateState([](PushState& s) { s.subscriptionStatus.userId.clear(); });
            }
            // The reset comes before nextPause, so a stream that delivered a push is followed by
            // the shortest pause even if it lasted only a second.
            if (gotPush || std::chrono::steady_clock::now() - opened >= kHealthyStream)
                pause = opt_.firstRetry;
            Wait(nextPause());
        }
        // Cleaned up and nulled under the lock, so that Stop cannot wake a handle that has been
        // freed. Perform has already removed its transfers from it.
        std::lock_guard lk(mu_);
        Curl().multi_cleanup(multi_);
        multi_ = nullptr;
    }

    // Waits, waking at once when stopped.
    void Wait(std::chrono::milliseconds d) {
        auto end = std::chrono::steady_clock::now() + d;
        while (!stop_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            // With no transfers attached, multi_poll simply sleeps until its timeout or a wake-up.
            // Each sleep is at most 60 s, which keeps the value within an int; the loop then works
            // out what is left.
            Curl().multi_poll(multi_, nullptr, 0,
                              static_cast<int>(std::min<long>(left.count(), 60000)), nullptr);
        }
    }

    // The buffer must hold CURL_ERROR_SIZE bytes and outlive the handle, as curl writes its
    // message there. It is emptied so that Why can tell whether a message was written.
    CURL* NewTransfer(const std::string& url, char* errorBuffer) {
        CURL* e = NewVerifiedTransfer(url, trust_);
        Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
        Curl().easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
        errorBuffer[0] = '\0';
        return e;
    }

    // Runs one transfer until it ends or the backend stops.
    CURLcode Perform(CURL* e) {
        Curl().multi_add_handle(multi_, e);
        // Stays the result when stop_ ends the loop before the transfer is done; callers test
        // stop_ before treating it as a failure.
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        while (!stop_) {
            int running = 0;
            Curl().multi_perform(multi_, &running);
            bool done = false;
            int queued = 0;
            while (CURLMsg* m = Curl().multi_info_read(multi_, &queued)) {
                if (m->msg == CURLMSG_DONE && m->easy_handle == e) {
                    result = m->data.result;
                    done = true;
                }
            }
            if (done) break;
            // Curl gives -1 when it has no timer pending. Such waits, and longer ones, become 1000
            // ms, though socket activity or a wake-up ends them sooner.
            long t = -1;
            Curl().multi_timeout(multi_, &t);
            if (t < 0 || t > 1000) t = 1000;
            Curl().multi_poll(multi_, nullptr, 0, static_cast<int>(t), nullptr);
        }
        // The handle must leave the multi handle before the caller cleans it up, on the stopped
        // path too.
        Curl().multi_remove_handle(multi_, e);
        return result;
    }

    std::string Why(CURLcode code, const char* errorBuffer) {
        return errorBuffer[0] ? errorBuffer : Curl().easy_strerror(code);
    }

    // Returns none on any failure, with the reason logged unless the backend is stopping; Run then
    // pauses and asks again.
    std::optional<Registration> Register() {
        std::string url = opt_.baseUrl + std::string(wire::kRegisterPath);
        if (auto why = CheckUrlPolicy(url)) {
            log::Line("Push: the channel address is refused: " + *why);
            return std::nullopt;
        }
        char errorBuffer[CURL_ERROR_SIZE];
        CURL* e = NewTransfer(url, errorBuffer);
        std::string body = "app_id=" + EscapeDataString(appId_);
        std::string answer;
        Curl().easy_setopt(e, CURLOPT_POST, 1L);
        // Curl does not copy these bytes, so `body` has to live until Perform returns.
        Curl().easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str());
        Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, 30000L);
        Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
        Curl().easy_setopt(e, CURLOPT_WRITEDATA, &answer);
        CURLcode rc = Perform(e);
        long code = 0;
        Curl().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
        // Taken before the clean-up, while the handle that filled the buffer still exists.
        std::string why = rc == CURLE_OK ? std::string() : Why(rc, errorBuffer);
        Curl().easy_cleanup(e);
        if (stop_) return std::nullopt;
        if (rc != CURLE_OK) {
            log::Line("Push: the channel could not be reached (" + why + ")");
            return std::nullopt;
        }
        if (code != 200 && code != 201) {
            log::Line("Push: the channel refused the registration (HTTP " + std::to_string(code) +
                      ")");
            return std::nullopt;
        }
        auto reg = ReadRegistration(answer);
        if (!reg) log::Line("Push: the channel's registration answer was not readable");
        return reg;
    }

    // What the write callback needs for one stream. A `code` of -1 means that no body byte has
    // arrived and the answer has not been judged yet.
    struct StreamState {
        Channel* self;
        CURL* easy;
        EventStreamReader* reader;
        long code = -1;
        bool isStream = false;
        std::string refusal;  // the first bytes of an answer that is not the stream
    };

    static size_t OnStreamBytes(char* data, size_t size, size_t n, void* p) {
        auto* st = static_cast<StreamState*>(p);
        size_t len = size * n;
        // The first body bytes come after the headers, so the status and type are known here and
        // are judged once. Only a 200 whose type begins with "text/event-stream" counts, which
        // also admits a "; charset=utf-8" suffix. `subscribed` thus turns true at the first byte,
        // not on connecting.
        if (st->code < 0) {
            Curl().easy_getinfo(st->easy, CURLINFO_RESPONSE_CODE, &st->code);
            char* type = nullptr;
            Curl().easy_getinfo(st->easy, CURLINFO_CONTENT_TYPE, &type);
            st->isStream =
                st->code == 200 && type && std::string_view(type).starts_with("text/event-stream");
            if (st->isStream) {
                log::Line("Push: the stream is open");
                st->self->UpdateState([](PushState& s) { s.subscriptionStatus.subscribed = true; });
            }
        }
        if (!st->isStream) {
            // An oversized answer ends the transfer, but its status is already in `code`, so a
            // long 404 page is still a rejection.
            if (st->refusal.size() + len > kMaxAnswerBytes) return 0;
            st->refusal.append(data, len);
            return len;
        }
        st->reader->Feed(std::string_view(data, len));
        return len;
    }

    StreamEnd Stream(const Registration& reg, bool& gotPush) {
        std::string url = opt_.baseUrl + std::string(wire::kStreamPath);
        if (auto why = CheckUrlPolicy(url)) {
            log::Line("Push: the channel address is refused: " + *why);
            return StreamEnd::Failed;
        }
        EventStreamReader reader([&](const StreamEvent& ev) { OnEvent(ev, gotPush); });
        // The stream resumes after the last push this run received.
        std::string lastId = lastEventId_;
        char errorBuffer[CURL_ERROR_SIZE];
        CURL* e = NewTransfer(url, errorBuffer);
        curl_slist* headers = nullptr;
        std::string recipient = std::string(wire::kRecipientHeader) + ": " + reg.id;
        std::string auth = "Authorization: Bearer " + reg.secret;
        headers = Curl().slist_append(headers, recipient.c_str());
        headers = Curl().slist_append(headers, auth.c_str());
        headers = Curl().slist_append(headers, "Accept: text/event-stream");
        headers = Curl().slist_append(headers, "Cache-Control: no-cache");
        std::string resume = "Last-Event-ID: " + lastId;
        if (!lastId.empty()) headers = Curl().slist_append(headers, resume.c_str());
        Curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        // The stream has no 30 s total limit like the registration, since it is meant to stay
        // open. Instead curl ends it when it runs below 1 byte per second for silenceLimit.
        Curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(opt_.silenceLimit.count()));
        StreamState st{this, e, &reader, -1, false, {}};
        Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnStreamBytes);
        Curl().easy_setopt(e, CURLOPT_WRITEDATA, &st);
        CURLcode rc = Perform(e);
        long code = st.code;
        // An answer without a body never reached OnStreamBytes, so its status is fetched here; an
        // empty 401 would otherwise go unnoticed. With no answer at all curl reports 0.
        if (code < 0) Curl().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
        std::string why = Why(rc, errorBuffer);
        Curl().easy_cleanup(e);
        Curl().slist_free_all(headers);
        // A stream that brought no event id leaves the earlier resume point in place.
        if (!reader.lastEventId().empty()) lastEventId_ = reader.lastEventId();
        if (st.isStream) {
            UpdateState([](PushState& s) { s.subscriptionStatus.subscribed = false; });
            if (reader.dropped())
                log::Line("Push: " + std::to_string(reader.dropped()) +
                          " broken event(s) on the stream were skipped");
        }
        if (stop_) return StreamEnd::Stopped;
        // Only these statuses give up the registration. A 500 or a lost connection returns Failed,
        // and the same recipient is tried again.
        if (code == 401 || code == 403 || code == 404) return StreamEnd::Rejected;
        if (st.isStream) {
            log::Line("Push: the stream ended (" + (rc == CURLE_OK ? std::string("closed") : why) +
                      ")");
            return StreamEnd::Ended;
        }
        if (rc != CURLE_OK && code <= 0) {
            log::Line("Push: the channel could not be reached (" + why + ")");
        } else {
            log::Line("Push: the channel answered HTTP " + std::to_string(code) +
                      " instead of the stream");
        }
        return StreamEnd::Failed;
    }

    // Runs on the stream thread, from inside Perform. Events of other types are passed over
    // silently, and unreadable ones do not count towards gotPush.
    void OnEvent(const StreamEvent& ev, bool& gotPush) {
        if (ev.type != wire::kPushEvent) return;
        std::string why;
        std::optional<PushNotification> n = ParsePushPayload(ev.data, &why);
        if (!n) {
            log::Line("Push: an event that is not a notification was skipped (" + why + ")");
            return;
        }
        gotPush = true;
        const std::string id = n->payload.notificationID;
        // Only the desktop notification is held back for a repeated id; the inbox still gets the
        // push. The set answers the lookup and the queue keeps the order of arrival, so the 257th
        // id pushes out the first. Both must change together.
        bool fresh = shown_.insert(id).second;
        if (fresh) {
            shownOrder_.push_back(id);
            if (shownOrder_.size() > kShownRemembered) {
                shown_.erase(shownOrder_.front());
                shownOrder_.pop_front();
            }
        }
        if (fresh && notifier_) notifier_->Show(*n);
        inbox_->Received(std::move(*n));
    }

    PushChannelOptions opt_;
    std::string appId_;
    PushInbox* inbox_ = nullptr;
    std::thread thread_;
    // Atomic because the stream thread's loops test it without taking mu_.
    std::atomic<bool> stop_{false};
    std::mutex mu_;  // multi_ (for the wake-up), toStore_, state_
    // Non-null only while Run is working; made, used and freed by the stream thread, with Stop
    // touching it just for the wake-up.
    CURLM* multi_ = nullptr;
    std::vector<std::optional<Registration>> toStore_;  // none: forget the stored one
    PushState state_;
    std::unique_ptr<DesktopNotifier> notifier_;
    // The stream thread only.
    TrustBundle trust_;
    std::string lastEventId_;
    std::set<std::string> shown_;
    std::deque<std::string> shownOrder_;
};

}  // namespace

// Only the address and the extra trust anchor come from the settings; the remaining options keep
// their defaults.
PushChannelOptions PushChannelOptionsFromSettings() {
    const Settings& s = Settings::Get();
    PushChannelOptions o;
    o.baseUrl = s.PushChannel();
    o.caFile = s.caFile;
    return o;
}

std::shared_ptr<PushBackend> MakePushChannel(PushChannelOptions options) {
    // The paths are appended directly to the address, so "host/push" becomes "host/push/". Both
    // spellings then also match the same stored registration. An empty address stays empty.
    if (!options.baseUrl.empty() && options.baseUrl.back() != '/') options.baseUrl += '/';
    return std::make_shared<Channel>(std::move(options));
}

}  // namespace ab::platform
