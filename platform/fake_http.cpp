/*
 * Plays a scripted server: an answer is chosen the moment a request is sent, and handed over in a
 * later Poll(). Answers must therefore be set up before the code under test sends. Sent requests
 * are recorded separately from the calls in flight, so they can be inspected after completion.
 */
#include "platform/fake_http.hpp"

#include "platform/settings.hpp"
#include "platform/uri.hpp"
#include "protocol/scrambler.hpp"

namespace ab::platform {

// The key is read when the answer is built, so a test that changes codecKey must do so first.
FakeAnswer FakeAnswer::Service(std::string_view plainJson, std::string status) {
    FakeAnswer a;
    a.body = protocol::Encode(plainJson, Settings::Get().codecKey);
    if (!status.empty()) a.headers.Add("STATUS", std::move(status));
    return a;
}

FakeAnswer FakeAnswer::Body(std::string body, HeaderTable headers, int httpCode) {
    FakeAnswer a;
    a.body = std::move(body);
    a.headers = std::move(headers);
    a.httpCode = httpCode;
    return a;
}

FakeAnswer FakeAnswer::Failure(HttpOutcome outcome) {
    FakeAnswer a;
    a.outcome = outcome;
    a.httpCode = 0;
    return a;
}

// "toyon" matches "/a/toyon?ed=1" but not "/mytoyon", where the character before the match is 'y'
// and not '/'. The size test comes first because it keeps the index of that character from
// wrapping below zero.
bool FakeHttp::Matches(std::string_view pattern, std::string_view url) {
    if (pattern.empty()) return false;
    if (url.starts_with(pattern)) return true;
    std::string_view path = url.substr(0, url.find('?'));
    return path.size() > pattern.size() && path.ends_with(pattern) &&
           path[path.size() - pattern.size() - 1] == '/';
}

void FakeHttp::Queue(std::string pattern, FakeAnswer answer) {
    queues_[std::move(pattern)].push_back(std::move(answer));
}

void FakeHttp::Always(std::string pattern, FakeAnswer answer) {
    always_[std::move(pattern)] = std::move(answer);
}

FakeAnswer FakeHttp::Pick(std::string_view url) {
    std::deque<FakeAnswer>* bestQueue = nullptr;
    size_t bestLen = 0;
    for (auto& [pattern, q] : queues_) {
        // Used-up queues are passed over, so they don't hide a shorter pattern that still has an
        // answer.
        if (!q.empty() && pattern.size() > bestLen && Matches(pattern, url)) {
            bestQueue = &q;
            bestLen = pattern.size();
        }
    }
    const FakeAnswer* bestAlways = nullptr;
    for (const auto& [pattern, a] : always_) {
        // bestLen carries over from the queues, so a standing answer wins only with a strictly
        // longer pattern. With "toyon" in both, 5 > 5 is false and the queue goes first; a
        // standing "a/toyon" (7) beats it.
        if (pattern.size() > bestLen && Matches(pattern, url)) {
            bestAlways = &a;
            bestLen = pattern.size();
        }
    }
    if (bestAlways) return *bestAlways;
    if (bestQueue) {
        FakeAnswer a = std::move(bestQueue->front());
        bestQueue->pop_front();
        return a;
    }
    return fallback_;
}

void FakeHttp::Start(std::shared_ptr<HttpCall> call) {
    // Recorded even if the call is cancelled or never completes.
    sent_.push_back(call->request());
    FakeAnswer answer = Pick(call->request().url);
    int frames = answer.delayFrames;
    inflight_.push_back({std::move(call), std::move(answer), frames});
}

void FakeHttp::Poll() {
    // Nothing moves while held: delays don't count down and cancelled calls wait too.
    if (held_) return;
    // Complete from a snapshot: code reacting to a completion may send a new request, which
    // must wait for the next frame like a real one.
    std::vector<Flight> ready;
    std::vector<Flight> waiting;
    for (auto& f : inflight_) {
        // A delay of 2 is counted down in two polls and completes in the third. A cancelled call
        // skips the rest of its delay.
        if (f.call->cancelRequested() || f.framesLeft <= 0) {
            ready.push_back(std::move(f));
        } else {
            --f.framesLeft;
            waiting.push_back(std::move(f));
        }
    }
    inflight_ = std::move(waiting);
    for (auto& f : ready) {
        HttpResponse r;
        if (f.call->cancelRequested()) {
            r.outcome = HttpOutcome::Cancelled;
        } else {
            r.outcome = f.answer.outcome;
            r.httpCode = f.answer.httpCode;
            r.headers = f.answer.headers;
            r.body = f.answer.body;
            // A body of exactly the limit passes. For a larger one only the outcome is set, since
            // Complete() clears the code, headers and body of a failed transfer.
            if (r.body.size() > f.call->request().maxBodyBytes) {
                r.outcome = HttpOutcome::TooLarge;
            }
        }
        f.call->Complete(std::move(r));
    }
}

std::vector<HttpRequest> FakeHttp::RequestsTo(std::string_view pattern) const {
    std::vector<HttpRequest> out;
    for (const auto& r : sent_) {
        if (Matches(pattern, r.url)) out.push_back(r);
    }
    return out;
}

int FakeHttp::CountTo(std::string_view pattern) const {
    int n = 0;
    for (const auto& r : sent_) n += Matches(pattern, r.url) ? 1 : 0;
    return n;
}

// Standing answers from Always() are not counted, as they are never used up.
int FakeHttp::Unused() const {
    int n = 0;
    for (const auto& [p, q] : queues_) n += static_cast<int>(q.size());
    return n;
}

std::optional<std::string> FakeHttp::ServiceParams(const HttpRequest& request) {
    auto q = request.url.find('?');
    if (q == std::string::npos) return std::nullopt;
    auto params = ParseQuery(std::string_view(request.url).substr(q + 1));
    auto it = params.find("ed");
    if (it == params.end()) return std::nullopt;
    // Works only while codecKey is still the one the request was scrambled with.
    return protocol::Decode(it->second, Settings::Get().codecKey);
}

}  // namespace ab::platform
