#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/device/Cameras.h"
#include "engine/device/Screen.h"

namespace engine {

// Sharp: the pattern with a fine grain that any focus check sees. Soft: as
// an out-of-focus lens sees it, smooth ramps with no grain and no edges.
enum class TestPatternFocus { Sharp, Soft };
const char* TestPatternFocusName(TestPatternFocus focus);

struct SyntheticCameraOptions {
    std::vector<CameraDevice> devices { { "Synthetic camera", false,
        { { 640, 480, 30 }, { 1280, 720, 30 }, { 1920, 1080, 30 }, { 1280, 720, 60 } } } };
    // Frames delivered at 16x16 after Play, before the mode's size.
    int startFrames { 3 };
    // A new frame every this many engine frames while playing.
    int frameInterval { 1 };
    // Frames at the mode's rate by the real clock instead, as a device
    // delivers them: a window then draws only when a frame is due.
    bool realTime { false };
    // How the device is held, read at each new frame. The pattern stands
    // upright in the world, so the frame shows it turned as a sensor fixed
    // to the device would: upright when held landscape left (the sensor's
    // own orientation), a half turn in landscape right, a quarter turn in
    // portrait. Unset: always landscape left.
    std::function<ScreenOrientation()> heldAs;
    // Read when a stream opens: a capture asked for while Soft is set gets
    // blurred frames.
    TestPatternFocus focus { TestPatternFocus::Sharp };
};

// A camera for tests and demos: plays at once, delivers a deterministic
// pattern that changes with every frame, in the listed mode nearest to the
// request.
class SyntheticCameraStream final : public CameraStream {
public:
    SyntheticCameraStream(const CameraDevice& device, int width, int height, int frameRate,
        const SyntheticCameraOptions& options);

    bool IsTestPattern() const override { return true; }
    void Play() override;
    void Stop() override;
    void ReadPixels(std::span<std::uint8_t> rgbaBottomUp) const override;
    // Each pixel is the frame's pixel under its centre.
    void ReadPixelsReduced(std::span<std::uint8_t> rgbaBottomUp, int width, int height) const override;

    // The mode picked for the request.
    const CameraMode& Mode() const { return mode_; }
    // Pixel (x, y) (from the bottom-left) of the frame with the given index
    // (0 for the first frame delivered).
    static std::array<std::uint8_t, 4> PatternPixel(int x, int y, std::uint64_t frameIndex,
        TestPatternFocus focus = TestPatternFocus::Sharp);
    // The world's pattern pixel that frame pixel (x, y) of a width x height
    // frame sees with the device held this way.
    static std::array<int, 2> WorldPoint(int x, int y, int width, int height, ScreenOrientation held);
    ScreenOrientation HeldAs() const { return held_; }

protected:
    void PollFrame(std::uint64_t frame) override;

private:
    void Fill(std::span<std::uint8_t> out, int width, int height) const;

    CameraMode mode_;
    int startFrames_;
    int frameInterval_;
    std::uint64_t polls_ { 0 };
    std::function<ScreenOrientation()> heldAs_;
    ScreenOrientation held_ { ScreenOrientation::LandscapeLeft };
    bool realTime_ { false };
    TestPatternFocus focus_ { TestPatternFocus::Sharp };
    std::chrono::steady_clock::time_point nextDue_ {};
};

class SyntheticCameras final : public Cameras {
public:
    explicit SyntheticCameras(SyntheticCameraOptions options = {});

    std::vector<CameraDevice> Devices() override { return options_.devices; }
    SyntheticCameraOptions& Options() { return options_; }

    // The stream opened last, while someone holds it.
    std::shared_ptr<SyntheticCameraStream> LastOpened() const { return last_.lock(); }
    std::size_t OpenCount() const { return opened_; }

protected:
    std::shared_ptr<CameraStream> Create(const CameraDevice& device, int width, int height, int frameRate) override;

private:
    SyntheticCameraOptions options_;
    std::weak_ptr<SyntheticCameraStream> last_;
    std::size_t opened_ { 0 };
};

}
