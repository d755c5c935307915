#include "engine/device/SyntheticCamera.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace engine {

namespace {
constexpr CameraMode fallbackMode { 640, 480, 30 };

// A fixed value 0..255 per cell of 4 x 4 pixels: grain coarse enough to
// outlast the reduction a photo's check looks at, on every mode.
constexpr std::uint32_t GRAIN_X = 73856093u, GRAIN_Y = 19349663u;

std::uint8_t GrainMix(std::uint32_t v)
{
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return std::uint8_t(v & 0xff);
}

std::uint8_t Grain(int x, int y)
{
    std::uint32_t v = (std::uint32_t(x >> 2) * GRAIN_X) ^ (std::uint32_t(y >> 2) * GRAIN_Y);
    return GrainMix(v);
}

// 0..255 and back down over 512: a ramp without the sawtooth's edge.
std::uint8_t Triangle(std::uint64_t v)
{
    v &= 0x1ff;
    return std::uint8_t(v < 256 ? v : 511 - v);
}
}

const char* TestPatternFocusName(TestPatternFocus focus)
{
    switch (focus) {
    case TestPatternFocus::Sharp: return "Sharp";
    case TestPatternFocus::Soft: return "Soft";
    }
    return "?";
}

SyntheticCameraStream::SyntheticCameraStream(const CameraDevice& device, int width, int height, int frameRate,
    const SyntheticCameraOptions& options)
    : CameraStream(device.name, width, height, frameRate)
    , startFrames_(std::max(0, options.startFrames))
    , frameInterval_(std::max(1, options.frameInterval))
    , heldAs_(options.heldAs)
    , realTime_(options.realTime)
    , focus_(options.focus)
{
    int i = ChooseCameraMode(device.modes, width, height, frameRate);
    if (i >= 0) {
        mode_ = device.modes[std::size_t(i)];
    } else {
        mode_ = { width > 0 ? width : fallbackMode.width, height > 0 ? height : fallbackMode.height,
            frameRate > 0 ? frameRate : fallbackMode.frameRate };
    }
}

void SyntheticCameraStream::Play()
{
    // Restarting the count makes the first counted poll after a stop deliver a frame, while a
    // repeated Play leaves the rhythm alone.
    if (!IsPlaying())
        polls_ = 0;
    SetPlaying(true);
}

void SyntheticCameraStream::Stop() { SetPlaying(false); }

void SyntheticCameraStream::PollFrame(std::uint64_t)
{
    if (!IsPlaying())
        return;
    if (realTime_) {
        auto now = std::chrono::steady_clock::now();
        if (now < nextDue_)
            return;
        // At 30 frames a second the period is about 33 ms. A poll 10 ms late puts the next frame
        // 23 ms ahead, which keeps the average rate; one 50 ms late starts again at 33 ms from
        // now.
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / double(mode_.frameRate > 0 ? mode_.frameRate : 30)));
        // On time, or from now after a pause: never a burst to catch up.
        nextDue_ = now - nextDue_ > period ? now + period : nextDue_ + period;
    } else if (polls_++ % std::uint64_t(frameInterval_) != 0) {
        return;
    }
    // Stored once per new frame, so that repeated reads of one frame agree even if the device
    // turns in between.
    if (heldAs_)
        held_ = heldAs_();
    if (FrameCount() < std::uint64_t(startFrames_))
        PublishFrameSize(startSize, startSize);
    else
        PublishFrameSize(mode_.width, mode_.height);
}

std::array<std::uint8_t, 4> SyntheticCameraStream::PatternPixel(int x, int y, std::uint64_t n, TestPatternFocus focus)
{
    // Red grows to the right, green upwards, and both shift with each frame,
    // so orientation and frame changes are both visible in any pixel.
    const std::uint64_t blue = (std::uint64_t(x) >> 8) + ((std::uint64_t(y) >> 8) << 3) + 37 * n;
    if (focus == TestPatternFocus::Soft)
        return { Triangle(std::uint64_t(x) + n), Triangle(std::uint64_t(y) + 2 * n), std::uint8_t(blue & 0xff), 0xff };
    return { std::uint8_t((std::uint64_t(x) + n) & 0xff), std::uint8_t((std::uint64_t(y) + 2 * n) & 0xff),
        std::uint8_t((blue + Grain(x, y)) & 0xff), 0xff };
}

std::array<int, 2> SyntheticCameraStream::WorldPoint(int x, int y, int w, int h, ScreenOrientation held)
{
    // The inverse of the turn the capture gives a frame to make it upright.
    switch (held) {
    // In a 640x480 frame, pixel (0, 0) sees (639, 479) here but (0, 639) in portrait, where the
    // world is 480 wide and 640 high.
    case ScreenOrientation::LandscapeRight: return { w - 1 - x, h - 1 - y };
    case ScreenOrientation::Portrait: return { y, w - 1 - x };
    case ScreenOrientation::PortraitUpsideDown: return { h - 1 - y, x };
    default: return { x, y };
    }
}

void SyntheticCameraStream::ReadPixels(std::span<std::uint8_t> out) const
{
    CheckReadSize(out);
    Fill(out, Width(), Height());
}

void SyntheticCameraStream::ReadPixelsReduced(std::span<std::uint8_t> out, int width, int height) const
{
    CheckReducedSize(out, width, height);
    Fill(out, width, height);
}

// Along a row of the frame one world coordinate stays put (y held
// landscape, x held portrait), so its channel (green, red) is the same
// across the row and blue changes only every 4 (sharp, its grain) or 256
// rows: a row is a row of the other channels, made once per such band,
// with that one channel set.
void SyntheticCameraStream::Fill(std::span<std::uint8_t> out, int width, int height) const
{
    if (FrameCount() == 0) {
        std::fill(out.begin(), out.end(), std::uint8_t(0));
        return;
    }
    const std::uint64_t n = FrameCount() - 1;
    const int w = Width(), h = Height();
    const bool landscape = held_ != ScreenOrientation::Portrait && held_ != ScreenOrientation::PortraitUpsideDown;
    auto pack = [](std::array<std::uint8_t, 4> p) {
        std::uint32_t v;
        std::memcpy(&v, p.data(), 4);
        return v;
    };
    // The byte of the channel that stays put along a row, zero in the row's base.
    std::array<std::uint8_t, 4> maskBytes { 0xff, 0xff, 0xff, 0xff };
    maskBytes[landscape ? 1 : 0] = 0;
    const std::uint32_t mask = pack(maskBytes);

    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[std::size_t(x)] = int((2 * std::int64_t(x) + 1) * w / (2 * std::int64_t(width)));
    std::vector<std::uint32_t> base(static_cast<std::size_t>(width));
    // Blue holds the band of 256 and, sharp, a grain of 4 x 4 pixels.
    const int bandShift = focus_ == TestPatternFocus::Sharp ? 2 : 8;
    int band = -1;
    // Sharp, a band is 4 rows: its row is made from what each column keeps
    // over the frame (its world coordinate, its channel, its grain cell),
    // so that a reduced read costs little more than writing it.
    constexpr auto byteShift = [](int k) { return std::endian::native == std::endian::little ? 8 * k : 24 - 8 * k; };
    const bool sharp = focus_ == TestPatternFocus::Sharp;
    std::vector<std::uint32_t> kept, cells, blues;
    if (sharp) {
        kept.resize(base.size());
        cells.resize(base.size());
        blues.resize(base.size());
        for (int x = 0; x < width; ++x) {
            auto [wx, wy] = WorldPoint(columns[std::size_t(x)], 0, w, h, held_);
            std::uint64_t along = std::uint64_t(landscape ? wx : wy);
            std::uint32_t channel = landscape ? std::uint32_t((along + n) & 0xff) : std::uint32_t((along + 2 * n) & 0xff);
            kept[std::size_t(x)] = channel << byteShift(landscape ? 0 : 1) | std::uint32_t(0xff) << byteShift(3);
            cells[std::size_t(x)] = std::uint32_t(along >> 2) * (landscape ? GRAIN_X : GRAIN_Y);
            blues[std::size_t(x)] = std::uint32_t(landscape ? (along >> 8) : ((along >> 8) << 3));
        }
    }
    for (int y = 0; y < height; ++y) {
        int sy = int((2 * std::int64_t(y) + 1) * h / (2 * std::int64_t(height)));
        auto [wx0, wy0] = WorldPoint(0, sy, w, h, held_);
        int still = landscape ? wy0 : wx0;
        if (still >> bandShift != band) {
            band = still >> bandShift;
            if (sharp) {
                const std::uint32_t cell = std::uint32_t(still >> 2) * (landscape ? GRAIN_Y : GRAIN_X);
                const std::uint32_t blue = std::uint32_t(landscape ? ((std::uint64_t(still) >> 8) << 3) : (std::uint64_t(still) >> 8))
                    + std::uint32_t(37 * n);
                for (std::size_t x = 0; x < base.size(); ++x)
                    base[x] = kept[x] | ((blues[x] + blue + GrainMix(cells[x] ^ cell)) & 0xff) << byteShift(2);
            } else {
                for (int x = 0; x < width; ++x) {
                    auto [wx, wy] = WorldPoint(columns[std::size_t(x)], sy, w, h, held_);
                    base[std::size_t(x)] = pack(PatternPixel(wx, wy, n, focus_)) & mask;
                }
            }
        }
        std::array<std::uint8_t, 4> channel {};
        channel[landscape ? 1 : 0] = PatternPixel(wx0, wy0, n, focus_)[landscape ? 1 : 0];
        const std::uint32_t set = pack(channel);
        std::uint8_t* dst = out.data() + std::size_t(y) * std::size_t(width) * 4;
        for (std::size_t x = 0; x < base.size(); ++x) {
            std::uint32_t v = base[x] | set;
            std::memcpy(dst + x * 4, &v, 4);
        }
    }
}

SyntheticCameras::SyntheticCameras(SyntheticCameraOptions options)
    : options_(std::move(options))
{
}

std::shared_ptr<CameraStream> SyntheticCameras::Create(const CameraDevice& device, int width, int height, int frameRate)
{
    auto s = std::make_shared<SyntheticCameraStream>(device, width, height, frameRate, options_);
    // Only a weak reference, so the caller's release still ends the stream.
    last_ = s;
    ++opened_;
    return s;
}

}
