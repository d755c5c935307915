#pragma once

#include "engine/gfx/Texture.h"

// The editing screen's pixel operations. Each returns a new texture of the
// input's size and leaves the input unchanged; a missing input throws
// std::invalid_argument.
//
// The results are defined per pixel in floats and stored through
// Texture::Quantise. Every 8-bit channel value maps to one output byte, so
// the operations build that 256-entry table from the float definition and
// then run the fastest form that reproduces the table exactly: a saturating
// add for brightness, fixed-point arithmetic for contrast, each checked
// against the table on every call before it is used.
class ProcessPhoto {
public:
    ProcessPhoto() = delete;

    // r, g, b become clamp(p + brightness); alpha is kept.
    static engine::TexturePtr UpdateBrightness(const engine::TexturePtr& texture, float brightness);
    // r, g, b become clamp(p + contrast * (p - 0.5)); alpha is kept.
    static engine::TexturePtr UpdateContrast(const engine::TexturePtr& texture, float contrast);
    // A copy of the stored bytes.
    static engine::TexturePtr Clone(const engine::TexturePtr& texture);
    // Flipped left to right: pixel (x, y) comes from (width - 1 - x, y).
    // For photos taken in a mirror.
    static engine::TexturePtr Mirror(const engine::TexturePtr& texture);

private:
    // Below 0 gives 0, anything else the smaller of itself and 1.
    static float Truncate(float value);
    // r, g and b clamped as above; alpha untouched.
    static void Truncate(engine::Color& colour);
};
