#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/gfx/Color.h"

namespace engine {

// An RGBA image, 8 bits per channel, rows bottom-up: pixel (x, y) counts x
// from the left edge and y from the bottom edge, so (0, 0) is the
// bottom-left pixel as displayed. Float channels are stored as
// round(clamp(v, 0, 1) * 255) and read back as byte / 255.
//
// Pixel buffers come from PixelPool, so making and dropping photo-sized
// textures at a slider's pace does not pay for fresh pages every time.
// Copies made by Share hold the same buffer until one of them is written
// (the non-const Data(), SetPixel, SetPixels): a snapshot of a photo that is
// never changed in place costs no second buffer.
class Texture {
public:
    // Clear: every byte 0 (transparent black). Uninitialised: the contents
    // are unspecified; for producers that write every pixel anyway.
    enum class Init { Clear, Uninitialised };

    // Throws std::invalid_argument unless both sizes are positive and the
    // image fits in memory addressing.
    Texture(int width, int height);
    Texture(int width, int height, Init init);
    ~Texture();
    // A new texture with the same pixels, name aside.
    static std::shared_ptr<Texture> Share(const Texture& source);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Out-of-range coordinates throw std::out_of_range.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    // Row by row from the bottom row, left to right. SetPixels throws
    // std::invalid_argument unless given exactly Width() * Height() colours.
    std::vector<Color> GetPixels() const;
    void SetPixels(std::span<const Color> pixels);

    std::size_t ByteSize() const { return std::size_t(width_) * std::size_t(height_) * 4; }

    // The stored bytes: Width() * Height() * 4, rows bottom-up. Writable
    // access gives a shared buffer up for a copy of its own first.
    std::span<std::uint8_t> Data()
    {
        Own();
        return { pixels_, ByteSize() };
    }
    std::span<const std::uint8_t> Data() const { return { pixels_, ByteSize() }; }
    // Whether another texture holds the same buffer.
    bool SharesPixels() const { return buffer_.use_count() > 1; }

    // Makes written pixels take effect for drawing; each call bumps Version().
    void Apply() { ++version_; }
    std::uint64_t Version() const { return version_; }

    // NaN stores as 0.
    static std::uint8_t Quantise(float v);
    static float Dequantise(std::uint8_t b) { return float(b) / 255.0f; }

private:
    struct Buffer;
    struct ShareTag { };
    Texture(const Texture& source, ShareTag);
    void Own();

    int width_;
    int height_;
    std::shared_ptr<Buffer> buffer_;
    std::uint8_t* pixels_ { nullptr }; // buffer_'s
    std::uint64_t version_ { 0 };
    std::string name_;
};

using TexturePtr = std::shared_ptr<Texture>;

}
