#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Reductions of RGBA pixels for drawing a picture smaller than it is: a
// photo drawn at a fraction of its size needs no more pixels uploaded than
// it covers on the screen.
class Downscale {
public:
    // Averages each block of source pixels that falls on one destination
    // pixel (block edges at floor(i * source / destination)), all four
    // channels alike. The source is sourceWidth x sourceHeight pixels of
    // packed rows; destination row y starts at destination + y * pitch, so a
    // negative pitch writes the rows in the other order. Requires
    // 1 <= width <= sourceWidth and 1 <= height <= sourceHeight.
    static void Box(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination,
        std::ptrdiff_t pitch, int width, int height);
    // Each destination pixel is the bilinear sample of the source at its
    // centre: two source rows read per destination row, so a reduction by
    // several times reads a fraction of the source. Same arguments as Box.
    static void Bilinear(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination,
        std::ptrdiff_t pitch, int width, int height);
    // Box while the source has up to this many times the destination's
    // pixels, Bilinear beyond.
    static void Reduce(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination,
        std::ptrdiff_t pitch, int width, int height);
    static constexpr double BOX_UP_TO = 4.0;
};

}
