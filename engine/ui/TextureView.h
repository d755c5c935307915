#pragma once

#include "engine/core/Math.h"
#include "engine/gfx/Color.h"
#include "engine/gfx/Texture.h"
#include "engine/ui/UiElement.h"

namespace engine {

// Shows a texture (a photo, the camera frame) directly in its rect; without
// one it fills the rect with the tint.
class TextureView : public UiElement {
public:
    TextureView() = default;
    explicit TextureView(TexturePtr texture)
        : texture_(std::move(texture))
    {
    }
    QV_CLONEABLE(TextureView)

    const TexturePtr& GetTexture() const { return texture_; }
    void SetTexture(TexturePtr texture) { texture_ = std::move(texture); }
    // The part of the texture shown, in 0..1, origin bottom-left.
    Rect UvRect() const { return uv_; }
    void SetUvRect(Rect uv) { uv_ = uv; }
    Color Tint() const { return tint_; }
    void SetTint(Color c) { tint_ = c; }

protected:
    void Draw(UiPainter&) const override;

private:
    TexturePtr texture_;
    Rect uv_ { 0, 0, 1, 1 };
    Color tint_ { Color::White() };
};

}
