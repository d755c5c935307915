/*
 * Small value types for positions, screen rectangles and 2D transforms, held as plain floats that
 * start at zero or, for the transform, at the identity.
 */
#pragma once

#include <cmath>

namespace engine {

struct Vec2 {
    float x { 0 };
    float y { 0 };

    constexpr Vec2 operator+(Vec2 o) const { return { x + o.x, y + o.y }; }
    constexpr Vec2 operator-(Vec2 o) const { return { x - o.x, y - o.y }; }
    constexpr Vec2 operator*(float s) const { return { x * s, y * s }; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x { 0 };
    float y { 0 };
    float z { 0 };

    constexpr Vec3 operator+(Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    constexpr Vec3 operator-(Vec3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    constexpr Vec3 operator*(float s) const { return { x * s, y * s, z * s }; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 XY() const { return { x, y }; }
};

// An axis-aligned rectangle in screen pixels, origin bottom-left.
struct Rect {
    float x { 0 };
    float y { 0 };
    float width { 0 };
    float height { 0 };

    // The left and bottom edges count as inside, the right and top ones do not, so a point on the
    // border of two adjoining rectangles is in just one. A rectangle of zero width or height
    // contains nothing.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    constexpr bool operator==(const Rect&) const = default;
};

// A 2D affine transform: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine2 {
    float a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    // Scales first, then turns counter-clockwise, then moves. With t (5, 0), 90 degrees and s (2,
    // 1), the point (1, 0) goes to (2, 0), then (0, 2), then about (5, 2).
    static Affine2 TRS(Vec2 t, float degrees, Vec2 s)
    {
        float r = degrees * 3.14159265358979323846f / 180.0f;
        float cs = std::cos(r), sn = std::sin(r);
        return { cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y };
    }
    // The right-hand transform is applied first, so parent * local takes a local point into the
    // parent's outer space.
    Affine2 operator*(const Affine2& o) const
    {
        return { a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty };
    }
    Vec2 Apply(Vec2 p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    Affine2 Inverse() const
    {
        // Zero when an axis is scaled to nothing. No inverse exists then, and the identity is
        // returned instead of dividing by zero.
        float det = a * d - b * c;
        if (det == 0)
            return {};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return { ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty) };
    }
};

}
