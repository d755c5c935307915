/*
 * Draws a fixed texture or the newest frame of a camera stream; setting either one drops the
 * other. Frames are copied while drawing into a texture the view owns, and the stream's frame
 * count tells when that copy is stale.
 */
#include "engine/ui/TextureView.h"

#include "engine/device/CameraStream.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiPainter.h"

namespace engine {

void TextureView::SetTexture(TexturePtr texture)
{
    texture_ = std::move(texture);
    SetCameraStream(nullptr);
}

void TextureView::SetCameraStream(std::shared_ptr<CameraStream> stream)
{
    // A null stream leaves the texture alone, so SetTexture can store its texture and then clear
    // the stream through here.
    if (stream)
        texture_.reset();
    stream_ = std::move(stream);
    streamFrame_.reset();
    streamFrameCount_ = 0;
}

std::shared_ptr<const Texture> TextureView::StreamFrame() const
{
    if (!stream_ || stream_->FrameCount() == 0 || stream_->Width() <= 0 || stream_->Height() <= 0)
        return nullptr;
    if (streamFrame_ && streamFrameCount_ == stream_->FrameCount())
        return streamFrame_;
    // ReadPixels needs a buffer of the stream's size, so a change from 640x480 to 1280x720 makes a
    // new texture.
    if (!streamFrame_ || streamFrame_->Width() != stream_->Width() || streamFrame_->Height() != stream_->Height())
        streamFrame_ = std::make_shared<Texture>(stream_->Width(), stream_->Height());
    stream_->ReadPixels(streamFrame_->Data());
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
    if (stream_)
        shown = StreamFrame();
    if (shown)
        p.DrawTexture(*r, box, std::move(shown), uv_, tint_);
    else if (Color fill = EmptyFill(); fill.a > 0)
        p.FillRect(*r, box, fill);
    DrawMaterialBounds(p, *r, box);
}

}
