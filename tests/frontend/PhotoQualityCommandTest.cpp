/*
 * Runs the photo check both through frontend::RunPhotoQuality and as the built program, and
 * compares what is printed and the status with known verdicts. Small grey PNGs drawn on the spot,
 * plain text under a JPEG name and a truncated JPEG stand beside the photos of the quality set.
 * Verdicts are expected on the output stream and one line per unreadable file on the error stream;
 * a single unreadable file is enough for status 2.
 */
#include "frontend/PhotoQualityCommand.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace {

const std::filesystem::path SET = QV_QUALITY_SET;

// A w x h grey PNG with a square of another level in the middle: a photo
// with something in it.
void WritePng(const std::filesystem::path& path, int w, int h, int level, int square)
{
    // RGBA32 names a byte order, not a packed integer, so p[0] to p[3] are red, green, blue and
    // alpha on either endianness.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
            // For 64x48 the square takes x 22 to 41 and y 17 to 31, 300 of 3072 pixels, so the
            // dark picture's mean is about 16 and the bright one's about 244.
            bool inside = x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3;
            std::uint8_t v = std::uint8_t(inside ? square : level);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // The unnamed stream closes at the end of the statement, so the bytes are written before a
    // test reads the path.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Lines(const std::string& text)
{
    // A final newline adds no empty entry and empty text gives no lines, so the size can be
    // compared with the number of errors.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}

TEST(PhotoQualityCommand, OneLinePerPhotoAndStatusTwoForWhatCannotBeRead)
{
    qvtest::TempDir tmp;
    auto dark = tmp / "dark.png", bright = tmp / "bright.png";
    WritePng(dark, 64, 48, 12, 52);
    WritePng(bright, 64, 48, 250, 190);
    auto text = tmp / "notes.jpg", cut = tmp / "cut.jpg";
    WriteBytes(text, "not a photo");
    std::ifstream whole(SET / "sharp-camera.jpg", std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    WriteBytes(cut, jpeg.substr(0, jpeg.size() / 3));

    struct Case {
        std::vector<std::filesystem::path> files;
        std::vector<std::string> out;
        int errors;
    };
    // In the last case the one readable photo stands between failing files: giving up at the first
    // failure would lose its verdict.
    const Case cases[] = {
        { { SET / "sharp-camera.jpg", SET / "blurred-coins-motion.jpg", SET / "uniform-cap.jpg" },
            { (SET / "sharp-camera.jpg").string() + ": ok", (SET / "blurred-coins-motion.jpg").string() + ": blurred",
                (SET / "uniform-cap.jpg").string() + ": uniform" },
            0 },
        { { dark, bright }, { dark.string() + ": dark", bright.string() + ": bright" }, 0 },
        // The others are still checked.
        { { tmp / "missing.jpg", text, dark, cut }, { dark.string() + ": dark" }, 3 },
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        int status = frontend::RunPhotoQuality(c.files, false, out, err);
        EXPECT_EQ(Lines(out.str()), c.out);
        auto errors = Lines(err.str());
        EXPECT_EQ(errors.size(), std::size_t(c.errors)) << err.str();
        EXPECT_EQ(status, c.errors ? 2 : 0);
        for (const auto& line : errors)
            EXPECT_EQ(line.rfind("quorvantelis: ", 0), 0u) << line;
    }
}

TEST(PhotoQualityCommand, VerboseShowsTheMeasures)
{
    std::ostringstream out, err;
    const std::filesystem::path file = SET / "dark-rocket.jpg";
    ASSERT_EQ(frontend::RunPhotoQuality(std::span(&file, 1), true, out, err), 0);
    std::string line = out.str();
    EXPECT_EQ(line.rfind(file.string() + ": dark (", 0), 0u) << line;
    for (const char* measure : { "sharpness ", "isotropy ", "mean ", "high ", "shadows ", "highlights ", "measured at 320x214" })
        EXPECT_NE(line.find(measure), std::string::npos) << measure << " in " << line;
}

// The program itself: its exit status and that nothing but the verdicts is
// printed on its output.
TEST(PhotoQualityCommand, TheProgramExitsWithTheStatus)
{
    // Looked up in the working directory, so the tests have to be started from the folder that
    // holds the program.
    auto program = std::filesystem::current_path() / "quorvantelis";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    qvtest::TempDir tmp;
    std::string ok = (SET / "sharp-coffee.jpg").string();
    std::string out;
    int status = qvtest::RunShell(qvtest::ShellQuoted(program.string()) + " --photo-quality " + qvtest::ShellQuoted(ok), out);
    EXPECT_TRUE(qvtest::ExitedWithZero(status)) << out;
    EXPECT_EQ(out, ok + ": ok\n");
    out.clear();
    status = qvtest::RunShell("(" + qvtest::ShellQuoted(program.string()) + " --photo-quality " + qvtest::ShellQuoted(ok) + " "
            + qvtest::ShellQuoted((tmp / "none.png").string()) + " 2>/dev/null)",
        out);
    // RunShell hands back a wait status, not the exit code itself: the code has to be taken out of
    // it, and counts only after a normal exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << out;
    EXPECT_EQ(out, ok + ": ok\n");
}
