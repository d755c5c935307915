#pragma once

#include "engine/gfx/Texture.h"

// The pixel rectangle that crop bounds mark out of a photo, cut into a new
// texture; the source is left unchanged.
//
// Each bound is the single-precision product of its ratio and the size,
// truncated toward zero: columns trunc(minX * W) to trunc(maxX * W) - 1 and
// rows trunc(minY * H) to trunc(maxY * H) - 1, counted from the bottom row.
// Bounds outside the photo are brought back into it, and a cut narrower or
// lower than one pixel (including inverted bounds and NaN ratios) keeps the
// one column or row at its lower bound, so the result always has at least
// one pixel and every pixel read lies inside the source.
// std::invalid_argument for a missing texture.
engine::TexturePtr CutTexture(const engine::TexturePtr& source, float minX, float maxX, float minY, float maxY);
