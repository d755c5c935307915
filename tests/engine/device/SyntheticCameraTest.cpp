/*
 * Drives the synthetic camera through the scene harness and compares what it delivers, byte for
 * byte, with the pattern recomputed by SyntheticCameraStream::PatternPixel. The usual path is to
 * set the options, open a stream, call Play and then h.Step, which is what makes a playing stream
 * deliver. A frame's pixels follow from its index, the focus and the way the device is held, so a
 * test can tell exactly which frame it was given. Other tests cover stream lifetime, the choice by
 * device name and buffers of the wrong size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/device/SyntheticCamera.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// Builds a whole frame the slow way, one PatternPixel call per pixel and four bytes each, row by
// row from y = 0, the bottom row. The order must match GetPixels and ReadPixels, since the tests
// compare whole vectors.
std::vector<std::uint8_t> Expected(int w, int h, std::uint64_t frameIndex, TestPatternFocus focus = TestPatternFocus::Sharp)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (auto b : SyntheticCameraStream::PatternPixel(x, y, frameIndex, focus))
                out.push_back(b);
    return out;
}

// With the default options three 16x16 frames come first, so pattern indices 0 to 2 are small and
// index 3 is the first at full size. The step taken before Play must not use up an index: the
// first frame after Play still has index 0.
TEST(SyntheticCamera, StartsAt16x16ThenDeliversThePickedModeEachFrame)
{
    qvtest::SceneHarness h;
    auto stream = h.Device().cameras->Open(1280, 2773, 30);
    EXPECT_EQ(stream->RequestedWidth(), 1280);
    EXPECT_EQ(stream->RequestedHeight(), 2773);
    EXPECT_EQ(stream->RequestedFrameRate(), 30);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(stream->Width(), 16);
    EXPECT_EQ(stream->Height(), 16);

    h.Step();
    EXPECT_FALSE(stream->DidUpdateThisFrame()); // not playing yet
    stream->Play();
    EXPECT_TRUE(stream->IsPlaying());

    for (int i = 0; i < 3; ++i) {
        h.Step();
        EXPECT_TRUE(stream->DidUpdateThisFrame());
        EXPECT_EQ(stream->Width(), 16) << "frame " << i;
        EXPECT_EQ(stream->Height(), 16);
        EXPECT_EQ(stream->GetPixels(), Expected(16, 16, std::uint64_t(i)));
    }
    h.Step();
    EXPECT_TRUE(stream->DidUpdateThisFrame());
    EXPECT_EQ(stream->Width(), 1280);
    EXPECT_EQ(stream->Height(), 720);
    // Delivered frames are counted from 1 but pattern indices start at 0, so after four frames the
    // newest has index 3.
    EXPECT_EQ(stream->FrameCount(), 4u);
    std::vector<std::uint8_t> pixels(std::size_t(1280) * 720 * 4);
    stream->ReadPixels(pixels);
    EXPECT_EQ(pixels, Expected(1280, 720, 3));
}

// A stream opened while the soft focus is asked for delivers the soft
// pattern, one opened before or after the sharp one; the soft pattern has
// no edge where the sharp one wraps.
TEST(SyntheticCamera, SoftFocusIsReadWhenAStreamOpens)
{
    SyntheticCameraOptions options;
    // Without the 16x16 lead-in the very first step gives a 640x480 frame with index 0.
    options.startFrames = 0;
    qvtest::SceneHarness h;
    auto& cameras = h.UseSyntheticCamera(options);
    auto sharp = cameras.Open(640, 480, 30);
    cameras.Options().focus = TestPatternFocus::Soft;
    auto soft = cameras.Open(640, 480, 30);
    // Set back before any frame is made: the soft stream must still deliver the soft pattern, so
    // the option cannot be looked up at delivery.
    cameras.Options().focus = TestPatternFocus::Sharp;
    sharp->Play();
    soft->Play();
    h.Step();
    EXPECT_EQ(sharp->GetPixels(), Expected(640, 480, 0));
    EXPECT_EQ(soft->GetPixels(), Expected(640, 480, 0, TestPatternFocus::Soft));
    // Red is 255 at x = 255 and again at 256, then 254 at 257: it turns back instead of wrapping
    // to 0.
    auto at = [](int x) { return SyntheticCameraStream::PatternPixel(x, 0, 0, TestPatternFocus::Soft)[0]; };
    EXPECT_EQ(at(255), 255);
    EXPECT_EQ(at(256), 255);
    EXPECT_EQ(at(257), 254);
}

TEST(SyntheticCamera, ThePatternChangesEveryFrameAndShowsOrientation)
{
    SyntheticCameraOptions options;
    options.devices = { { "cam", false, { { 4, 3, 30 } } } };
    options.startFrames = 0;
    qvtest::SceneHarness h;
    h.UseSyntheticCamera(options);
    auto stream = h.Device().cameras->Open(4, 3, 30);
    stream->Play();
    std::set<std::vector<std::uint8_t>> seen;
    for (int i = 0; i < 10; ++i) {
        h.Step();
        auto px = stream->GetPixels();
        ASSERT_EQ(px.size(), 4u * 3 * 4);
        seen.insert(px);
    }
    // A set drops duplicates, so ten entries mean that no two of the ten frames were alike.
    EXPECT_EQ(seen.size(), 10u);
    // Bottom-left, one to the right, one up: red follows x, green follows y.
    auto p00 = SyntheticCameraStream::PatternPixel(0, 0, 5);
    // The sums below are computed as int, so they hold only at an index where red and green at the
    // origin are under 255; index 5 is such a one.
    auto p10 = SyntheticCameraStream::PatternPixel(1, 0, 5);
    auto p01 = SyntheticCameraStream::PatternPixel(0, 1, 5);
    EXPECT_EQ(p10[0], p00[0] + 1);
    EXPECT_EQ(p10[1], p00[1]);
    EXPECT_EQ(p01[1], p00[1] + 1);
    EXPECT_EQ(p01[0], p00[0]);
    EXPECT_EQ(p00[3], 255);
}

// Held each way, over frames that span several 256-pixel bands of the
// pattern: every pixel is the world's pattern pixel it sees, and a reduced
// read is the frame's pixel under each centre.
TEST(SyntheticCamera, FramesAndReducedReadsShowThePatternHeldEachWay)
{
    const ScreenOrientation helds[] = { ScreenOrientation::LandscapeLeft, ScreenOrientation::LandscapeRight,
        ScreenOrientation::Portrait, ScreenOrientation::PortraitUpsideDown };
    // Both sizes reach into a third band (601 and 523 are over 512), and as they differ, swapped
    // axes in the portrait cases show up.
    constexpr int W = 601, H = 523;
    for (auto focus : { TestPatternFocus::Sharp, TestPatternFocus::Soft })
    for (auto held : helds) {
        SCOPED_TRACE(std::string(ScreenOrientationName(held)) + " " + TestPatternFocusName(focus));
        SyntheticCameraOptions options;
        options.focus = focus;
        options.devices = { { "cam", false, { { W, H, 30 } } } };
        options.startFrames = 0;
        options.heldAs = [held] { return held; };
        qvtest::SceneHarness h;
        h.UseSyntheticCamera(options);
        auto stream = h.Device().cameras->Open(W, H, 30);
        stream->Play();
        h.Step(3);
        // The index of the frame now held: three steps without a lead-in give a count of 3, so n
        // is 2.
        const std::uint64_t n = stream->FrameCount() - 1;
        auto frame = stream->GetPixels();
        auto pixel = [&](int x, int y) {
            auto [wx, wy] = SyntheticCameraStream::WorldPoint(x, y, W, H, held);
            return SyntheticCameraStream::PatternPixel(wx, wy, n, focus);
        };
        // Mismatches are counted and checked once, as a check per pixel could print over 300,000
        // failures.
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                wrong += !std::equal(frame.begin() + (std::ptrdiff_t(y) * W + x) * 4, frame.begin() + (std::ptrdiff_t(y) * W + x) * 4 + 4,
                    pixel(x, y).begin());
        EXPECT_EQ(wrong, 0);

        // An uneven reduction, a single row, a single column, and the full size, where the
        // reduction must change nothing.
        for (auto [w, hh] : { std::pair { 100, 61 }, { W, 1 }, { 1, H }, { W, H } }) {
            std::vector<std::uint8_t> reduced(std::size_t(w) * std::size_t(hh) * 4);
            stream->ReadPixelsReduced(reduced, w, hh);
            int off = 0;
            for (int y = 0; y < hh; ++y)
                for (int x = 0; x < w; ++x) {
                    // The centre in whole numbers: for w = 100 and W = 601, x = 0 gives 601 / 200
                    // = 3 and x = 99 gives 119599 / 200 = 597. At w = W it gives x itself.
                    int sx = (2 * x + 1) * W / (2 * w), sy = (2 * y + 1) * H / (2 * hh);
                    off += !std::equal(reduced.begin() + (std::ptrdiff_t(y) * w + x) * 4,
                        reduced.begin() + (std::ptrdiff_t(y) * w + x) * 4 + 4, frame.begin() + (std::ptrdiff_t(sy) * W + sx) * 4);
                }
            EXPECT_EQ(off, 0) << w << "x" << hh;
        }
    }
}

TEST(SyntheticCamera, AReducedReadLargerThanTheFrameIsRefused)
{
    qvtest::SceneHarness h;
    auto stream = h.Device().cameras->Open(640, 480, 30);
    stream->Play();
    // Five steps get past the three 16x16 frames, so the limits below are tried on a 640x480
    // frame.
    h.Step(5);
    ASSERT_EQ(stream->Width(), 640);
    // big has the right length for 641x480, which leaves the width as the reason to refuse it;
    // wrong has 10 bytes where 2x2 pixels need 16.
    std::vector<std::uint8_t> big(std::size_t(641) * 480 * 4), wrong(10);
    EXPECT_THROW(stream->ReadPixelsReduced(big, 641, 480), std::invalid_argument);
    EXPECT_THROW(stream->ReadPixelsReduced(wrong, 2, 2), std::invalid_argument);
}

TEST(SyntheticCamera, StoppedStreamsKeepTheirLastFrameAndDeliverNothing)
{
    qvtest::SceneHarness h;
    auto stream = h.Device().cameras->Open(640, 480, 30);
    stream->Play();
    h.Step(5);
    auto last = stream->GetPixels();
    stream->Stop();
    h.Step();
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_FALSE(stream->DidUpdateThisFrame());
    EXPECT_EQ(stream->GetPixels(), last);
    EXPECT_EQ(stream->Width(), 640);
}

TEST(SyntheticCamera, AFrameIntervalLeavesFramesWithoutUpdate)
{
    SyntheticCameraOptions options;
    // Every second step delivers, starting with the first one after Play.
    options.frameInterval = 2;
    qvtest::SceneHarness h;
    h.UseSyntheticCamera(options);
    auto stream = h.Device().cameras->Open(640, 480, 30);
    stream->Play();
    std::vector<bool> updates;
    for (int i = 0; i < 4; ++i) {
        h.Step();
        updates.push_back(stream->DidUpdateThisFrame());
    }
    EXPECT_EQ(updates, (std::vector<bool> { true, false, true, false }));
}

TEST(SyntheticCamera, AWrongBufferSizeIsRefused)
{
    qvtest::SceneHarness h;
    auto stream = h.Device().cameras->Open(640, 480, 30);
    // Nothing has been played, so the stream is still 16x16 and a read needs 1024 bytes.
    std::vector<std::uint8_t> small(10);
    EXPECT_THROW(stream->ReadPixels(small), std::invalid_argument);
}

TEST(SyntheticCamera, NoDeviceMeansAnEmptyListAndNoStream)
{
    qvtest::SceneHarness h;
    h.UseNoCamera();
    EXPECT_TRUE(h.Device().cameras->Devices().empty());
    EXPECT_THROW(h.Device().cameras->Open(1280, 720, 30), std::runtime_error);
}

TEST(SyntheticCamera, StreamsAreOpenedByDeviceNameAndDroppedWhenReleased)
{
    SyntheticCameraOptions options;
    options.devices = { { "back", false, { { 640, 480, 30 } } }, { "front", true, { { 320, 240, 30 } } } };
    qvtest::SceneHarness h;
    auto& cameras = h.UseSyntheticCamera(options);
    auto front = cameras.Open(1280, 720, 30, "front");
    EXPECT_EQ(front->DeviceName(), "front");
    // The device name decides before the size: front has only 320x240, so a request for 1280x720
    // gets that.
    EXPECT_EQ(cameras.LastOpened()->Mode(), (CameraMode { 320, 240, 30 }));
    // Without a name the first listed device is taken. The returned pointer is a temporary that
    // dies with this statement, and the cameras must not keep its stream alive.
    EXPECT_EQ(cameras.Open(0, 0, 0)->DeviceName(), "back");
    EXPECT_THROW(cameras.Open(640, 480, 30, "side"), std::runtime_error);
    EXPECT_EQ(cameras.OpenStreamCount(), 1u); // the unnamed one was dropped at once
    front.reset();
    h.Step();
    EXPECT_EQ(cameras.OpenStreamCount(), 0u);
    // A running total of successful opens: it still includes the two released streams and leaves
    // out the failed "side".
    EXPECT_EQ(cameras.OpenCount(), 2u);
}

}
