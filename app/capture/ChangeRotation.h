#pragma once

#include "engine/gfx/Texture.h"

// Screen orientation commands and texture turns for the capture flow. All
// operations are static.
class ChangeRotation {
public:
    ChangeRotation() = delete;

    // Orientation commands (ChangeVertical, ChangeHorizontal,
    // ChangeAutoRotation) join here with the engine's screen service.

    // A new texture of the swapped size: the input turned a quarter turn
    // clockwise as displayed; result (x, y) = input (W - 1 - y, x).
    static engine::TexturePtr RotateTexture2D90(const engine::TexturePtr& texture);
    // A new texture of the same size: the input turned a half turn;
    // result (x, y) = input (W - 1 - x, H - 1 - y).
    static engine::TexturePtr RotateTexture2D180(const engine::TexturePtr& texture);
};
