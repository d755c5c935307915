#include "engine/device/SyntheticCamera.h"

#include <algorithm>

namespace engine {

namespace {
constexpr CameraMode fallbackMode { 640, 480, 30 };
}

SyntheticCameraStream::SyntheticCameraStream(const CameraDevice& device, int width, int height, int frameRate,
    const SyntheticCameraOptions& options)
    : CameraStream(device.name, width, height, frameRate)
    , startFrames_(std::max(0, options.startFrames))
    , frameInterval_(std::max(1, options.frameInterval))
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
    if (polls_++ % std::uint64_t(frameInterval_) != 0)
        return;
    if (FrameCount() < std::uint64_t(startFrames_))
        PublishFrameSize(startSize, startSize);
    else
        PublishFrameSize(mode_.width, mode_.height);
}

std::array<std::uint8_t, 4> SyntheticCameraStream::PatternPixel(int x, int y, std::uint64_t n)
{
    // Red grows to the right, green upwards, and both shift with each frame,
    // so orientation and frame changes are both visible in any pixel.
    return { std::uint8_t((std::uint64_t(x) + n) & 0xff), std::uint8_t((std::uint64_t(y) + 2 * n) & 0xff),
        std::uint8_t(((std::uint64_t(x) >> 8) + ((std::uint64_t(y) >> 8) << 3) + 37 * n) & 0xff), 0xff };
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
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x) {
            auto p = PatternPixel(x, y, n);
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
