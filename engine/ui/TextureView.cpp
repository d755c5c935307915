/*
 * Draws either a fixed texture or the latest camera frame, and a plain fill when there is neither.
 * The two sources exclude each other through their setters. Camera frames are copied during
 * drawing into a cached texture, which is refreshed when the stream's frame count or the needed
 * size changes.
 */
#include "engine/ui/TextureView.h"

#include <algorithm>
#include <cmath>

#include "engine/device/CameraStream.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

void TextureView::SetTexture(TexturePtr texture)
{
    texture_ = std::move(texture);
    // Passing null leaves the texture just stored alone, and drops the stream with its cached
    // frame.
    SetCameraStream(nullptr);
}

void TextureView::SetCameraStream(std::shared_ptr<CameraStream> stream)
{
    if (stream)
        texture_.reset();
    stream_ = std::move(stream);
    streamFrame_.reset();
    streamFrameCount_ = 0;
}

std::shared_ptr<const Texture> TextureView::StreamFrame(Vec2 drawn) const
{
    if (!stream_ || stream_->FrameCount() == 0 || stream_->Width() <= 0 || stream_->Height() <= 0)
        return nullptr;
    // The whole frame's size on screen: the part shown (uv) fills the rect.
    auto side = [](float rect, float uv, int own) {
        // A rect 400 pixels wide showing half the frame needs 800 for the whole, capped at the
        // stream's own width.
        float whole = uv > 0 ? rect / uv : float(own);
        // Written as a negation so that NaN also falls back to the stream's own size.
        if (!(whole > 0))
            return own;
        return std::clamp(int(std::ceil(std::min(whole, float(own)))), 1, own);
    };
    int w = side(drawn.x, uv_.width, stream_->Width()), h = side(drawn.y, uv_.height, stream_->Height());
    if (streamFrame_ && streamFrameCount_ == stream_->FrameCount() && streamFrame_->Width() == w && streamFrame_->Height() == h)
        return streamFrame_;
    // At an unchanged size the same texture is refilled in place, which saves an allocation per
    // frame.
    if (!streamFrame_ || streamFrame_->Width() != w || streamFrame_->Height() != h)
        streamFrame_ = std::make_shared<Texture>(w, h, Texture::Init::Uninitialised);
    stream_->ReadPixelsReduced(streamFrame_->Data(), w, h);
    streamFrame_->Apply();
    streamFrameCount_ = stream_->FrameCount();
    return streamFrame_;
}

void TextureView::Draw(UiPainter& p) const
{
    auto* r = Layout();
    if (!r)
        return;
    Rect box = r->LocalRect();
    std::shared_ptr<const Texture> shown = texture_;
    if (stream_) {
        Affine2 m = r->LocalToWorld();
        // The lengths of the transformed edges give the size on screen even when rotated: a width
        // of 100 with m.a 0 and m.b 2 gives 200.
        Vec2 across { m.a * box.width, m.b * box.width }, up { m.c * box.height, m.d * box.height };
        shown = StreamFrame({ std::hypot(across.x, across.y), std::hypot(up.x, up.y) });
    }
    if (shown)
        p.DrawTexture(*r, box, std::move(shown), uv_, tint_);
    else if (Color fill = EmptyFill(); fill.a > 0)
        p.FillRect(*r, box, fill);
    DrawMaterialBounds(p, *r, box);
}

}
