#pragma once
// TestApp: a headless engine on a manual clock, for tests. Frames take no real time.
//
//   TestApp app;
//   app.engine().RegisterScene("Login", BuildLogin);
//   app.LoadScene("Login");                      // loads and runs one frame
//   ASSERT_TRUE(app.RunUntil([&] { return done; }, 5.0));
//   app.Tap(270, 480);                           // bottom-left screen pixels
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/engine.hpp"
#include "engine/core/time.hpp"

namespace ab::engine {

class TestApp {
  public:
    // The screen starts at width x height pixels, portrait.
    explicit TestApp(int width = 540, int height = 960);
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    Engine& engine() { return *engine_; }
    ManualClock& clock() { return clock_; }

    // Advances the clock by dt seconds and runs one frame.
    void Frame(double dt = 1.0 / 60);
    // Runs n frames of dt seconds each.
    void RunFrames(int n, double dt = 1.0 / 60);
    // Runs frames at `fps` until `seconds` of clock time have passed (at least one frame).
    void RunFor(double seconds, double fps = 60);
    // Runs frames at `fps` until pred() holds (checked before the first frame and after each
    // one). False when timeoutSeconds of clock time pass first.
    bool RunUntil(const std::function<bool()>& pred, double timeoutSeconds, double fps = 60);
    // LoadScene then one frame (the load happens at that frame's boundary).
    void LoadScene(std::string name);

    // Pointer helpers; coordinates are screen pixels, origin bottom-left. Each runs frames.
    void Tap(float x, float y);  // press (one frame), release (one frame)
    void Drag(float x0, float y0, float x1, float y1, int steps = 10);
    // Queues one touch event for the next frame (no frame is run).
    void Touch(int fingerId, TouchPhase phase, float x, float y);
    void PressKey(KeyCode key);        // down (one frame), up (one frame)
    void Type(std::string_view utf8);  // one frame with the text

    GameObject* FindPath(std::string_view path) const { return engine_->FindPath(path); }

  private:
    ManualClock clock_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace ab::engine
