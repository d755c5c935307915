#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/scene/SceneValues.h"
#include "engine/core/Log.h"

namespace frontend {

enum class LaunchMode {
    Clinic,      // real cameras, discovery on the network
    Demo,        // the test camera where no real one exists, a station on loopback
    Walkthrough, // offscreen, the whole road driven through the real controls
};
const char* LaunchModeName(LaunchMode mode);

struct LaunchOptions {
    LaunchMode mode { LaunchMode::Clinic };
    std::filesystem::path walkthroughDir;
    // Walkthrough: find a station the normal way instead of the built-in one.
    bool outsideStation { false };
    // With --outside-station: the code the outside station printed, typed
    // into the pairing pop-up; or, with --allow-unpaired, the unencrypted
    // road answered Yes.
    std::string pairCode;
    bool allowUnpaired { false };
    // --demo leaves the sets its station received (and says where).
    bool keepDemoSets { false };
    bool offscreen { false };
    int width { 1280 };
    int height { 800 };
    int frames { 3 };
    // --test-camera-size: the test camera delivers photos of this size (0: its usual modes).
    int testCameraWidth { 0 };
    int testCameraHeight { 0 };
    std::filesystem::path out; // empty: the default frame file
    bool verbose { false };
    // --language: the language name the run starts in (empty: the stored one).
    std::string language;
    bool help { false };
    bool version { false };
    // Installation values: discovery, transfer and camera (--camera).
    SceneValues values;
    // Whether a flag set the camera or the discovery address, which the
    // demo and walkthrough otherwise choose for themselves.
    bool cameraGiven { false };
    bool discoveryAddressGiven { false };
    // --photo-quality FILE...: check these photos and print a verdict each.
    bool photoQuality { false };
    std::vector<std::filesystem::path> photoQualityFiles;
};

struct ParsedOptions {
    std::optional<LaunchOptions> options;
    std::string error; // set when options is empty
};

// Parses the command line without the program name.
ParsedOptions ParseLaunchOptions(std::span<const std::string_view> args);
const char* LaunchUsage();
const char* LaunchVersion();
// quorvantelis-frame.png in the working folder, or in $XDG_RUNTIME_DIR when
// the working folder cannot be written: places of the user's own, never a
// name shared by every user of the machine.
std::filesystem::path DefaultFramePath();
// The least level printed on the console: information with --verbose or
// QV_LOG=info (the variable's value given here), else warnings and errors
// (QV_LOG=error: errors only).
engine::LogLevel ConsoleThreshold(const LaunchOptions& options, const char* qvLog);

}
