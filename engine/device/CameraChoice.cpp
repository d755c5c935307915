/*
 * Builds the camera service that a text choice asks for, without looking for real devices yet:
 * GstCameras lists them when a stream is opened.
 */
#include "engine/device/CameraChoice.h"

#include <string>

#include "engine/device/GstCameras.h"
#include "engine/device/SyntheticCamera.h"

namespace engine {

namespace {

class NoCameras final : public Cameras {
public:
    std::vector<CameraDevice> Devices() override { return {}; }

protected:
    // Open throws on the empty device list before it gets here.
    std::shared_ptr<CameraStream> Create(const CameraDevice&, int, int, int) override { return nullptr; }
};

}

bool IsTestCameraChoice(std::string_view choice) { return choice == "test"; }

std::optional<CameraMode> TestCameraMode(int width, int height)
{
    // One bad side is enough: 1920 x 0 gives no mode, just as 0 x 0 does.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return CameraMode { width, height, 30 };
}

std::unique_ptr<Cameras> MakeCameras(std::string_view choice, std::function<ScreenOrientation()> heldAs,
    std::optional<CameraMode> testMode)
{
    if (choice == "none")
        return std::make_unique<NoCameras>();
    if (IsTestCameraChoice(choice)) {
        SyntheticCameraOptions options;
        options.devices.front().name = "Test camera";
        if (testMode)
            options.devices.front().modes = { *testMode };
        options.heldAs = std::move(heldAs);
        options.realTime = true;
        return std::make_unique<SyntheticCameras>(options);
    }
    if (choice.empty() || choice == "auto")
        return std::make_unique<GstCameras>();
    // A name no camera has is not refused here; Devices() then comes back empty and Open throws.
    return std::make_unique<GstCameras>(GstCameras::Source::Devices, std::string(choice));
}

}
