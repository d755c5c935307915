#pragma once

#include <memory>

#include "engine/device/Application.h"
#include "engine/device/Resources.h"
#include "engine/device/StoredSettings.h"

namespace engine {

class Engine;

// The device services, each replaceable in tests (assign a new one).
struct DeviceServices {
    std::unique_ptr<Application> application;
    std::unique_ptr<StoredSettings> settings;
    std::unique_ptr<Resources> resources;
};

std::unique_ptr<DeviceServices> MakeDefaultDeviceServices(Engine& engine);

}
