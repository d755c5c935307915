#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Log.h"

namespace frontend {

struct LaunchOptions {
    bool offscreen { false };
    int width { 1280 };
    int height { 800 };
    int frames { 3 };
    std::filesystem::path out; // empty: the default frame file
    bool verbose { false };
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
// quorvantelis-frame.png in the working folder, or in $XDG_RUNTIME_DIR when
// the working folder cannot be written: places of the user's own, never a
// name shared by every user of the machine.
std::filesystem::path DefaultFramePath();
// The least level printed on the console: information with --verbose or
// QV_LOG=info (the variable's value given here), else warnings and errors
// (QV_LOG=error: errors only).
engine::LogLevel ConsoleThreshold(const LaunchOptions& options, const char* qvLog);

}
