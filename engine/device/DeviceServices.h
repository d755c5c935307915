#pragma once

#include <memory>

namespace engine {

class Engine;

// The device services, each replaceable in tests.
struct DeviceServices {
};

std::unique_ptr<DeviceServices> MakeDefaultDeviceServices(Engine& engine);

}
