// Until the texture implementation is merged, the front end tests make
// textures with this stand-in. The definitions are weak, so the real ones
// win as soon as they are linked; delete this file then.
#include <cstddef>

#include "engine/gfx/Texture.h"

namespace engine {

[[gnu::weak]] Texture::Texture(int width, int height)
    : width_(width)
    , height_(height)
    , pixels_(new std::uint8_t[std::size_t(width) * std::size_t(height) * 4] {})
{
}

[[gnu::weak]] Texture::~Texture() { delete[] pixels_; }

}
