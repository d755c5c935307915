#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/device/Cameras.h"
#include "engine/device/Screen.h"

namespace engine {

// The camera service for a choice made on the command line:
//   "none"  no camera at all;
//   "test"  the built-in test camera, a pattern (never chosen otherwise, so
//           a pattern cannot be taken for a patient's photo);
//   "auto"  the device's real cameras, the first one listed;
//   other   only the real camera of that name (none if it is not there).
// heldAs tells the test camera how the device is held, so that its picture
// turns with the device as a real camera's would. testMode, when given, is
// the test camera's one mode, whatever the capture asks for (12-megapixel
// runs of the demo and the walkthrough).
std::unique_ptr<Cameras> MakeCameras(std::string_view choice, std::function<ScreenOrientation()> heldAs = {},
    std::optional<CameraMode> testMode = std::nullopt);

// The test camera's one mode for a size given on the command line, at 30
// frames a second; none for 0 x 0 (its usual modes).
std::optional<CameraMode> TestCameraMode(int width, int height);

// Whether the choice feeds the capture with the test camera.
bool IsTestCameraChoice(std::string_view choice);

}
