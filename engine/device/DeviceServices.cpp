/*
 * Steps the device services that need it at the start of a frame and builds the desktop set, with
 * an environment variable choosing the camera source.
 */
#include "engine/device/DeviceServices.h"

#include <cstdlib>
#include <string_view>

#include "engine/device/GstCameras.h"
#include "engine/device/SyntheticCamera.h"

namespace engine {

void DeviceServices::BeginFrame(std::uint64_t frame)
{
    // Either service may be unset; permissions go first, so their answers are in before the camera
    // streams advance.
    if (permissions)
        permissions->BeginFrame(frame);
    if (cameras)
        cameras->BeginFrame(frame);
}

std::unique_ptr<DeviceServices> MakeDefaultDeviceServices(Engine& engine)
{
    auto d = std::make_unique<DeviceServices>();
    d->application = std::make_unique<Application>(engine);
    d->settings = std::make_unique<StoredSettings>(StoredSettings::DefaultFile());
    d->resources = std::make_unique<Resources>();
    d->screen = std::make_unique<Screen>(1280, 720, ScreenOrientation::LandscapeLeft);
    d->quality = std::make_unique<Quality>();
    d->permissions = std::make_unique<Permissions>();
    d->assets = std::make_unique<AssetCleanup>();
    const char* camera = std::getenv("QV_CAMERA");
    // Unset reads as empty, since a string_view cannot be built from null; unknown values get the
    // real cameras too.
    std::string_view choice = camera ? camera : "";
    if (choice == "synthetic")
        d->cameras = std::make_unique<SyntheticCameras>();
    else if (choice == "test-pattern")
        d->cameras = std::make_unique<GstCameras>(GstCameras::Source::TestPattern);
    else
        d->cameras = std::make_unique<GstCameras>();
    return d;
}

}
