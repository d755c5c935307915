#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace station {

// A baseline JPEG whose restart markers fall at the ends of MCU rows can be
// checked in strips, each decoded apart (its headers, its rows' entropy-coded
// data, an end): a 12-megapixel photo then takes a fraction of its decoding
// time on several cores. Strips start at multiples of eight restart
// intervals, where the markers' numbering starts over, so a strip's bytes
// are the photo's own.
struct JpegStrips {
    struct Strip {
        std::size_t begin, end; // its entropy-coded data in the photo
        int height;             // pixel rows
    };
    std::size_t scanStart { 0 }; // the first byte after the scan header
    std::size_t frameHeader { 0 }; // where the frame header (SOF) starts
    std::vector<Strip> strips;

    // The strips of a whole photo; none when it has no restart markers at
    // MCU row ends, more than one scan, or anything that is not plain
    // (those are checked whole). A photo whose markers are missing or out
    // of order has none either: the whole check says why.
    static std::optional<JpegStrips> Find(std::span<const std::uint8_t> jpeg);

    // Whether strip i decodes (at 1/8 scale, every warning a failure).
    bool Decodes(std::span<const std::uint8_t> jpeg, std::size_t i, std::string& why) const;
};

// Threads that check strips of several photos at once. Each caller takes
// part in its own batch, so a batch ends even when every thread is busy
// with others.
class StripPool {
public:
    explicit StripPool(int threads);
    ~StripPool();
    StripPool(const StripPool&) = delete;
    StripPool& operator=(const StripPool&) = delete;

    // As many threads as the process has cores.
    static StripPool& Shared();

    // Runs job(0) … job(count - 1) and returns when all have; a job must not throw.
    void Run(std::size_t count, const std::function<void(std::size_t)>& job);

private:
    struct Batch;
    struct State;
    State* state_;
};

// JpegDecodes for a photo with strips: every strip decodes. Nothing when
// the photo has none (it is then checked whole).
std::optional<bool> StripsDecode(std::span<const std::uint8_t> jpeg, std::string& why, StripPool& pool = StripPool::Shared());

}
