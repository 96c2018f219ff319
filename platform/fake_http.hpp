#pragma once
// FakeHttp: a scripted HTTP backend for tests. Queue answers per route or URL prefix, let the
// code under test run frame by frame (each Http::PollCompleted() is one frame), then inspect
// every request that was sent.
//
//   auto fake = std::make_shared<FakeHttp>();
//   ScopedHttpBackend use(fake);
//   fake->Queue("toyon", FakeAnswer::Service(R"({"b":"1"})"));      // STATUS 200, scrambled
//   fake->Queue("toyon", FakeAnswer::Service("{}", "420"));
//   fake->Queue("https://img.test/", FakeAnswer::Body(pngBytes, {{"Content-Type","image/png"}}));
//   ... run frames ...
//   EXPECT_EQ(fake->CountTo("toyon"), 2);
//   EXPECT_EQ(FakeHttp::ServiceParams(fake->Requests()[0]), "a=12");
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.hpp"

namespace ab::platform {

struct FakeAnswer {
    HttpOutcome outcome = HttpOutcome::Ok;
    int httpCode = 200;
    HeaderTable headers;  // include {"STATUS", "200"} for service answers
    std::string body;
    int delayFrames = 0;  // 0: completes at the first poll after it was sent

    // A service answer: `plainJson` scrambled with Settings::Get().codecKey and a STATUS header
    // (none when `status` is empty).
    static FakeAnswer Service(std::string_view plainJson, std::string status = "200");
    // A plain answer (pictures, provider endpoints), HTTP code 200 unless given.
    static FakeAnswer Body(std::string body, HeaderTable headers = {}, int httpCode = 200);
    // A transport failure: no headers, no body.
    static FakeAnswer Failure(HttpOutcome outcome = HttpOutcome::ConnectFailed);
    FakeAnswer&& After(int frames) && {
        delayFrames = frames;
        return std::move(*this);
    }
};

class FakeHttp : public HttpBackend {
  public:
    // Answers, in order, requests that match `pattern`: the URL starts with it, or the URL's
    // path (before '?') ends with "/" + pattern. The longest matching pattern with an answer
    // left wins.
    void Queue(std::string pattern, FakeAnswer answer);
    // Answer used for `pattern` whenever its queue is empty (kept, not consumed).
    void Always(std::string pattern, FakeAnswer answer);
    // Answer for requests that match nothing; default: connection failure.
    void SetFallback(FakeAnswer answer) { fallback_ = std::move(answer); }
    // While held, no call completes (a request "in flight" for as long as a test needs).
    void Hold(bool on) { held_ = on; }

    const std::vector<HttpRequest>& Requests() const { return sent_; }
    std::vector<HttpRequest> RequestsTo(std::string_view pattern) const;
    int CountTo(std::string_view pattern) const;
    void ClearRequests() { sent_.clear(); }
    // Calls sent but not completed yet.
    int InFlight() const { return static_cast<int>(inflight_.size()); }
    // Queued answers not used yet (all patterns).
    int Unused() const;

    // The parameter string of a service request: its "ed" query value descrambled with
    // Settings::Get().codecKey. None when there is no such value or it does not descramble.
    static std::optional<std::string> ServiceParams(const HttpRequest& request);
    static bool Matches(std::string_view pattern, std::string_view url);

    void Start(std::shared_ptr<HttpCall> call) override;
    void Poll() override;

  private:
    struct Flight {
        std::shared_ptr<HttpCall> call;
        FakeAnswer answer;
        int framesLeft;
    };
    FakeAnswer Pick(std::string_view url);

    std::map<std::string, std::deque<FakeAnswer>, std::less<>> queues_;
    std::map<std::string, FakeAnswer, std::less<>> always_;
    FakeAnswer fallback_ = FakeAnswer::Failure();
    std::vector<HttpRequest> sent_;
    std::vector<Flight> inflight_;
    bool held_ = false;
};

}  // namespace ab::platform
