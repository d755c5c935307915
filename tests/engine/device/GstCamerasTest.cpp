#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
#include <thread>

#include "engine/device/GstCameras.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// The set-up installs GStreamer: under CI a missing one fails the run.
#define QV_REQUIRE_GSTREAMER()                                                        \
    do {                                                                              \
        if (!GstCameras::Available()) {                                               \
            const char* ci = std::getenv("CI");                                       \
            if (ci && std::string_view(ci) == "true")                                 \
                FAIL() << "GStreamer is not available (scripts/setup.sh installs it)"; \
            GTEST_SKIP() << "GStreamer is not available";                             \
        }                                                                             \
    } while (0)

// Steps frames until the stream has delivered n new frames or failed, for
// at most ten seconds of real time (frames come from GStreamer's threads).
int StepUntilFrames(qvtest::SceneHarness& h, CameraStream& stream, int n)
{
    int updates = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (updates < n && !stream.HasFailed() && std::chrono::steady_clock::now() < deadline) {
        h.Step();
        if (stream.DidUpdateThisFrame())
            ++updates;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return updates;
}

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
    QV_REQUIRE_GSTREAMER();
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


// Rows padded past width x 4 (as device buffers often are) come out packed
// and unskewed, bottom-up.
TEST(GstCameras, PaddedRowsArriveUnskewed)
{
    struct Case { int width, height, stride; };
    for (Case c : { Case { 3, 2, 12 }, Case { 3, 2, 16 }, Case { 321, 241, 1344 }, Case { 1, 5, 64 } }) {
        std::vector<std::uint8_t> in(std::size_t(c.stride) * std::size_t(c.height), 0xEE);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * 4; ++x)
                in[std::size_t(y * c.stride + x)] = std::uint8_t(y * 31 + x);
        std::vector<std::uint8_t> out(std::size_t(c.width) * 4 * std::size_t(c.height));
        GstCameras::CopyRowsBottomUp(in.data(), c.stride, c.width, c.height, out.data());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * 4; ++x)
                ASSERT_EQ(out[std::size_t(y * c.width * 4 + x)], std::uint8_t((c.height - 1 - y) * 31 + x))
                    << c.width << "x" << c.height << " stride " << c.stride << " at " << x << "," << y;
    }
}

// An odd size through the whole pipeline: each row of the bars comes out
// the same from left to right, none shifted against the next.
TEST(GstCameras, AnOddSizeComesThroughThePipelineUnskewed)
{
    QV_REQUIRE_GSTREAMER();
    qvtest::SceneHarness h;
    h.Device().cameras = GstCameras::FromDescription("videotestsrc is-live=true pattern=smpte");
    auto stream = h.Device().cameras->Open(321, 241, 30);
    stream->Play();
    ASSERT_EQ(StepUntilFrames(h, *stream, 1), 1);
    ASSERT_EQ(stream->Width(), 321);
    ASSERT_EQ(stream->Height(), 241);
    auto pixels = stream->GetPixels();
    // The top two thirds are vertical bars: every row there is the same.
    auto row = [&](int y) { return std::vector<std::uint8_t>(pixels.begin() + y * 321 * 4, pixels.begin() + (y + 1) * 321 * 4); };
    for (int y = 241 - 150; y < 241; y += 7)
        EXPECT_EQ(row(y), row(240)) << "row " << y;
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 0u);
}

struct FailureCase {
    const char* name;
    const char* source;
};

const FailureCase failureCases[] = {
    { "doesNotStart", "v4l2src device=/nonexistent/video99" },
    { "endOfStreamMidPreview", "videotestsrc is-live=true num-buffers=5" },
    { "errorMidPreview", "videotestsrc is-live=true ! identity error-after=5" },
};

class GstCameraFailure : public ::testing::TestWithParam<FailureCase> { };

// A camera that cannot start or stops on its own fails once, with one log
// line, and delivers nothing more.
TEST_P(GstCameraFailure, FailsOnceWithOneLine)
{
    QV_REQUIRE_GSTREAMER();
    qvtest::SceneHarness h;
    h.Device().cameras = GstCameras::FromDescription(GetParam().source);
    auto stream = h.Device().cameras->Open(320, 240, 30);
    stream->Play();
    StepUntilFrames(h, *stream, 1000);
    EXPECT_TRUE(stream->HasFailed());
    EXPECT_FALSE(stream->IsPlaying());
    h.Step(5);
    stream->Play();
    EXPECT_FALSE(stream->IsPlaying()) << "a failed camera stays stopped";
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
    EXPECT_EQ(h.Logs().Count(LogLevel::Error), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, GstCameraFailure, ::testing::ValuesIn(failureCases),
    [](const auto& info) { return std::string(info.param.name); });

std::size_t Entries(const char* folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Open, play until a frame, stop, close: a hundred times, and nothing is
// left behind: no thread, no descriptor, no memory growing with the count.
TEST(GstCameras, AHundredOpenAndCloseCyclesLeaveNothingBehind)
{
    QV_REQUIRE_GSTREAMER();
    qvtest::SceneHarness h;
    h.Device().cameras = GstCameras::FromDescription("videotestsrc is-live=true");
    auto cycle = [&] {
        auto stream = h.Device().cameras->Open(160, 120, 30);
        stream->Play();
        ASSERT_EQ(StepUntilFrames(h, *stream, 1), 1);
        stream->Stop();
    };
    // GStreamer keeps what it loads once (plugins, its thread pool's first
    // threads): measure after a few.
    for (int i = 0; i < 5; ++i)
        cycle();
    std::size_t threads = Entries("/proc/self/task");
    std::size_t descriptors = Entries("/proc/self/fd");
    long resident = ResidentKb();
    for (int i = 0; i < 100; ++i)
        cycle();
    // Idle pool threads may take a moment to leave.
    for (int i = 0; i < 50 && Entries("/proc/self/task") > threads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(Entries("/proc/self/task"), threads);
    EXPECT_LE(Entries("/proc/self/fd"), descriptors);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Freed memory waits in the sanitizer's quarantine, so the resident size
    // grows by design; the leak check at exit covers memory there.
    (void)resident;
#else
    EXPECT_LT(ResidentKb() - resident, 4096) << "kB more after 100 cycles";
#endif
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 0u);
}

}
