/*
 * Checks a rectangle against its texture once, at construction, so that UV can divide by the
 * texture's size without checks of its own.
 */
#include "engine/gfx/Picture.h"

#include <stdexcept>

namespace engine {

Picture::Picture(TexturePtr texture, Rect rect, Vec2 pivot, float pixelsPerUnit)
    : texture_(std::move(texture))
    , rect_(rect)
    , pivot_(pivot)
    , pixelsPerUnit_(pixelsPerUnit)
{
    if (!texture_)
        throw std::invalid_argument("Picture: no texture");
    // Negating the whole condition also rejects NaN, since a comparison with NaN is false.
    if (!(rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0
            && rect.x + rect.width <= float(texture_->Width()) && rect.y + rect.height <= float(texture_->Height())))
        throw std::invalid_argument("Picture: rectangle outside the texture");
    if (!(pixelsPerUnit > 0))
        throw std::invalid_argument("Picture: pixels per unit must be positive");
}

Rect Picture::UV() const
{
    float w = float(texture_->Width());
    float h = float(texture_->Height());
    // A rectangle 50 wide at x 100 in a 200 wide texture gives x 0.5 and width 0.25.
    return { rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h };
}

std::shared_ptr<Picture> Picture::Create(TexturePtr texture, std::string name)
{
    if (!texture)
        throw std::invalid_argument("Picture: no texture");
    // The size is read before the move below empties the pointer.
    Rect whole { 0, 0, float(texture->Width()), float(texture->Height()) };
    auto picture = std::make_shared<Picture>(std::move(texture), whole);
    picture->SetName(std::move(name));
    return picture;
}

}
