#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Pixel buffers for textures. A photo-sized buffer freshly mapped from the
// system costs several times a memcpy in page faults, and the editing screen
// makes one per slider step, so buffers of released textures are kept for
// reuse: a few per size, a bounded total. Large buffers are 2 MB aligned and
// advised for huge pages. Thread-safe.
class PixelPool {
public:
    struct Stats {
        std::uint64_t acquired { 0 };      // buffers handed out
        std::uint64_t acquiredBytes { 0 }; // their sizes, summed
        std::uint64_t systemBytes { 0 };   // of those, bytes newly taken from the system
        std::uint64_t reused { 0 };        // buffers served from the pool
    };

    static std::uint8_t* Acquire(std::size_t bytes);
    static void Release(std::uint8_t* buffer, std::size_t bytes);
    // Returns every pooled buffer to the system.
    static void Trim();
    static Stats GetStats();

    static constexpr std::size_t MAX_PER_SIZE = 3;
    // Room for one 12-megapixel photo's buffer, which is what a slider step
    // reuses; more would sit idle beside the photos themselves.
    static constexpr std::size_t MAX_POOLED_BYTES = std::size_t(64) << 20;
};

}
