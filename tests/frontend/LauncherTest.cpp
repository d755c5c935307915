/*
 * Runs Launcher::Run offscreen on the harness's engine and judges it by the PNG left on disk, the
 * engine's frame count or the exception thrown. The frames are kept to a few pixels and few ticks,
 * as only the saving and the counting matter. Files that do get written go into temporary folders.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frontend/Launcher.h"
#include "tests/frontend/PngProbe.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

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
    qvtest::TestPngFile file;
    options.out = file.Path();

    auto result = Launcher::Run(h.Engine(), options);
    ASSERT_TRUE(result.renderedFrame);
    EXPECT_TRUE(result.renderedFrame->is_absolute());
    EXPECT_EQ(*result.renderedFrame, std::filesystem::absolute(options.out));
    // Exactly the frames asked for: starting the renderer and saving the picture must add no ticks
    // of their own.
    EXPECT_EQ(h.Engine().FrameCount(), 4u);
    {
        qvtest::PngProbe png(*result.renderedFrame);
        EXPECT_EQ(png.Width(), 64);
        EXPECT_EQ(png.Height(), 40);
    }

    // The renderer is gone; the engine must no longer call into it.
    h.Step(2);
    // The 4 frames of the run plus these 2.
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
    // The kernel provides /proc and lets no one create folders there, so this fails even for root,
    // whom permission bits would not stop.
    options.out = "/proc/quorvantelis/frame.png";
    EXPECT_THROW(Launcher::Run(h.Engine(), options), std::runtime_error);
}

TEST(Launcher, UnwritablePathIsAnErrorNamingThePathAndTheReason)
{
    qvtest::SceneHarness h;
    qvtest::TempDir dir;
    // A plain file used as a folder in the path below makes the system report ENOTDIR, a reason
    // known in advance.
    dir.Write("file", "not a folder");
    LaunchOptions options;
    options.offscreen = true;
    options.width = 8;
    options.height = 8;
    options.frames = 1;
    options.out = dir / "file" / "frame.png";
    try {
        Launcher::Run(h.Engine(), options);
        // Without this, a run that throws nothing would skip the checks in the handler and pass.
        FAIL() << "saved";
    } catch (const std::runtime_error& e) {
        std::string text = e.what();
        EXPECT_NE(text.find(options.out.string()), std::string::npos) << text;
        // The wording differs between platforms, so it is taken from strerror instead of being
        // spelled out.
        EXPECT_NE(text.find(std::strerror(ENOTDIR)), std::string::npos) << text;
    }
}

// Someone who can write the folder plants a link where the frame goes: the
// frame replaces the link and the file it pointed at stays as it was.
TEST(Launcher, AFrameReplacesALinkAtItsPathWithoutWritingThroughIt)
{
    qvtest::SceneHarness h;
    qvtest::TempDir dir;
    auto victim = dir.Write("victim", "precious");
    std::filesystem::create_symlink(victim, dir / "frame.png");
    LaunchOptions options;
    options.offscreen = true;
    options.width = 8;
    options.height = 8;
    options.frames = 1;
    options.out = dir / "frame.png";
    Launcher::Run(h.Engine(), options);
    // is_symlink looks at the entry itself and does not follow it, so a link left in place would
    // be caught even if it led to a good PNG.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "frame.png"));
    EXPECT_EQ(qvtest::PngProbe(dir / "frame.png").Width(), 8);
    std::ifstream in(victim);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "precious");
    // The two entries are the victim and the frame; a leftover temporary file would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary left";
}
