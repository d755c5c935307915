#pragma once

#include "app/slots/GuideShape.h"
#include "engine/gfx/Texture.h"

const char* GuideShapeName(GuideShape shape);

// A transparent texture of this size with the shape's outline drawn in
// white over a dark halo, so it reads on light and dark scenes alike.
engine::TexturePtr MakeGuideTexture(GuideShape shape, int width, int height);
