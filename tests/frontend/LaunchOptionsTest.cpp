/*
 * Feeds argument lists to ParseLaunchOptions, which gives back either filled options or no options
 * and an error text. Two tables hold accepted and rejected command lines, and a loop over each
 * checks the outcome row by row. The remaining tests look at modes, installation values and the
 * language, and at the functions that work from parsed options, such as the console threshold. The
 * arguments are views of string literals, which live as long as the program, so the tables can
 * hold them without copies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <string_view>
#include <vector>

#include "frontend/LaunchOptions.h"
#include "frontend/WalkthroughRoad.h"

using frontend::LaunchOptions;
using frontend::ParseLaunchOptions;

namespace {

// One command line and the options it must give. A row spells out the defaults for whatever its
// flags leave alone: 1280x800, 3 frames and an empty output path.
struct Case {
    std::vector<std::string_view> args;
    bool offscreen;
    int width;
    int height;
    int frames;
    const char* out;
    int cameraWidth { 0 }; // 0: the test camera's usual modes
    int cameraHeight { 0 };
};

// The empty row fixes the defaults. The others show that flags may come in any order, that 1x1 is
// still a valid size, that a path keeps its spaces, and that the test camera's size is independent
// of --size.
const Case accepted[] = {
    { {}, false, 1280, 800, 3, "" },
    { { "--offscreen" }, true, 1280, 800, 3, "" },
    { { "--size", "640x480", "--frames", "10" }, false, 640, 480, 10, "" },
    { { "--out", "/tmp/a b.png", "--offscreen", "--size", "1x1" }, true, 1, 1, 3, "/tmp/a b.png" },
    { { "--test-camera-size", "4032x3024", "--size", "1280x800" }, false, 1280, 800, 3, "", 4032, 3024 },
};

// The error only has to contain errorMentions, so its wording can change as long as it still names
// the flag, the bad value or the conflict.
struct Bad {
    std::vector<std::string_view> args;
    const char* errorMentions;
};

// The rows cover missing, malformed and out-of-range values, and flags that need or exclude each
// other. A number must use up its whole argument, so "77a" fails; ports 0 and 65536 fail. A flag
// is not taken as the value of the one before it: in "--out --size 640x480" it is --out that lacks
// its value. A walkthrough with --outside-station must say how it pairs, by --pair-code or
// --allow-unpaired but not both. One literal is split before "b" because b is a hex digit and
// would otherwise join the escape.
const Bad rejected[] = {
    { { "--size" }, "--size" },
    { { "--size", "640" }, "640" },
    { { "--size", "0x480" }, "--size" },
    { { "--size", "640x-1" }, "--size" },
    { { "--size", "640x480x2" }, "--size" },
    { { "--size", "99999x10" }, "--size" },
    { { "--frames", "0" }, "--frames" },
    { { "--frames", "3frames" }, "--frames" },
    { { "--frames" }, "--frames" },
    { { "--out" }, "--out" },
    { { "--window" }, "--window" },
    { { "--demo", "--walkthrough", "out" }, "choose one" },
    { { "--walkthrough" }, "--walkthrough" },
    { { "--outside-station" }, "--outside-station" },
    { { "--keep-demo-sets" }, "--keep-demo-sets" },
    { { "--walkthrough", "out", "--keep-demo-sets" }, "--keep-demo-sets" },
    { { "--discovery-address", "255.255.255" }, "--discovery-address" },
    { { "--discovery-address", "localhost" }, "--discovery-address" },
    { { "--discovery-port", "0" }, "--discovery-port" },
    { { "--transfer-port", "65536" }, "--transfer-port" },
    { { "--device-name" }, "--device-name" },
    { { "--device-name", "Ward;3" }, "--device-name" },
    { { "--device-name", "" }, "--device-name" },
    { { "--transfer-port", "77a" }, "--transfer-port" },
    { { "--discovery-request", "a;b" }, "--discovery-request" },
    { { "--discovery-answer-prefix", "" }, "--discovery-answer-prefix" },
    { { "--send-timeout", "0" }, "--send-timeout" },
    { { "--send-timeout", "2.5" }, "--send-timeout" },
    { { "--camera" }, "--camera" },
    { { "--discovery-answer-prefix", "\xff" }, "UTF-8" },
    { { "--discovery-request", "Caf\xC3" }, "--discovery-request" },
    { { "--discovery-request", "a\xC2\x85" "b" }, "--discovery-request" }, // U+0085, a C1 control
    { { "--discovery-answer-prefix", "Station\xC2\x9F" }, "--discovery-answer-prefix" },
    { { "--out", "--size", "640x480" }, "--out" },
    { { "--walkthrough", "--outside-station" }, "--walkthrough" },
    { { "--walkthrough", "out", "--outside-station" }, "--pair-code" },
    { { "--pair-code", "ABCD" }, "--outside-station" },
    { { "--walkthrough", "out", "--allow-unpaired" }, "--outside-station" },
    { { "--walkthrough", "out", "--outside-station", "--pair-code" }, "--pair-code" },
    { { "--walkthrough", "out", "--outside-station", "--pair-code", "ABCD", "--allow-unpaired" }, "choose one" },
    { { "--camera", "-v" }, "--camera" },
    { { "--confirm-timeout", "0" }, "--confirm-timeout" },
    { { "--confirm-timeout", "nan" }, "--confirm-timeout" },
    { { "--confirm-timeout" }, "--confirm-timeout" },
    { { "--test-camera-size" }, "--test-camera-size" },
    { { "--test-camera-size", "4032" }, "--test-camera-size" },
    { { "--test-camera-size", "9000x3000" }, "--test-camera-size" },
    { { "--photo-quality" }, "--photo-quality" },
    { { "--photo-quality", "--verbose" }, "--photo-quality" },
    { { "--photo-quality", "" }, "empty" },
    { { "--demo", "--photo-quality", "a.jpg" }, "--photo-quality" },
    { { "--language" }, "--language" },
    { { "--language", "xx" }, "--language" },
    { { "--language", "DE" }, "--language" },
    { { "--language", "Chinese" }, "--language" },
};

}

TEST(LaunchOptions, AcceptedCommandLines)
{
    for (const auto& c : accepted) {
        auto parsed = ParseLaunchOptions(c.args);
        // Must be an ASSERT, since the lines below dereference the options. It also ends the test
        // at the first row that fails, so later rows are not tried.
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->offscreen, c.offscreen);
        EXPECT_EQ(parsed.options->width, c.width);
        EXPECT_EQ(parsed.options->height, c.height);
        EXPECT_EQ(parsed.options->frames, c.frames);
        EXPECT_EQ(parsed.options->out.string(), c.out);
        EXPECT_EQ(parsed.options->testCameraWidth, c.cameraWidth);
        EXPECT_EQ(parsed.options->testCameraHeight, c.cameraHeight);
    }
}

TEST(LaunchOptions, ModesAndInstallationValues)
{
    std::vector<std::string_view> none;
    auto defaults = ParseLaunchOptions(none);
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->mode, frontend::LaunchMode::Clinic);
    // The default address is compared with a fresh SceneValues instead of a literal, so changing
    // it there does not break this test.
    const SceneValues standard;
    EXPECT_EQ(defaults.options->values.discoveryAddress, standard.discoveryAddress);
    EXPECT_EQ(defaults.options->values.camera, "auto");

    std::vector<std::string_view> args { "--walkthrough", "out/w", "--outside-station", "--pair-code",
        "p6k3-7m4x-hzdd", "--require-paired", "--discovery-address",
        "127.0.0.1", "--discovery-port", "9777", "--transfer-port", "9778", "--discovery-request", "Hello station",
        "--discovery-answer-prefix", "Station here", "--send-timeout", "7", "--confirm-timeout", "25", "--camera", "test" };
    // --outside-station is accepted here because --walkthrough and a pair code come with it.
    auto parsed = ParseLaunchOptions(args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.mode, frontend::LaunchMode::Walkthrough);
    EXPECT_EQ(o.walkthroughDir, "out/w");
    EXPECT_TRUE(o.outsideStation);
    // The code is kept as typed, in lower case and with its dashes; parsing does not normalise it.
    EXPECT_EQ(o.pairCode, "p6k3-7m4x-hzdd");
    // Allowing an unpaired station and requiring a paired one are separate options:
    // --require-paired sets only the second.
    EXPECT_FALSE(o.allowUnpaired);
    EXPECT_TRUE(o.values.requirePaired);
    EXPECT_EQ(o.values.discoveryAddress, "127.0.0.1");
    // Kept apart from the value, because the value alone cannot tell an address that was given
    // from the default. cameraGiven does the same for the camera.
    EXPECT_TRUE(o.discoveryAddressGiven);
    EXPECT_EQ(o.values.discoveryPort, 9777);
    // The transfer port is held as text, unlike the discovery port above, which is a number.
    EXPECT_EQ(o.values.transferPort, "9778");
    // The discovery request ends up in dataSend and the answer prefix in dataBegin.
    EXPECT_EQ(o.values.dataSend, "Hello station");
    EXPECT_EQ(o.values.dataBegin, "Station here");
    EXPECT_EQ(o.values.sendTimeout, 7);
    EXPECT_EQ(o.values.confirmTimeout, 25);
    EXPECT_EQ(o.values.camera, "test");
    EXPECT_TRUE(o.cameraGiven);

    std::vector<std::string_view> demo { "--demo" };
    EXPECT_EQ(ParseLaunchOptions(demo).options->mode, frontend::LaunchMode::Demo);
    std::vector<std::string_view> version { "--version" };
    EXPECT_TRUE(ParseLaunchOptions(version).options->version);

    // The files run to the next flag; names may look like anything else.
    std::vector<std::string_view> check { "--photo-quality", "a.jpg", "-b.png", "640x480", "--verbose" };
    // "-b.png" counts as a file in spite of its dash, while "--verbose" ends the list and takes
    // effect as a flag of its own.
    auto checked = ParseLaunchOptions(check);
    ASSERT_TRUE(checked.options) << checked.error;
    EXPECT_TRUE(checked.options->photoQuality);
    EXPECT_TRUE(checked.options->verbose);
    EXPECT_EQ(checked.options->photoQualityFiles, (std::vector<std::filesystem::path> { "a.jpg", "-b.png", "640x480" }));
}

// A code or a name the chooser offers; the walkthrough takes it, English
// when none is given.
TEST(LaunchOptions, TheLanguageOfTheRun)
{
    // The options hold the language's full name whether a code or a name was given, and an empty
    // string when there was no --language.
    const std::pair<std::vector<std::string_view>, const char*> cases[] {
        { { "--language", "de" }, "German" },
        { { "--demo", "--language", "pt" }, "Portuguese" },
        { { "--language", "French" }, "French" },
        { { "--walkthrough", "w", "--language", "es" }, "Spanish" },
        { { "--walkthrough", "w" }, "" },
    };
    for (const auto& [args, language] : cases) {
        auto parsed = ParseLaunchOptions(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->language, language);
        if (parsed.options->mode == frontend::LaunchMode::Walkthrough) {
            // The fallback to English is made when the walkthrough options are derived, not in
            // parsing: "--walkthrough w" leaves the language empty in the parsed options and gives
            // "English" here.
            EXPECT_EQ(frontend::WalkthroughOptionsFrom(*parsed.options).language, *language ? language : "English");
        }
    }
}

TEST(LaunchOptions, RejectedCommandLinesSayWhatIsWrong)
{
    for (const auto& c : rejected) {
        auto parsed = ParseLaunchOptions(c.args);
        // A rejected line must yield no options at all, not partly filled ones.
        EXPECT_FALSE(parsed.options) << c.errorMentions;
        EXPECT_NE(parsed.error.find(c.errorMentions), std::string::npos) << parsed.error;
    }
}

TEST(LaunchOptions, TheConsoleShowsWarningsUnlessAskedForMore)
{
    // qvLog is the level asked for by name outside the command line; null means it is unset.
    struct Threshold {
        std::vector<std::string_view> args;
        const char* qvLog;
        engine::LogLevel level;
    };
    // --verbose or -v wins over qvLog, even when that says "error". Without the flag a known name
    // decides, and an empty or unknown one such as "loud" falls back to Warning, the same as
    // unset.
    const Threshold cases[] = {
        { {}, nullptr, engine::LogLevel::Warning },
        { {}, "", engine::LogLevel::Warning },
        { {}, "loud", engine::LogLevel::Warning },
        { { "--verbose" }, nullptr, engine::LogLevel::Information },
        { { "-v" }, "error", engine::LogLevel::Information },
        { {}, "info", engine::LogLevel::Information },
        { {}, "error", engine::LogLevel::Error },
    };
    for (const auto& c : cases) {
        auto parsed = ParseLaunchOptions(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        // The message replaces a null qvLog with a text, because streaming a null char pointer is
        // undefined.
        EXPECT_EQ(frontend::ConsoleThreshold(*parsed.options, c.qvLog), c.level) << (c.qvLog ? c.qvLog : "(unset)");
    }
}

TEST(LaunchOptions, TheDefaultFrameGoesIntoTheWorkingFolderNotASharedOne)
{
    auto path = frontend::DefaultFramePath();
    EXPECT_EQ(path.filename(), "quorvantelis-frame.png");
    // The path is made absolute against the working folder and then resolved, so a relative result
    // passes too. weakly_canonical is used because the frame need not exist yet.
    EXPECT_EQ(std::filesystem::weakly_canonical(std::filesystem::absolute(path)).parent_path(),
        std::filesystem::current_path());
}
