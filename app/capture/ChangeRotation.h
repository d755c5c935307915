#pragma once

#include "engine/gfx/Texture.h"

// Screen orientation commands and texture turns for the capture flow. All
// operations are static.
class ChangeRotation {
public:
    ChangeRotation() = delete;

    // The current engine's screen orientation setting becomes portrait.
    static void ChangeVertical();
    // Landscape left, unless the screen is in a landscape orientation already.
    static void ChangeHorizontal();
    static void ChangeAutoRotation();

    // A new texture of the swapped size: the input turned a quarter turn
    // clockwise as displayed; result (x, y) = input (W - 1 - y, x).
    static engine::TexturePtr RotateTexture2D90(const engine::TexturePtr& texture);
    // A new texture of the same size: the input turned a half turn;
    // result (x, y) = input (W - 1 - x, H - 1 - y).
    static engine::TexturePtr RotateTexture2D180(const engine::TexturePtr& texture);
};
