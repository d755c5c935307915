#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/Launcher.h"
#include "tests/frontend/PngProbe.h"
#include "tests/support/SceneHarness.h"

using frontend::LaunchOptions;
using frontend::Launcher;

TEST(Launcher, OffscreenRunTicksTheFramesAndSavesOnePngAtAnAbsolutePath)
{
    qvtest::SceneHarness h;
    LaunchOptions options;
    options.offscreen = true;
    options.width = 64;
    options.height = 40;
    options.frames = 4;
    options.out = qvtest::TestPngPath();

    auto result = Launcher::Run(h.Engine(), options);
    ASSERT_TRUE(result.renderedFrame);
    EXPECT_TRUE(result.renderedFrame->is_absolute());
    EXPECT_EQ(*result.renderedFrame, std::filesystem::absolute(options.out));
    EXPECT_EQ(h.Engine().FrameCount(), 4u);
    {
        qvtest::PngProbe png(*result.renderedFrame);
        EXPECT_EQ(png.Width(), 64);
        EXPECT_EQ(png.Height(), 40);
    }
    std::filesystem::remove(*result.renderedFrame);

    // The renderer is gone; the engine must no longer call into it.
    h.Step(2);
    EXPECT_EQ(h.Engine().FrameCount(), 6u);
}

TEST(Launcher, UnwritablePathIsAnError)
{
    qvtest::SceneHarness h;
    LaunchOptions options;
    options.offscreen = true;
    options.width = 8;
    options.height = 8;
    options.frames = 1;
    options.out = "/proc/quorvantelis/frame.png";
    EXPECT_THROW(Launcher::Run(h.Engine(), options), std::runtime_error);
}
