/*
 * Keeps a photo's texture together with its JPEG bytes. New bytes come in through SetTexture,
 * which stamps them with the capture time and camera flag held at that moment, so both must be set
 * before it is called. Old bytes leave through WipeData, which zeroes the shared buffer itself
 * before dropping this object's hold on it.
 */
#include "app/slots/View.h"

#include <string.h>
#include <stdexcept>
#include <utility>

#include "base/JpegComment.h"
#include "engine/gfx/Jpeg.h"

View::View(engine::TexturePtr texture, ::TypeView typeView)
    : typeView(typeView)
{
    SetTexture(std::move(texture));
}

View::~View() { WipeData(); }

// Moving takes the shared_ptr, so the source's destructor finds no bytes to wipe.
View::View(View&& other) noexcept
    : texture(std::move(other.texture))
    , typeView(other.typeView)
    , dataImage(std::move(other.dataImage))
    , fromTestCamera(other.fromTestCamera)
    , captureTime(other.captureTime)
{
}

View& View::operator=(View&& other) noexcept
{
    // Without this test a self-move would wipe the very photo it should keep.
    if (this != &other) {
        WipeData();
        texture = std::move(other.texture);
        typeView = other.typeView;
        dataImage = std::move(other.dataImage);
        fromTestCamera = other.fromTestCamera;
        captureTime = other.captureTime;
    }
    return *this;
}

void View::SetTexture(engine::TexturePtr t)
{
    texture = std::move(t);
    if (!texture)
        return;
    engine::JpegMetadata metadata { captureTime, fromTestCamera ? testCameraComment : "" };
    // Encoded into a fresh buffer before the old one is wiped, so an encoder that throws leaves
    // the old bytes intact.
    auto bytes = std::make_shared<Bytes>(engine::EncodeJpeg(*texture, PHOTO_QUALITY, metadata));
    WipeData();
    dataImage = std::move(bytes);
}

void View::Dispose()
{
    texture.reset();
    WipeData();
    fromTestCamera = false;
    captureTime.reset();
}

std::shared_ptr<View::Bytes> View::WithComment(Bytes& jpeg, std::string_view text)
{
    // The comment goes right after the start of image, where the encoder
    // puts it too.
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        throw std::invalid_argument("A JPEG comment needs a JPEG");
    auto segment = base::CommentSegment(text);
    auto out = std::make_shared<Bytes>();
    out->reserve(jpeg.size() + segment.size());
    out->insert(out->end(), { 0xFF, 0xD8 });
    out->insert(out->end(), segment.begin(), segment.end());
    out->insert(out->end(), jpeg.begin() + 2, jpeg.end());
    // Wiped last, as the copy above reads from it; when a check throws, the input stays untouched.
    Wipe(jpeg);
    return out;
}

void View::Wipe(Bytes& bytes)
{
    if (bytes.empty())
        return;
    // The buffer is about to be freed, which lets a compiler drop a plain
    // memset; explicit_bzero is never dropped.
    explicit_bzero(bytes.data(), bytes.size());
}

void View::WipeData()
{
    if (dataImage)
        Wipe(*dataImage);
    dataImage.reset();
}
