// How long the main thread spends per frame while 20 HTTPS requests are in flight: they are
// all started in one frame against a local TLS server, and frames then poll until every
// answer has arrived. The reported time of an iteration is its longest frame (goal: < 4 ms).
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/log.hpp"
#include "platform/http.hpp"
#include "tests/unit/platform/temp_dir.hpp"
#include "tests/unit/platform/test_certs.hpp"

using namespace ab::platform;
using Clock = std::chrono::steady_clock;

namespace {

struct TlsServer {
    ab::testing::TempDir dir;
    ab::testing::TestPki pki{dir.path()};
    ab::testing::CertFiles files = pki.Good();
    httplib::SSLServer server{files.cert.c_str(), files.key.c_str()};
    std::thread thread;
    int port = 0;

    TlsServer() {
        server.Get("/api/toyon", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("STATUS", "200");
            res.set_content(std::string(2048, 'a'), "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TlsServer() {
        server.stop();
        thread.join();
    }
};

void BM_TwentyHttpsRequestsStartedInOneFrame(benchmark::State& state) {
    ab::log::SetEnabled(false);
    static TlsServer server;
    const std::string url = "https://localhost:" + std::to_string(server.port) + "/api/toyon";
    double worstMs = 0;
    double framesTotal = 0;
    for (auto _ : state) {
        // A fresh backend each time, so every request pays for a new TLS connection.
        state.PauseTiming();
        auto backend = MakeCurlBackend({.caFile = server.pki.CaFile(), .systemBundle = {}});
        ScopedHttpBackend use(backend);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // I/O thread warm-up
        state.ResumeTiming();

        std::vector<RequestHandle> handles;
        double longest = 0;
        int frames = 0;
        auto t0 = Clock::now();
        Http::PollCompleted();
        for (int i = 0; i < 20; ++i) handles.push_back(Http::Get(url, {{"velKey", "k"}}));
        longest = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ++frames;
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            // The rest of a 60 fps frame is spent elsewhere (update, render, pacing).
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            auto f0 = Clock::now();
            Http::PollCompleted();
            bool all = std::all_of(handles.begin(), handles.end(),
                                   [](const RequestHandle& h) { return h.done(); });
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
            ++frames;
            if (all) break;
        }
        state.SetIterationTime(longest / 1000.0);
        worstMs = std::max(worstMs, longest);
        framesTotal += frames;
        for (const auto& h : handles) {
            if (!h.done() || h.response().httpCode != 200) {
                state.SkipWithError("a request did not succeed");
                break;
            }
        }
        state.PauseTiming();
        handles.clear();
        state.ResumeTiming();
    }
    state.counters["worst_frame_ms"] = worstMs;
    state.counters["frames_per_burst"] = framesTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TwentyHttpsRequestsStartedInOneFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
