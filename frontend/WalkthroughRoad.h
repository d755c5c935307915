#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "app/scene/SceneValues.h"
#include "frontend/LaunchOptions.h"

namespace frontend {

struct WalkthroughOptions {
    std::filesystem::path dir;
    int width { 1280 };
    int height { 800 };
    // The test camera's photo size (0: its usual modes).
    int testCameraWidth { 0 };
    int testCameraHeight { 0 };
    SceneValues values;
    // The language the road runs in, as the chooser names it.
    std::string language { "English" };
    // Find a station the normal way (values' discovery) instead of the
    // built-in one; the byte check is then the station's own.
    bool outsideStation { false };
    // With an outside station: the code it printed, typed into the pairing
    // pop-up; or allowUnpaired, the unencrypted road answered Yes.
    std::string pairCode;
    bool allowUnpaired { false };
    // Called with the built-in station's stored set before it is checked
    // (tests change a byte there to see the check fail).
    std::function<void(const std::filesystem::path& set)> beforeCheck;
};

WalkthroughOptions WalkthroughOptionsFrom(const LaunchOptions& options);

// Takes, edits and sends a whole set through the real controls, offscreen.
// 0 when every check passed, 1 otherwise. Prints the folder and the
// "Rendered frame:" line of the first screenshot.
int RunWalkthrough(const WalkthroughOptions& options, std::ostream& out);

}
