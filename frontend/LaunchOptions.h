#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace frontend {

struct LaunchOptions {
    bool offscreen { false };
    int width { 1280 };
    int height { 800 };
    int frames { 3 };
    std::filesystem::path out; // empty: the default frame file
    bool help { false };
    // none, test, auto (real cameras only) or a device name.
    std::string camera { "auto" };
};

struct ParsedOptions {
    std::optional<LaunchOptions> options;
    std::string error; // set when options is empty
};

// Parses the command line without the program name.
ParsedOptions ParseLaunchOptions(std::span<const std::string_view> args);
const char* LaunchUsage();
// quorvantelis-frame.png in $TMPDIR, or in /tmp.
std::filesystem::path DefaultFramePath();

}
