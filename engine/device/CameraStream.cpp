#include "engine/device/CameraStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/gfx/Downscale.h"

namespace engine {

int ChooseCameraMode(const std::vector<CameraMode>& modes, int width, int height, int frameRate)
{
    int best = -1;
    long long bestSize = 0;
    long long bestRate = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const auto& m = modes[i];
        long long size = (width > 0 ? std::llabs((long long)m.width - width) : 0)
            + (height > 0 ? std::llabs((long long)m.height - height) : 0);
        long long rate = frameRate > 0 ? std::llabs((long long)m.frameRate - frameRate) : 0;
        // Strict comparisons keep the first of equal modes. For a request of 1000x700, 640x480 is
        // off by 360 + 220 = 580 and 1280x720 by 280 + 20 = 300, so the second wins.
        if (best < 0 || size < bestSize || (size == bestSize && rate < bestRate)) {
            best = int(i);
            bestSize = size;
            bestRate = rate;
        }
    }
    return best;
}

CameraStream::CameraStream(std::string deviceName, int requestedWidth, int requestedHeight, int requestedFrameRate)
    : deviceName_(std::move(deviceName))
    , requestedWidth_(requestedWidth)
    , requestedHeight_(requestedHeight)
    , requestedFrameRate_(requestedFrameRate)
    , pixels_(std::size_t(startSize) * startSize * 4, 0)
{
}

CameraStream::~CameraStream() = default;

void CameraStream::CheckReadSize(std::span<std::uint8_t> out) const
{
    if (out.size() != std::size_t(width_) * std::size_t(height_) * 4)
        throw std::invalid_argument("Camera frame is " + std::to_string(width_) + "x" + std::to_string(height_)
            + " pixels; the buffer holds " + std::to_string(out.size()) + " bytes");
}

void CameraStream::ReadPixels(std::span<std::uint8_t> out) const
{
    CheckReadSize(out);
    std::memcpy(out.data(), pixels_.data(), out.size());
}

void CameraStream::CheckReducedSize(std::span<std::uint8_t> out, int width, int height) const
{
    if (width < 1 || height < 1 || width > width_ || height > height_)
        throw std::invalid_argument("A " + std::to_string(width_) + "x" + std::to_string(height_) + " camera frame cannot be read at "
            + std::to_string(width) + "x" + std::to_string(height));
    if (out.size() != std::size_t(width) * std::size_t(height) * 4)
        throw std::invalid_argument("A camera frame read at " + std::to_string(width) + "x" + std::to_string(height)
            + " pixels needs more than " + std::to_string(out.size()) + " bytes");
}

void CameraStream::ReadPixelsReduced(std::span<std::uint8_t> out, int width, int height) const
{
    CheckReducedSize(out, width, height);
    if (width == width_ && height == height_) {
        ReadPixels(out);
        return;
    }
    Downscale::Reduce(pixels_.data(), width_, height_, out.data(), std::ptrdiff_t(width) * 4, width, height);
}

std::vector<std::uint8_t> CameraStream::GetPixels() const
{
    std::vector<std::uint8_t> out(std::size_t(width_) * std::size_t(height_) * 4);
    ReadPixels(out);
    return out;
}

void CameraStream::Update(std::uint64_t frame)
{
    // Cleared before polling, so it stays false in a frame where nothing is published.
    updatedThisFrame_ = false;
    PollFrame(frame);
}

void CameraStream::PublishFrame(int width, int height, std::vector<std::uint8_t>& rgba)
{
    if (rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        throw std::invalid_argument("Camera frame size does not match its pixels");
    // The caller gets the previous frame's buffer back and can reuse its memory.
    pixels_.swap(rgba);
    width_ = width;
    height_ = height;
    updatedThisFrame_ = true;
    ++frameCount_;
}

void CameraStream::PublishFrameSize(int width, int height)
{
    // pixels_ keeps its old size, so the base ReadPixels must not be used after this.
    width_ = width;
    height_ = height;
    updatedThisFrame_ = true;
    ++frameCount_;
}

}
