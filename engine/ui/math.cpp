/*
 * Builds, combines, reads back and blends rotations held as quaternions, and inverts 2D affine
 * maps. Angles are degrees at the interface and radians only inside, converted by kDeg. A
 * zero-length axis or quaternion yields the identity instead of a division by zero.
 */
#include "engine/ui/math.hpp"

#include <numbers>

namespace ab::ui {

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;
}

// The axis need not be unit length, because s divides the sine by its length.
Quat Quat::AngleAxis(float deg, Vec3 axis) {
    float len = axis.Length();
    if (len <= 0) return {};
    float half = deg * kDeg * 0.5f;
    float s = std::sin(half) / len;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts on a vector first, which gives the order z, x, y that EulerAngles
    // undoes.
    return AngleAxis(yDeg, {0, 1, 0}) * AngleAxis(xDeg, {1, 0, 0}) * AngleAxis(zDeg, {0, 0, 1});
}

Quat Quat::operator*(const Quat& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::Rotate(Vec3 v) const {
    // v' = v + 2w (q x v) + 2 q x (q x v)
    Vec3 q{x, y, z};
    auto cross = [](Vec3 a, Vec3 b) {
        return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    Vec3 t = cross(q, v) * 2.0f;
    return v + t * w + cross(q, t);
}

Quat Quat::Normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n <= 0) return {};
    return {x / n, y / n, z / n, w / n};
}

Vec3 Quat::EulerAngles() const {
    // Inverse of Euler(): rotation order z, x, y.
    float sinx = 2 * (w * x - y * z);
    // Rounding can push the value just past 1, where asin would return NaN.
    sinx = Clamp(sinx, -1, 1);
    float ex, ey, ez;
    // With x at 90 degrees either way, y and z turn about the same line, so z is set to 0 and y
    // carries the combined turn.
    if (std::fabs(sinx) > 0.99999f) {
        ex = std::copysign(90.0f, sinx);
        ey = std::atan2(-2 * (x * z - w * y), 1 - 2 * (y * y + z * z)) / kDeg;
        ez = 0;
    } else {
        ex = std::asin(sinx) / kDeg;
        ey = std::atan2(2 * (x * z + w * y), 1 - 2 * (x * x + y * y)) / kDeg;
        ez = std::atan2(2 * (x * y + w * z), 1 - 2 * (x * x + z * z)) / kDeg;
    }
    auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        if (a < 0) a += 360.0f;
        if (a >= 359.9995f) a = 0;
        return a;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

float Dot(const Quat& a, const Quat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float Angle(const Quat& a, const Quat& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
    d = Clamp(d, 0, 1);
    return 2.0f * std::acos(d) / kDeg;
}

Quat Slerp(const Quat& from, const Quat& to, float t) {
    t = Clamp(t, 0, 1);
    Quat a = from.Normalized();
    Quat b = to.Normalized();
    float d = Dot(a, b);
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Below about 1.8 degrees sin(theta) nears zero, so a normalised straight blend avoids
    // dividing by it.
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .Normalized();
}

Affine Affine::Inverse() const {
    float det = Determinant();
    if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 1e9f, 1e9f};
    float id = 1.0f / det;
    Affine r{d * id, -b * id, -c * id, a * id, 0, 0};
    // The offset needs the inverted a to d first: scale 2 with offset 10 inverts to scale 0.5 with
    // offset -5.
    r.e = -(r.a * e + r.c * f);
    r.f = -(r.b * e + r.d * f);
    return r;
}

}  // namespace ab::ui
