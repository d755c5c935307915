#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/gfx/Texture.h"

namespace engine {

// A displayable rectangle of a texture. The texture is shared, never copied.
class Picture {
public:
    // rect in texture pixels, origin bottom-left; pivot as a fraction of the
    // rectangle (0.5, 0.5 is its centre). Throws std::invalid_argument for a
    // missing texture, a rectangle outside it or a non-positive pixels per unit.
    Picture(TexturePtr texture, Rect rect, Vec2 pivot = { 0.5f, 0.5f }, float pixelsPerUnit = 100.0f);

    const TexturePtr& GetTexture() const { return texture_; }
    const Rect& GetRect() const { return rect_; }
    Vec2 Pivot() const { return pivot_; }
    float PixelsPerUnit() const { return pixelsPerUnit_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // The rectangle as fractions 0..1 of the texture, for drawing.
    Rect UV() const;

    // A picture of the whole texture.
    static std::shared_ptr<Picture> Create(TexturePtr texture, std::string name = {});

private:
    TexturePtr texture_;
    Rect rect_;
    Vec2 pivot_;
    float pixelsPerUnit_;
    std::string name_;
};

using PicturePtr = std::shared_ptr<Picture>;

}
