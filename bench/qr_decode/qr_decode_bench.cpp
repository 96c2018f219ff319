// One QR decode per 1280 x 720 camera frame (goal: median at most 5 ms), and what a scanning
// frame costs the main thread when the decode runs on the scanner's thread (goal: the frame
// that decodes under 8 ms). Times per decode or frame are reported as counters in milliseconds:
// median, p95 and max over the iteration's samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "platform/camera.hpp"
#include "platform/pixels.hpp"
#include "platform/qr.hpp"
#include "platform/qr_scanner.hpp"
#include "service/seed_domain.hpp"

using namespace ab::platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1280, kH = 720;

// A camera-like frame: a soft noisy grey, with the seed's connection code in it or not.
std::vector<std::uint8_t> Frame(bool withCode) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH * 4);
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        auto v = static_cast<std::uint8_t>(110 + rng() % 40);
        px[i] = px[i + 1] = px[i + 2] = v;
        px[i + 3] = 255;
    }
    if (!withCode) return px;
    ab::service::ServiceConfig cfg;
    std::string png = ab::service::QrPng(ab::service::DemoQrPayload(cfg));
    RgbaImage qr;
    std::string error;
    PngToRgba({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, qr, error);
    int ox = (kW - qr.width) / 2, oy = (kH - qr.height) / 2;
    for (int y = 0; y < qr.height; ++y)
        std::copy_n(&qr.rgba[static_cast<std::size_t>(y) * qr.width * 4], qr.width * 4,
                    &px[(static_cast<std::size_t>(y + oy) * kW + ox) * 4]);
    return px;
}

void Report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["max_ms"] = ms.back();
}

void BM_DecodeFrame(benchmark::State& state) {
    const bool withCode = state.range(0) != 0;
    auto px = Frame(withCode);
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto text = DecodeQr(px.data(), kW, kH);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (text.has_value() != withCode) state.SkipWithError("wrong decode result");
        benchmark::DoNotOptimize(text);
    }
    Report(state, ms);
}
BENCHMARK(BM_DecodeFrame)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("code")
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// Main-thread part of scanning frames: take the newest camera frame, hand it to the scanner,
// look for a result. Each iteration is one frame at 60 frames per second.
void BM_ScanningFrame(benchmark::State& state) {
    auto px = std::make_shared<const std::vector<std::uint8_t>>(Frame(true));
    CameraFrame frame;
    frame.width = kW;
    frame.height = kH;
    frame.rgba = px;
    QrScanner scanner;
    std::vector<double> ms;
    int found = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        scanner.Offer(frame);
        if (scanner.TakeResult()) ++found;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
    }
    Report(state, ms);
    state.counters["codes_found"] = found;
}
BENCHMARK(BM_ScanningFrame)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
