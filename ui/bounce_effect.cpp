/*
 * Runs one pulse task per component, which scales the object's rectangle up and down until it is
 * stopped. Starting goes through stopping first, so a restart begins at scale 1 and two pulses
 * never run together.
 */
#include "ui/bounce_effect.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void BounceEffect::Start() {
    if (isScreenSpace)
        rTransform_ = ui::RectOf(&gameObject());
    else
        tForm_ = ui::RectOf(&gameObject());
    StartBounce();
}

void BounceEffect::OnEnable() {
    if (restartAnimOnActiveSelf) StartBounce();
}

void BounceEffect::OnDisable() {
    StopBounce();
}

void BounceEffect::StartBounce() {
    StopBounce();
    if (!gameObject().activeInHierarchy()) return;
    pulse_ = StartTask(Pulse());
}

void BounceEffect::StopBounce() {
    StopTask(pulse_);
    pulse_ = {};
    if (auto* rt = rTransform_.get()) rt->SetLocalScale({1, 1, 1});
    if (auto* t = tForm_.get()) t->SetLocalScale({1, 1, 1});
}

engine::Task BounceEffect::Pulse() {
    engine::Ref<ui::RectTransform> target = rTransform_ ? rTransform_ : tForm_;
    // Neither field is filled before Start has run, so a pulse begun earlier ends here.
    if (!target) co_return;
    const ui::Vec3 one{1, 1, 1};
    if (auto* t = target.get()) t->SetLocalScale(one);
    bool growing = true;
    double start = engine().time().time();
    for (;;) {
        if (stopAnimation) co_return;
        auto* t = target.get();
        if (!t) co_return;
        double now = engine().time().time();
        double elapsed = now - start;
        if (elapsed >= animationCycleTime) {
            growing = !growing;
            start = now;
        } else {
            // With a 0.5 s half, 0.25 s gives k = 0.5: this frame covers half of the distance
            // still left from the current scale, not from the half's first scale.
            float k = static_cast<float>(elapsed / animationCycleTime);
            t->SetLocalScale(ui::Lerp(t->localScale(), growing ? targetScale : one, k));
        }
        co_await engine::NextFrame();
    }
}

}  // namespace ab
