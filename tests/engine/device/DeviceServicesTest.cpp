/*
 * Checks the services MakeDefaultDeviceServices builds, how QV_CAMERA selects the camera backend,
 * and when camera streams advance within a frame. The first two tests build a separate set of
 * services on the harness's engine, while the last uses the harness's own.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/device/DeviceServices.h"
#include "engine/device/GstCameras.h"
#include "engine/device/SyntheticCamera.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/ScopedEnvironment.h"

using namespace engine;

namespace {

TEST(DeviceServices, DesktopDefaults)
{
    qvtest::SceneHarness h; // only for an engine; its own services are not used here
    qvtest::ScopedEnvironment environment("QV_CAMERA", nullptr); // the caller's choice is not the default
    auto d = MakeDefaultDeviceServices(h.Engine());
    ASSERT_TRUE(d->application && d->settings && d->resources && d->screen && d->quality && d->permissions && d->assets
        && d->cameras);
    // Named, not read: nothing here opens the user's file.
    EXPECT_EQ(d->settings->File(), StoredSettings::DefaultFile());
    EXPECT_EQ(d->screen->Width(), 1280);
    EXPECT_EQ(d->screen->Height(), 720);
    EXPECT_EQ(d->screen->CurrentOrientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_TRUE(d->permissions->HasUserAuthorizedPermission("android.permission.CAMERA"));
    EXPECT_EQ(d->assets->RequestCount(), 0u);
    EXPECT_TRUE(dynamic_cast<GstCameras*>(d->cameras.get()));
}

TEST(DeviceServices, TheCameraCanBeChosenFromTheEnvironment)
{
    qvtest::SceneHarness h;
    // The variable is set only inside this lambda, so the backend has to be chosen while the
    // services are being built.
    auto d = [&] {
        qvtest::ScopedEnvironment environment("QV_CAMERA", "synthetic");
        return MakeDefaultDeviceServices(h.Engine());
    }();
    EXPECT_TRUE(dynamic_cast<SyntheticCameras*>(d->cameras.get()));
}

// Streams advance in step 1 of the frame, so OnUpdate sees this frame's image.
class FrameWatcher : public Component {
public:
    // Shares ownership of the stream, so it stays valid for as long as the component does.
    explicit FrameWatcher(std::shared_ptr<CameraStream> s)
        : stream(std::move(s))
    {
    }
    std::shared_ptr<CameraStream> stream;
    std::vector<std::uint64_t> seen;

protected:
    void OnUpdate() override
    {
        if (stream->DidUpdateThisFrame())
            seen.push_back(stream->FrameCount());
    }
};

// Three steps must give the frame counts 1, 2 and 3. If streams advanced after the updates, the
// first OnUpdate would find no new image and the list would lack an entry.
TEST(DeviceServices, StreamsAdvanceBeforeTheUpdates)
{
    qvtest::SceneHarness h;
    auto stream = h.Device().cameras->Open(640, 480, 30);
    stream->Play();
    auto& w = h.Add<FrameWatcher>("watcher", stream);
    h.Step(3);
    EXPECT_EQ(w.seen, (std::vector<std::uint64_t> { 1, 2, 3 }));
}

}
