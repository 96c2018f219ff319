#pragma once
// Saves power by lowering the frame rate while nobody touches the screen: 60 frames per second
// while there is input, then 30, 15 and 5 after 30 s, 5 min and 10 min without input. Any input
// brings 60 back in the same frame. A screen that needs a steady rate (the video player) pins
// one with OverrideAdaptive and hands control back with ResumeAdaptive. The battery saver caps
// the rate at 30 and drops to 5 after a minute without input.
#include "core/game_instance_information.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace ab {

class AdaptiveFramerateManager : public engine::Component {
  public:
    // The first controller that woke; a later one does not replace it while it lives.
    static inline engine::Ref<AdaptiveFramerateManager> instance;

    // Master switch; when false nothing here changes the rate.
    bool enableAdaptiveFramerate = true;
    static constexpr float timeToMedium = 30;
    static constexpr float timeToLow = 300;
    static constexpr float timeToLowest = 600;
    // Time of the last input or resume (unscaled app seconds); 0 means not yet set.
    double timer() const { return timer_; }
    // False while a caller has pinned the rate.
    bool autoAdjust() const { return autoAdjust_; }

    // Battery saver (the settings page's switch, kept in the preferences): while on, the rate
    // is at most 30 frames per second and drops to 5 after a minute without input. A pinned
    // rate (the video player's) is left as it is.
    static constexpr float saverTimeToLowest = 60;
    bool batterySaver() const { return batterySaver_; }
    void SetBatterySaver(bool on);
    // The preferences key of the switch.
    static constexpr const char* kBatterySaverKey = "batterySaver";

    // Pins the rate: input and idleness no longer change it.
    void OverrideAdaptive(int targetFramerate);
    // Back to adaptive mode at 60 frames per second with a fresh idle time.
    void ResumeAdaptive();

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    double Now() const;
    FramerateTarget TopRate() const;
    bool batterySaver_ = false;
    double timer_ = 0;
    bool autoAdjust_ = true;
};

}  // namespace ab
