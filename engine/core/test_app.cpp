/*
 * Drives an engine by hand: Frame advances the manual clock first and then runs the engine once,
 * so that frame already sees the new time. The run loops and most input helpers are built on it,
 * injecting each input before the frame meant to receive it.
 */
#include "engine/core/test_app.hpp"

#include <cmath>

namespace ab::engine {

TestApp::TestApp(int width, int height) : engine_(std::make_unique<Engine>(clock_)) {
    engine_->screen().SetSize(width, height);
}

TestApp::~TestApp() = default;

void TestApp::Frame(double dt) {
    clock_.Advance(dt);
    engine_->RunFrame();
}

void TestApp::RunFrames(int n, double dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
}

void TestApp::RunFor(double seconds, double fps) {
    if (fps <= 0) fps = 60;
    double end = clock_.Now() + seconds;
    // Whole frames at 1/fps; a final shorter one lands exactly on the end time.
    do {
        double dt = std::min(1.0 / fps, end - clock_.Now());
        // With zero or negative seconds nothing is left to run, so one full frame is used.
        // Otherwise RunFor(0.04, 60) takes two frames of 1/60 and a last one of about 0.0067.
        if (dt < 1e-12) dt = 1.0 / fps;
        Frame(dt);
    } while (clock_.Now() < end - 1e-9);
}

bool TestApp::RunUntil(const std::function<bool()>& pred, double timeoutSeconds, double fps) {
    if (fps <= 0) fps = 60;
    if (pred()) return true;
    double end = clock_.Now() + timeoutSeconds;
    // Frames are not shortened here: a timeout of 0.04 at 60 fps runs three and stops at 0.05. The
    // tolerance keeps rounding in the summed steps from adding another.
    while (clock_.Now() < end - 1e-9) {
        Frame(1.0 / fps);
        if (pred()) return true;
    }
    return false;
}

void TestApp::LoadScene(std::string name) {
    engine_->LoadScene(std::move(name));
    Frame();
}

void TestApp::Tap(float x, float y) {
    auto& in = engine_->input();
    in.InjectTouch(0, TouchPhase::Began, {x, y});
    Frame();
    in.InjectTouch(0, TouchPhase::Ended, {x, y});
    Frame();
}

void TestApp::Drag(float x0, float y0, float x1, float y1, int steps) {
    auto& in = engine_->input();
    if (steps < 1) steps = 1;
    in.InjectTouch(0, TouchPhase::Began, {x0, y0});
    Frame();
    for (int i = 1; i <= steps; ++i) {
        // Ends at 1, so the last move reaches the end point before the release; four steps from 0
        // to 100 give 25, 50, 75, 100.
        float k = static_cast<float>(i) / static_cast<float>(steps);
        in.InjectTouch(0, TouchPhase::Moved, {x0 + (x1 - x0) * k, y0 + (y1 - y0) * k});
        Frame();
    }
    in.InjectTouch(0, TouchPhase::Ended, {x1, y1});
    Frame();
}

void TestApp::Touch(int fingerId, TouchPhase phase, float x, float y) {
    engine_->input().InjectTouch(fingerId, phase, {x, y});
}

void TestApp::PressKey(KeyCode key) {
    engine_->input().InjectKey(key, true);
    Frame();
    engine_->input().InjectKey(key, false);
    Frame();
}

void TestApp::Type(std::string_view utf8) {
    engine_->input().InjectText(utf8);
    Frame();
}

}  // namespace ab::engine
