#pragma once

#include <cstdint>
#include <memory>

#include "engine/device/Application.h"
#include "engine/device/AssetCleanup.h"
#include "engine/device/Cameras.h"
#include "engine/device/Permissions.h"
#include "engine/device/Quality.h"
#include "engine/device/Resources.h"
#include "engine/device/Screen.h"
#include "engine/device/StoredSettings.h"

namespace engine {

class Engine;

// The device services, each replaceable in tests (assign a new one).
struct DeviceServices {
    std::unique_ptr<Application> application;
    std::unique_ptr<StoredSettings> settings;
    std::unique_ptr<Resources> resources;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<Quality> quality;
    std::unique_ptr<Permissions> permissions;
    std::unique_ptr<AssetCleanup> assets;
    std::unique_ptr<Cameras> cameras;

    // Engine: step 1 of each frame. Permission answers arrive and camera
    // streams take their latest frame.
    void BeginFrame(std::uint64_t frame);
};

// The desktop defaults: settings in the user's data folder, resources from
// the default roots, a 1280x720 landscape screen, every permission granted,
// GStreamer cameras. $QV_CAMERA=synthetic or =test-pattern swaps the camera
// for runs without one.
std::unique_ptr<DeviceServices> MakeDefaultDeviceServices(Engine& engine);

}
