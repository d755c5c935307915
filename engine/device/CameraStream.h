#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct CameraMode {
    int width { 0 };
    int height { 0 };
    int frameRate { 0 };
    bool operator==(const CameraMode&) const = default;
};

struct CameraDevice {
    std::string name;
    bool frontFacing { false };
    // What the device can deliver; may be empty when the device does not say.
    std::vector<CameraMode> modes;
};

// The index of the mode nearest to a request: the smallest sum of the width
// and height differences, then the nearest frame rate, then the first listed.
// A request value of 0 or less leaves that value free. -1 for no modes.
int ChooseCameraMode(const std::vector<CameraMode>& modes, int width, int height, int frameRate);

// A live camera feed, read by the frame loop. Frames advance once per engine
// frame: what arrived since the previous frame becomes the current frame and
// DidUpdateThisFrame() is true for that frame. Until the first real frame,
// the stream reports 16x16 pixels, as device cameras do while they start.
class CameraStream {
public:
    CameraStream(std::string deviceName, int requestedWidth, int requestedHeight, int requestedFrameRate);
    virtual ~CameraStream();
    CameraStream(const CameraStream&) = delete;
    CameraStream& operator=(const CameraStream&) = delete;

    const std::string& DeviceName() const { return deviceName_; }
    int RequestedWidth() const { return requestedWidth_; }
    int RequestedHeight() const { return requestedHeight_; }
    int RequestedFrameRate() const { return requestedFrameRate_; }

    // A pattern, not a picture of anything: photos from it are marked.
    virtual bool IsTestPattern() const { return false; }

    virtual void Play() = 0;
    // Keeps the last frame.
    virtual void Stop() = 0;
    bool IsPlaying() const { return playing_; }
    // The camera could not start, or stopped on its own (an error, the end
    // of its stream): it delivers nothing more, and was logged once.
    bool HasFailed() const { return failed_; }

    bool DidUpdateThisFrame() const { return updatedThisFrame_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Frames delivered so far (the 16x16 start frames included).
    std::uint64_t FrameCount() const { return frameCount_; }

    // Copies the current frame as RGBA8, rows bottom-up: exactly
    // Width() * Height() * 4 bytes, or std::invalid_argument.
    virtual void ReadPixels(std::span<std::uint8_t> rgbaBottomUp) const;
    std::vector<std::uint8_t> GetPixels() const;
    // The current frame reduced to width x height (1 up to its own size each
    // way; exactly width * height * 4 bytes, or std::invalid_argument): what
    // a preview drawn that size shows, at the cost of that size, not the
    // frame's. The frame's own size reads as ReadPixels does.
    virtual void ReadPixelsReduced(std::span<std::uint8_t> rgbaBottomUp, int width, int height) const;

    // Engine (through the camera service): once at the start of each frame.
    void Update(std::uint64_t frame);

protected:
    // Delivers at most one new frame through PublishFrame.
    virtual void PollFrame(std::uint64_t frame) = 0;
    // Makes the given frame current (takes the bytes by swap).
    void PublishFrame(int width, int height, std::vector<std::uint8_t>& rgbaBottomUp);
    // For streams that make their pixels on demand (ReadPixels overridden).
    void PublishFrameSize(int width, int height);
    void SetPlaying(bool playing) { playing_ = playing; }
    void SetFailed() { failed_ = true; playing_ = false; }
    void CheckReadSize(std::span<std::uint8_t> out) const;
    void CheckReducedSize(std::span<std::uint8_t> out, int width, int height) const;

    static constexpr int startSize = 16;

private:
    std::string deviceName_;
    int requestedWidth_;
    int requestedHeight_;
    int requestedFrameRate_;
    bool playing_ { false };
    bool failed_ { false };
    bool updatedThisFrame_ { false };
    int width_ { startSize };
    int height_ { startSize };
    std::uint64_t frameCount_ { 0 };
    std::vector<std::uint8_t> pixels_;
};

}
