#include "engine/device/DeviceServices.h"

namespace engine {

std::unique_ptr<DeviceServices> MakeDefaultDeviceServices(Engine&)
{
    return std::make_unique<DeviceServices>();
}

}
