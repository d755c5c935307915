#pragma once

#include <memory>
#include <string_view>

#include "engine/device/Cameras.h"

namespace engine {

// The camera service for a choice made on the command line:
//   "none"  no camera at all;
//   "test"  the built-in test camera, a pattern (never chosen otherwise, so
//           a pattern cannot be taken for a patient's photo);
//   "auto"  the device's real cameras, the first one listed;
//   other   only the real camera of that name (none if it is not there).
std::unique_ptr<Cameras> MakeCameras(std::string_view choice);

// Whether the choice feeds the capture with the test camera.
bool IsTestCameraChoice(std::string_view choice);

}
