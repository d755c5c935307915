/*
 * Stores an image as bytes in a reference-counted buffer that returns to PixelPool when its last
 * holder goes. Share adds a holder without copying, and the writing methods call Own first, which
 * gives a shared texture a private copy. Colours pass through Quantise on the way in and
 * Dequantise on the way out. Writing leaves the version alone; Apply is the separate step that
 * raises it.
 */
#include "engine/gfx/Texture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/gfx/PixelPool.h"

namespace engine {

namespace {

// Returns the width so that the check can run in the initialiser list, before a buffer is sized
// from the dimensions.
int CheckedSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("Texture: size must be positive, got " + std::to_string(width) + "x" + std::to_string(height));
    // Pixel offsets are computed in std::size_t, but keep y * width + x within int for callers.
    if (std::int64_t(width) * std::int64_t(height) > std::numeric_limits<int>::max() / 4)
        throw std::invalid_argument("Texture: " + std::to_string(width) + "x" + std::to_string(height) + " is too large");
    return width;
}

}

Texture::Texture(int width, int height)
    : Texture(width, height, Init::Clear)
{
}

struct Texture::Buffer {
    explicit Buffer(std::size_t size)
        : bytes(size)
        , pixels(PixelPool::Acquire(size))
    {
    }
    ~Buffer() { PixelPool::Release(pixels, bytes); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::size_t bytes;
    std::uint8_t* pixels;
};

Texture::Texture(int width, int height, Init init)
    : width_(CheckedSize(width, height))
    , height_(height)
    , buffer_(std::make_shared<Buffer>(ByteSize()))
    , pixels_(buffer_->pixels)
{
    if (init == Init::Clear)
        std::memset(pixels_, 0, ByteSize());
}

// The name and version are not carried over: the new texture starts unnamed at version 0.
Texture::Texture(const Texture& source, ShareTag)
    : width_(source.width_)
    , height_(source.height_)
    , buffer_(source.buffer_)
    , pixels_(source.pixels_)
{
}

Texture::~Texture() = default;

std::shared_ptr<Texture> Texture::Share(const Texture& source)
{
    return std::shared_ptr<Texture>(new Texture(source, ShareTag {}));
}

void Texture::Own()
{
    if (buffer_.use_count() <= 1)
        return;
    // The copy is complete before buffer_ is replaced, because pixels_ still points into the old
    // buffer. If the allocation throws, the texture is unchanged.
    auto own = std::make_shared<Buffer>(ByteSize());
    std::memcpy(own->pixels, pixels_, ByteSize());
    buffer_ = std::move(own);
    pixels_ = buffer_->pixels;
}

std::uint8_t Texture::Quantise(float v)
{
    if (!(v > 0.0f))
        return 0; // also NaN
    if (v >= 1.0f)
        return 255;
    // Rounds to the nearest step: 0.5 gives 127.5, stored as 128.
    return std::uint8_t(std::round(v * 255.0f));
}

Color Texture::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("Texture::GetPixel: (" + std::to_string(x) + ", " + std::to_string(y) + ") outside "
            + std::to_string(width_) + "x" + std::to_string(height_));
    // Four bytes a pixel: (2, 1) in a texture 10 wide is pixel 12, at byte 48.
    const std::uint8_t* p = pixels_ + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
    return { Dequantise(p[0]), Dequantise(p[1]), Dequantise(p[2]), Dequantise(p[3]) };
}

void Texture::SetPixel(int x, int y, Color c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("Texture::SetPixel: (" + std::to_string(x) + ", " + std::to_string(y) + ") outside "
            + std::to_string(width_) + "x" + std::to_string(height_));
    // Comes after the range check, so a rejected call does not cost a copy, and before the address
    // is taken, since Own may change pixels_.
    Own();
    std::uint8_t* p = pixels_ + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
    p[0] = Quantise(c.r);
    p[1] = Quantise(c.g);
    p[2] = Quantise(c.b);
    p[3] = Quantise(c.a);
}

std::vector<Color> Texture::GetPixels() const
{
    std::size_t n = std::size_t(width_) * std::size_t(height_);
    std::vector<Color> out(n);
    const std::uint8_t* p = pixels_;
    for (std::size_t i = 0; i < n; ++i, p += 4)
        out[i] = { Dequantise(p[0]), Dequantise(p[1]), Dequantise(p[2]), Dequantise(p[3]) };
    return out;
}

void Texture::SetPixels(std::span<const Color> pixels)
{
    std::size_t n = std::size_t(width_) * std::size_t(height_);
    if (pixels.size() != n)
        throw std::invalid_argument("Texture::SetPixels: " + std::to_string(pixels.size()) + " colours for "
            + std::to_string(width_) + "x" + std::to_string(height_) + " pixels");
    Own();
    std::uint8_t* p = pixels_;
    for (const Color& c : pixels) {
        p[0] = Quantise(c.r);
        p[1] = Quantise(c.g);
        p[2] = Quantise(c.b);
        p[3] = Quantise(c.a);
        p += 4;
    }
}

}
