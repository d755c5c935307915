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

// Finds a photo's strips while its bytes arrive: its headers once they are
// in, then each strip once the restart marker after it is. Every call is
// given the photo's first bytes (more of them each time, the same bytes)
// and goes on where the last one stopped. Find is this over the whole photo.
class StripScan {
public:
    enum class Headers { More, None, Strips };
    // `total`: the photo's size. None: it has no strips (checked whole).
    Headers ReadHeaders(std::span<const std::uint8_t> in, std::size_t total);
    // Reads the markers that came since the last call (after the headers
    // said Strips); false once they cannot be the strips' (out of order, too
    // many, another marker, an end of image before the photo's end).
    bool ReadMarkers(std::span<const std::uint8_t> in, std::size_t total);
    // With every byte read: the markers are all there and the end of image
    // is the photo's last two bytes.
    bool Whole() const;

    std::size_t Count() const { return count_; } // strips of the photo
    // How many strips, from the first, have all their bytes in: the last
    // one only once Whole.
    std::size_t Ready() const;
    JpegStrips::Strip At(std::size_t n) const;
    std::size_t ScanStart() const { return scanStart_; }
    std::size_t FrameHeader() const { return frameHeader_; }

private:
    // The headers, read one segment at a time.
    std::size_t at_ { 2 }, interval_ { 0 }, scanStart_ { 0 }, frameHeader_ { 0 };
    int width_ { 0 }, height_ { 0 }, components_ { 0 }, hMax_ { 1 }, vMax_ { 1 };
    bool frame_ { false };
    // The geometry, once they are in.
    std::size_t intervals_ { 0 }, group_ { 0 }, count_ { 0 };
    int stripRows_ { 0 };
    // The markers: where the next search starts, each restart, the end.
    std::size_t next_ { 0 }, end_ { 0 };
    std::vector<std::size_t> restarts_;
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
