#include "engine/device/SyntheticCamera.h"

#include <algorithm>

namespace engine {

namespace {
constexpr CameraMode fallbackMode { 640, 480, 30 };

// A fixed value 0..255 per cell of 4 x 4 pixels: grain coarse enough to
// outlast the reduction a photo's check looks at, on every mode.
std::uint8_t Grain(int x, int y)
{
    std::uint32_t v = (std::uint32_t(x >> 2) * 73856093u) ^ (std::uint32_t(y >> 2) * 19349663u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return std::uint8_t(v & 0xff);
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
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / double(mode_.frameRate > 0 ? mode_.frameRate : 30)));
        // On time, or from now after a pause: never a burst to catch up.
        nextDue_ = now - nextDue_ > period ? now + period : nextDue_ + period;
    } else if (polls_++ % std::uint64_t(frameInterval_) != 0) {
        return;
    }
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
    case ScreenOrientation::LandscapeRight: return { w - 1 - x, h - 1 - y };
    case ScreenOrientation::Portrait: return { y, w - 1 - x };
    case ScreenOrientation::PortraitUpsideDown: return { h - 1 - y, x };
    default: return { x, y };
    }
}

void SyntheticCameraStream::ReadPixels(std::span<std::uint8_t> out) const
{
    CheckReadSize(out);
    if (FrameCount() == 0) {
        std::fill(out.begin(), out.end(), std::uint8_t(0));
        return;
    }
    std::uint64_t n = FrameCount() - 1;
    std::size_t i = 0;
    int w = Width(), h = Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto [wx, wy] = WorldPoint(x, y, w, h, held_);
            auto p = PatternPixel(wx, wy, n, focus_);
            out[i++] = p[0];
            out[i++] = p[1];
            out[i++] = p[2];
            out[i++] = p[3];
        }
}

SyntheticCameras::SyntheticCameras(SyntheticCameraOptions options)
    : options_(std::move(options))
{
}

std::shared_ptr<CameraStream> SyntheticCameras::Create(const CameraDevice& device, int width, int height, int frameRate)
{
    auto s = std::make_shared<SyntheticCameraStream>(device, width, height, frameRate, options_);
    last_ = s;
    ++opened_;
    return s;
}

}
