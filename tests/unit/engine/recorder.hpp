/*
 * Each lifecycle override appends one "tag:callback" string to a journal the test supplies, so the
 * order of events across several components can be compared with one literal list.
 */
#pragma once
// A component that writes every lifecycle callback it gets into a shared journal.
#include <string>
#include <vector>

#include "engine/core/engine.hpp"

namespace ab::engine::testing {

using Journal = std::vector<std::string>;

class Recorder : public Component {
  public:
    Recorder(Journal* j, std::string tag) : j_(j), tag_(std::move(tag)) {}
    // Clearing this drops both per-frame entries, Update and LateUpdate; the other callbacks still
    // report.
    bool recordUpdates = true;

  protected:
    void Awake() override { Put("Awake"); }
    void OnEnable() override { Put("OnEnable"); }
    void Start() override { Put("Start"); }
    void Update() override {
        if (recordUpdates) Put("Update");
    }
    void LateUpdate() override {
        if (recordUpdates) Put("LateUpdate");
    }
    void OnDisable() override { Put("OnDisable"); }
    void OnDestroy() override { Put("OnDestroy"); }
    void OnApplicationPause(bool p) override { Put(p ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Put("Quit"); }

  private:
    void Put(const char* what) { j_->push_back(tag_ + ":" + what); }
    // Borrowed and never checked for null; it must outlive the component, because OnDisable and
    // OnDestroy still write during teardown.
    Journal* j_;
    std::string tag_;
};

}  // namespace ab::engine::testing
