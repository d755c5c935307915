#include "app/slots/View.h"

#include <string.h>
#include <utility>

#include "engine/gfx/Jpeg.h"

namespace {

constexpr int photoQuality = 100;

}

View::View(engine::TexturePtr texture, ::TypeView typeView)
    : typeView(typeView)
{
    SetTexture(std::move(texture));
}

View::~View() { WipeData(); }

View::View(View&& other) noexcept
    : texture(std::move(other.texture))
    , typeView(other.typeView)
    , dataImage(std::move(other.dataImage))
{
}

View& View::operator=(View&& other) noexcept
{
    if (this != &other) {
        WipeData();
        texture = std::move(other.texture);
        typeView = other.typeView;
        dataImage = std::move(other.dataImage);
    }
    return *this;
}

void View::SetTexture(engine::TexturePtr t)
{
    texture = std::move(t);
    if (!texture)
        return;
    auto bytes = std::make_shared<Bytes>(engine::EncodeJpeg(*texture, photoQuality));
    WipeData();
    dataImage = std::move(bytes);
}

void View::Dispose()
{
    texture.reset();
    WipeData();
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
