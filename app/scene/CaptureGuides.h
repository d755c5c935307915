#pragma once

#include "engine/gfx/Texture.h"

// The outlines laid over the capture preview, so that each kind of photo is
// framed the same way every time.
enum class GuideShape {
    FaceOval,    // the whole face, upright
    SmileFrame,  // corner marks around the smile
    ArchOutline, // both dental arches with the line where they meet
};

const char* GuideShapeName(GuideShape shape);

// A transparent texture of this size with the shape's outline drawn in
// white over a dark halo, so it reads on light and dark scenes alike.
engine::TexturePtr MakeGuideTexture(GuideShape shape, int width, int height);
