/*
 * Keeps the screen's size, density, orientation and full-screen flag, and emits one change signal
 * when a setter really alters something. The static Screen calls forward to the current engine's
 * state and fall back to zero, Portrait or false when there is no engine.
 */
#include "engine/core/screen.hpp"

#include <utility>

#include "engine/core/engine.hpp"

namespace ab::engine {

void ScreenState::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    changed_.Emit();
}

void ScreenState::SetDpi(float dpi) {
    if (dpi <= 0 || dpi == dpi_) return;
    dpi_ = dpi;
    changed_.Emit();
}

void ScreenState::SetOrientation(ScreenOrientation o) {
    if (o == orientation_) return;
    orientation_ = o;
    bool wantPortrait = o == ScreenOrientation::Portrait;
    // Height equal to width counts as portrait. 540x960 turned to LandscapeLeft becomes 960x540;
    // going on to LandscapeRight keeps that size but still emits, because the orientation itself
    // changed.
    if (wantPortrait != (height_ >= width_)) std::swap(width_, height_);
    changed_.Emit();
}

void ScreenState::SetFullScreen(bool on) {
    if (on == fullScreen_) return;
    fullScreen_ = on;
    changed_.Emit();
}

namespace {
ScreenState* S() {
    Engine* e = Engine::Current();
    return e ? &e->screen() : nullptr;
}
}  // namespace

int Screen::width() {
    return S() ? S()->width() : 0;
}
int Screen::height() {
    return S() ? S()->height() : 0;
}
float Screen::dpi() {
    return S() ? S()->dpi() : 0;
}
ScreenOrientation Screen::orientation() {
    return S() ? S()->orientation() : ScreenOrientation::Portrait;
}
void Screen::SetOrientation(ScreenOrientation o) {
    if (S()) S()->SetOrientation(o);
}
bool Screen::fullScreen() {
    return S() && S()->fullScreen();
}
void Screen::SetFullScreen(bool on) {
    if (S()) S()->SetFullScreen(on);
}

}  // namespace ab::engine
