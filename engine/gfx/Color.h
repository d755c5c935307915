/*
 * Defines two plain RGBA colour values, one in floats and one in bytes, both opaque black by
 * default.
 */
#pragma once

#include <cstdint>

namespace engine {

// A colour as four float channels, nominally 0..1.
struct Color {
    float r { 0 };
    float g { 0 };
    float b { 0 };
    float a { 1 };

    // Compares channels exactly, without tolerance, so a colour with a NaN channel is unequal even
    // to itself.
    constexpr bool operator==(const Color&) const = default;

    static constexpr Color White() { return { 1, 1, 1, 1 }; }
    static constexpr Color Black() { return { 0, 0, 0, 1 }; }
    static constexpr Color Clear() { return { 0, 0, 0, 0 }; }
};

// One stored RGBA8 pixel.
struct Color32 {
    std::uint8_t r { 0 };
    std::uint8_t g { 0 };
    std::uint8_t b { 0 };
    std::uint8_t a { 255 };

    constexpr bool operator==(const Color32&) const = default;
};

}
