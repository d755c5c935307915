#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/Math.h"
#include "engine/gfx/Color.h"
#include "engine/gfx/Texture.h"
#include "engine/ui/UiElement.h"

namespace engine {

class CameraStream;

// Shows a texture (a photo, the camera frame) directly in its rect, tinted;
// without one it fills the rect with the empty fill (the tint unless set).
class TextureView : public UiElement {
public:
    TextureView() = default;
    explicit TextureView(TexturePtr texture)
        : texture_(std::move(texture))
    {
    }
    QV_CLONEABLE(TextureView)

    const TexturePtr& GetTexture() const { return texture_; }
    // Replaces a camera stream shown so far.
    void SetTexture(TexturePtr texture);
    // Shows the stream's current frame, read once per new frame while drawn
    // and at the size it is drawn on screen (never larger than the frame):
    // a 12-megapixel camera previewed in a window costs the window's
    // pixels. Replaces a texture shown so far.
    const std::shared_ptr<CameraStream>& GetCameraStream() const { return stream_; }
    void SetCameraStream(std::shared_ptr<CameraStream> stream);
    // The part of the texture shown, in 0..1, origin bottom-left.
    Rect UvRect() const { return uv_; }
    void SetUvRect(Rect uv) { uv_ = uv; }
    Color Tint() const { return tint_; }
    void SetTint(Color c) { tint_ = c; }
    // What stands in the rect while nothing is shown: a camera preview needs
    // a visible empty state but must show the frames untinted.
    Color EmptyFill() const { return emptyFill_.value_or(tint_); }
    void SetEmptyFill(Color c) { emptyFill_ = c; }

protected:
    void Draw(UiPainter&) const override;

private:
    // The texture that holds the stream's frame, brought up to date first,
    // for a rect of this size in screen pixels.
    std::shared_ptr<const Texture> StreamFrame(Vec2 drawn) const;

    TexturePtr texture_;
    std::shared_ptr<CameraStream> stream_;
    mutable TexturePtr streamFrame_;
    mutable std::uint64_t streamFrameCount_ { 0 };
    Rect uv_ { 0, 0, 1, 1 };
    Color tint_ { Color::White() };
    std::optional<Color> emptyFill_;
};

}
