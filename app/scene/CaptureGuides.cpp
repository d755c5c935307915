/*
 * Draws a guide outline by measuring how far each pixel's centre lies from the shape's line and
 * turning that distance into opacity. Every shape is a distance function built from the ellipse
 * and segment helpers, and MakeGuideTexture applies the chosen one to a white line over a wider
 * dark halo. Shapes are laid out in fractions of the width and height, with y growing upward.
 */
#include "app/scene/CaptureGuides.h"

#include <algorithm>
#include <cmath>

namespace {

// Distance in pixels from (x, y) to the shape's line, or a large number.
using Distance = float (*)(float x, float y, float w, float h);

// Divides the ellipse equation's value by the length of its gradient, an estimate that is good
// near the line. With a = 100, a point 110 to the right of the centre gives 0.21 / 0.022, about
// 9.5 where the true distance is 10. At the centre the gradient is 0, hence the large number.
float EllipseDistance(float x, float y, float cx, float cy, float a, float b)
{
    float dx = x - cx;
    float dy = y - cy;
    float f = (dx * dx) / (a * a) + (dy * dy) / (b * b) - 1;
    float gx = 2 * dx / (a * a);
    float gy = 2 * dy / (b * b);
    float g = std::sqrt(gx * gx + gy * gy);
    return g > 0 ? std::fabs(f) / g : 1e9f;
}

float SegmentDistance(float x, float y, float x0, float y0, float x1, float y1)
{
    float vx = x1 - x0;
    float vy = y1 - y0;
    // t is the nearest point's place along the segment, clamped so that points beyond an end
    // measure to that end. The two ends must differ, or this divides by zero.
    float t = std::clamp(((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    float dx = x - (x0 + t * vx);
    float dy = y - (y0 + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

float FaceOval(float x, float y, float w, float h)
{
    return EllipseDistance(x, y, w * 0.5f, h * 0.5f, w * 0.34f, h * 0.40f);
}

float SmileFrame(float x, float y, float w, float h)
{
    float left = w * 0.15f;
    float right = w * 0.85f;
    float bottom = h * 0.25f;
    float top = h * 0.75f;
    float arm = std::min(w, h) * 0.14f;
    float d = 1e9f;
    for (float cx : { left, right })
        for (float cy : { bottom, top }) {
            // Arms point inward from each corner. At 200 by 100, arm is 14 and the corner (30, 25)
            // reaches to (44, 25) and (30, 39).
            float sx = cx == left ? arm : -arm;
            float sy = cy == bottom ? arm : -arm;
            d = std::min(d, SegmentDistance(x, y, cx, cy, cx + sx, cy));
            d = std::min(d, SegmentDistance(x, y, cx, cy, cx, cy + sy));
        }
    return d;
}

float ArchOutline(float x, float y, float w, float h)
{
    // Upper arch above the middle line, lower arch below it.
    float cy = h * 0.5f;
    float d = SegmentDistance(x, y, w * 0.12f, cy, w * 0.88f, cy);
    float upper = EllipseDistance(x, y, w * 0.5f, cy, w * 0.38f, h * 0.30f);
    float lower = EllipseDistance(x, y, w * 0.5f, cy, w * 0.34f, h * 0.26f);
    d = std::min(d, y >= cy ? upper : lower);
    return d;
}

Distance DistanceOf(GuideShape shape)
{
    switch (shape) {
    case GuideShape::FaceOval:
        return FaceOval;
    case GuideShape::SmileFrame:
        return SmileFrame;
    case GuideShape::ArchOutline:
        return ArchOutline;
    }
    return FaceOval;
}

// Coverage of a line of this width at this distance, with one pixel of
// anti-aliasing.
float Coverage(float distance, float width)
{
    // For a width of 4, a distance of 1.5 gives 1, 2 gives 0.5 and 2.5 gives 0.
    return std::clamp(width * 0.5f + 0.5f - distance, 0.0f, 1.0f);
}

}

const char* GuideShapeName(GuideShape shape)
{
    switch (shape) {
    case GuideShape::FaceOval:
        return "FaceOval";
    case GuideShape::SmileFrame:
        return "SmileFrame";
    case GuideShape::ArchOutline:
        return "ArchOutline";
    }
    return "?";
}

engine::TexturePtr MakeGuideTexture(GuideShape shape, int width, int height)
{
    auto texture = std::make_shared<engine::Texture>(width, height);
    auto distance = DistanceOf(shape);
    // A shorter side of 1100 gives a line of 10 pixels; 220 or less gives the minimum of 2. The
    // halo shows 2 pixels on either side.
    float line = std::max(2.0f, float(std::min(width, height)) / 110.0f);
    float halo = line + 4;
    auto data = texture->Data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float d = distance(float(x) + 0.5f, float(y) + 0.5f, float(width), float(height));
            float white = Coverage(d, line) * 0.9f;
            float dark = Coverage(d, halo) * 0.45f;
            // White over the dark halo, premultiplied then stored straight.
            float a = white + dark * (1 - white);
            // On the line, white 0.9 over dark 0.45 gives a = 0.945 and v about 0.95; in the halo
            // alone, a is 0.45 and v is 0, black. Where a is 0 the division is skipped.
            float v = a > 0 ? white / a : 0;
            auto* px = &data[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            px[0] = px[1] = px[2] = engine::Texture::Quantise(v);
            px[3] = engine::Texture::Quantise(a);
        }
    texture->Apply();
    return texture;
}
