#pragma once

#include <filesystem>
#include <optional>

#include "frontend/LaunchOptions.h"

namespace engine {
class Engine;
}

namespace frontend {

struct LaunchResult {
    // The saved frame of an offscreen run, absolute.
    std::optional<std::filesystem::path> renderedFrame;
};

// Runs the engine in a window when a display is there, otherwise (or when
// asked) offscreen, saving one frame. Throws std::runtime_error on failure.
class Launcher {
public:
    static LaunchResult Run(engine::Engine& engine, const LaunchOptions& options);
    static bool HasDisplay();
};

}
