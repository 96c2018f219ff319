/*
 * Derives the canvas scale from the current screen and uses it to map world points to pixels and
 * back. Without a current engine the reference resolution stands in for the screen. Changes to the
 * screen, to a canvas being enabled or to a group's alpha are all announced through
 * RectTransform::BumpVersion().
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>

#include "engine/core/engine.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"

namespace ab::ui {

namespace {
engine::ScreenState* CurrentScreen() {
    auto* e = engine::Engine::Current();
    return e ? &e->screen() : nullptr;
}
}  // namespace

Vec2 CanvasReferenceSize() {
    auto* s = CurrentScreen();
    if (s && s->orientation() != engine::ScreenOrientation::Portrait)
        return {kReferenceResolution.y, kReferenceResolution.x};
    return kReferenceResolution;
}

// The smaller ratio wins so the whole reference canvas fits: 1080 x 2400 in portrait gives min(1,
// 1.25) = 1. The floor keeps a zero-sized screen from producing 0, which ScreenToWorldPoint would
// divide by.
float CanvasScale() {
    auto* s = CurrentScreen();
    Vec2 ref = CanvasReferenceSize();
    float w = s ? static_cast<float>(s->width()) : ref.x;
    float h = s ? static_cast<float>(s->height()) : ref.y;
    return std::max(1e-4f, std::min(w / ref.x, h / ref.y));
}

void Canvas::Awake() {
    RectOf(&gameObject());
    UiSystem::For(engine());
    screenSub_ = engine().screen().OnChanged([] { RectTransform::BumpVersion(); });
}

void Canvas::OnEnable() {
    RectTransform::BumpVersion();
}
void Canvas::OnDisable() {
    RectTransform::BumpVersion();
}

void Canvas::ForceUpdateCanvases() {
    if (auto* e = engine::Engine::Current()) UiSystem::For(*e).RunLayout();
}

// Setting the same alpha again returns early and leaves the version alone.
void CanvasGroup::SetAlpha(float a) {
    if (a == alpha_) return;
    alpha_ = a;
    RectTransform::BumpVersion();
}

Camera& Camera::main() {
    static Camera cam;
    return cam;
}

float Camera::pixelsPerWorldUnit() const {
    return CanvasScale() * kCanvasUnitsPerWorldUnit;
}

int Camera::pixelWidth() const {
    auto* s = CurrentScreen();
    return s ? s->width() : static_cast<int>(kReferenceResolution.x);
}
int Camera::pixelHeight() const {
    auto* s = CurrentScreen();
    return s ? s->height() : static_cast<int>(kReferenceResolution.y);
}

Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
    float ppu = pixelsPerWorldUnit();
    return {pixelWidth() / 2.0f + w.x * ppu, pixelHeight() / 2.0f + w.y * ppu, 0};
}

// Undoes WorldToScreenPoint for x and y; z is 0 in both directions.
Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
    float ppu = pixelsPerWorldUnit();
    return {(s.x - pixelWidth() / 2.0f) / ppu, (s.y - pixelHeight() / 2.0f) / ppu, 0};
}

}  // namespace ab::ui
