#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/device/Cameras.h"

namespace engine {

// Device cameras through GStreamer (v4l2 and whatever else the device
// monitor lists). Each stream runs its pipeline on GStreamer's own threads;
// the app sink copies each frame, turned to bottom-up RGBA rows, into a
// buffer under a mutex, and the frame loop takes the latest one once per
// frame. With no camera the device list is empty.
class GstCameras final : public Cameras {
public:
    enum class Source {
        Devices,
        // One device, "GStreamer test pattern" (videotestsrc): for runs
        // without a camera that still exercise the real pipeline.
        TestPattern,
        // One device, "GStreamer source", made from a pipeline description
        // (gst-launch syntax) standing in for a device's source element.
        Description,
    };

    // With a device name, only the device of that name is listed.
    explicit GstCameras(Source source = Source::Devices, std::string onlyDevice = {});
    static std::unique_ptr<GstCameras> FromDescription(std::string sourceDescription);

    // Rows of an RGBA frame, top-down with stride bytes between row starts,
    // into packed bottom-up rows: what the app sink does with each frame.
    static void CopyRowsBottomUp(const std::uint8_t* top, int stride, int width, int height, std::uint8_t* out);
    ~GstCameras() override;

    std::vector<CameraDevice> Devices() override;
    // Whether GStreamer could be initialised (logged once when not).
    static bool Available();

protected:
    std::shared_ptr<CameraStream> Create(const CameraDevice& device, int width, int height, int frameRate) override;

private:
    struct Listed;
    Source source_;
    std::string onlyDevice_;
    std::string description_;
    std::vector<std::unique_ptr<Listed>> listed_;
};

}
