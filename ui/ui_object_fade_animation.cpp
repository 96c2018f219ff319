/*
 * Fades widgets in by blending each from a zero-alpha copy of its recorded colour to that colour.
 * The colour lists match the view's widget lists index by index and are filled on the first show
 * or hide. Playing stops the running task before starting another, and both stopping and disabling
 * leave the full colours showing.
 */
#include "ui/ui_object_fade_animation.hpp"

#include "core/view_check.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/game_object.hpp"

namespace ab {

void UIObjectFadeAnimation::SetView(View view) {
    if (view.fadeImages.empty() && view.fadeTexts.empty())
        ReportSceneBuildError(
            "UIObjectFadeAnimation: the view parts \"fadeImages\" and "
            "\"fadeTexts\" are both empty");
    view_ = std::move(view);
    acquiredInitialColors_ = false;
}

void UIObjectFadeAnimation::GetInitialColors() {
    // Recording again in the middle of a fade would take half-faded colours as the target.
    if (acquiredInitialColors_) return;
    // A widget that is already gone keeps its slot (as white) so the lists stay aligned.
    for (auto& r : view_.fadeImages) {
        ui::Color c = r.get() ? r.get()->color() : ui::Color::White();
        initImageColors_.push_back(c);
        hideImageColors_.push_back(c.WithAlpha(0));
    }
    for (auto& r : view_.fadeTexts) {
        ui::Color c = r.get() ? r.get()->color() : ui::Color::White();
        initTextColors_.push_back(c);
        hideTextColors_.push_back(c.WithAlpha(0));
    }
    acquiredInitialColors_ = true;
}

void UIObjectFadeAnimation::Apply(const std::vector<ui::Color>& images,
                                  const std::vector<ui::Color>& texts) {
    // The shorter list sets the bound, and a widget that is gone is skipped.
    for (size_t i = 0; i < view_.fadeImages.size() && i < images.size(); ++i)
        if (auto* g = view_.fadeImages[i].get()) g->SetColor(images[i]);
    for (size_t i = 0; i < view_.fadeTexts.size() && i < texts.size(); ++i)
        if (auto* t = view_.fadeTexts[i].get()) t->SetColor(texts[i]);
}

void UIObjectFadeAnimation::ShowColors() {
    GetInitialColors();
    Apply(initImageColors_, initTextColors_);
}

void UIObjectFadeAnimation::HideColors() {
    GetInitialColors();
    Apply(hideImageColors_, hideTextColors_);
}

void UIObjectFadeAnimation::PlayFadeAnimation() {
    if (!gameObject().activeInHierarchy()) return;
    StopFadeAnimation();
    currentAnimationRoutine_ = StartTask(Fade());
}

void UIObjectFadeAnimation::StopFadeAnimation() {
    StopTask(currentAnimationRoutine_);
    currentAnimationRoutine_ = {};
    // A fade cut short would otherwise leave the widgets partly transparent.
    ShowColors();
}

void UIObjectFadeAnimation::OnEnable() {
    if (playOnEnable) PlayFadeAnimation();
}

void UIObjectFadeAnimation::OnDisable() {
    StopFadeAnimation();
}

engine::Task UIObjectFadeAnimation::Fade() {
    HideColors();
    co_await engine::EndOfFrame();
    co_await engine::WaitSeconds(startDelay);
    // Taken after the delay, so waiting uses up none of the fade time.
    double start = engine().time().time();
    for (;;) {
        double elapsed = engine().time().time() - start;
        // Leaving before the division keeps t below 1 and makes a total time of 0 end at once
        // instead of dividing by zero. With 2 seconds in total, 0.5 elapsed gives t = 0.25.
        if (elapsed >= totalAnimTime) break;
        float t = static_cast<float>(elapsed / totalAnimTime);
        for (size_t i = 0; i < view_.fadeImages.size() && i < initImageColors_.size(); ++i)
            if (auto* g = view_.fadeImages[i].get())
                g->SetColor(ui::Lerp(hideImageColors_[i], initImageColors_[i], t));
        for (size_t i = 0; i < view_.fadeTexts.size() && i < initTextColors_.size(); ++i)
            if (auto* g = view_.fadeTexts[i].get())
                g->SetColor(ui::Lerp(hideTextColors_[i], initTextColors_[i], t));
        co_await engine::NextFrame();
    }
    // The loop ends without drawing t = 1, so the exact recorded colours are set here.
    ShowColors();
}

}  // namespace ab
