#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/device/GstCameras.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

TEST(GstCameras, ListingDevicesWithoutACameraIsEmptyNotAFailure)
{
    qvtest::SceneHarness h;
    h.Device().cameras = std::make_unique<GstCameras>();
    auto devices = h.Device().cameras->Devices();
    for (auto& d : devices)
        EXPECT_FALSE(d.name.empty());
    if (devices.empty()) {
        EXPECT_THROW(h.Device().cameras->Open(1280, 720, 30), std::runtime_error);
    }
}

// The real pipeline (source, conversion, app sink on GStreamer's threads) on
// the test pattern source, driven by the frame loop.
TEST(GstCameras, TheTestPatternPipelineHandsFramesToTheFrameLoop)
{
    if (!GstCameras::Available())
        GTEST_SKIP() << "GStreamer is not available";
    qvtest::SceneHarness h;
    h.Device().cameras = std::make_unique<GstCameras>(GstCameras::Source::TestPattern);
    auto devices = h.Device().cameras->Devices();
    ASSERT_EQ(devices.size(), 1u);
    auto stream = h.Device().cameras->Open(300, 200, 30);
    EXPECT_EQ(stream->Width(), 16);
    stream->Play();
    ASSERT_TRUE(stream->IsPlaying());

    // Frames arrive on GStreamer's threads; give them up to ten seconds.
    int updates = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (updates < 2 && std::chrono::steady_clock::now() < deadline) {
        h.Step();
        if (stream->DidUpdateThisFrame())
            ++updates;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(updates, 2) << "no frames from the test pattern";
    EXPECT_EQ(stream->Width(), 320); // the listed mode nearest to 300x200
    EXPECT_EQ(stream->Height(), 240);
    auto pixels = stream->GetPixels();
    ASSERT_EQ(pixels.size(), 320u * 240 * 4);
    bool opaque = true;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        opaque = opaque && pixels[i] == 255;
    EXPECT_TRUE(opaque);
    // SMPTE bars: grey at the top left, a dark blue at the bottom left; rows
    // must come out bottom-up.
    auto at = [&](int x, int y) { return &pixels[(std::size_t(y) * 320 + std::size_t(x)) * 4]; };
    const std::uint8_t* top = at(2, 237);
    const std::uint8_t* bottom = at(2, 2);
    EXPECT_GT(top[0], 150);
    EXPECT_NEAR(top[0], top[2], 10);
    EXPECT_GT(int(bottom[2]), int(bottom[0]) + 20) << int(bottom[0]) << "," << int(bottom[1]) << "," << int(bottom[2]);
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 0u);
    stream->Stop();
    EXPECT_FALSE(stream->IsPlaying());
}

}
