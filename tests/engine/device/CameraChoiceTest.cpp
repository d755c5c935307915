#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/device/CameraChoice.h"
#include "engine/device/GstCameras.h"
#include "engine/device/SyntheticCamera.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

TEST(CameraChoiceTest, NoneHasNoDeviceAndTestIsTheOnlyWayToTheTestCamera)
{
    EXPECT_TRUE(MakeCameras("none")->Devices().empty());
    EXPECT_NE(dynamic_cast<SyntheticCameras*>(MakeCameras("test").get()), nullptr);
    EXPECT_TRUE(IsTestCameraChoice("test"));
    for (const char* choice : { "auto", "", "Integrated Camera" }) {
        auto cameras = MakeCameras(choice);
        EXPECT_EQ(dynamic_cast<SyntheticCameras*>(cameras.get()), nullptr) << choice;
        EXPECT_FALSE(IsTestCameraChoice(choice));
        // Real devices only: never GStreamer's test pattern.
        for (auto& device : cameras->Devices())
            EXPECT_EQ(device.name.find("test pattern"), std::string::npos) << device.name;
    }
}

// A 12-megapixel run: the capture asks for 1280 wide and gets the size given.
TEST(CameraChoiceTest, AGivenTestCameraSizeIsTheOneModeWhateverIsAsked)
{
    EXPECT_FALSE(TestCameraMode(0, 0));
    auto cameras = MakeCameras("test", {}, TestCameraMode(4032, 3024));
    ASSERT_EQ(cameras->Devices().size(), 1u);
    EXPECT_EQ(cameras->Devices().front().modes, (std::vector<CameraMode> { { 4032, 3024, 30 } }));
    auto stream = std::dynamic_pointer_cast<SyntheticCameraStream>(cameras->Open(1280, 0, 30));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Mode(), (CameraMode { 4032, 3024, 30 }));
    // Without a size, the usual modes.
    EXPECT_GT(MakeCameras("test")->Devices().front().modes.size(), 1u);
}

TEST(CameraChoiceTest, ANamedCameraThatIsNotThereIsNoCamera)
{
    EXPECT_TRUE(MakeCameras("No such camera here")->Devices().empty());
}

// The real backend through videotestsrc: a known size, and nothing left
// running once the stream is let go.
TEST(CameraChoiceTest, TheGStreamerBackendDeliversTheAskedSizeAndEndsWithItsStream)
{
    if (!GstCameras::Available())
        GTEST_SKIP() << "GStreamer is not available here";
    qvtest::SceneHarness h;
    h.Device().cameras = std::make_unique<GstCameras>(GstCameras::Source::TestPattern);
    auto& cameras = *h.Device().cameras;
    auto stream = cameras.Open(640, 480, 30);
    stream->Play();
    ASSERT_TRUE(stream->IsPlaying());
    // Frames come from GStreamer's threads in real time.
    for (int i = 0; i < 1000 && stream->Width() <= 16; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        h.Step();
    }
    EXPECT_EQ(stream->Width(), 640);
    EXPECT_EQ(stream->Height(), 480);
    EXPECT_EQ(stream->GetPixels().size(), 640u * 480u * 4u);
    EXPECT_EQ(cameras.OpenStreamCount(), 1u);
    stream->Stop();
    stream.reset();
    EXPECT_EQ(cameras.OpenStreamCount(), 0u);
}

}
