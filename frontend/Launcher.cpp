/*
 * Chooses where the engine runs: in a window if a display is announced and offscreen was not asked
 * for, else on a memory surface.
 */
#include "frontend/Launcher.h"

#include <cstdlib>

#include "engine/core/Log.h"
#include "frontend/Offscreen.h"
#include "frontend/Window.h"

namespace frontend {

bool Launcher::HasDisplay()
{
    // A variable that is set but empty counts as absent.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

LaunchResult Launcher::Run(engine::Engine& engine, const LaunchOptions& options)
{
    if (!options.offscreen && HasDisplay()) {
        try {
            Window window({ "Quorvantelis", options.width, options.height });
            window.Run(engine);
            // A windowed run without an output path saves nothing, so renderedFrame stays empty.
            if (options.out.empty())
                return {};
            auto path = std::filesystem::absolute(options.out);
            window.SaveLastFrame(path);
            return { path };
        } catch (const VideoUnavailable& e) {
            // Only VideoUnavailable leads on to the offscreen run below; other exceptions leave
            // Run.
            engine::Log::Warning(std::string(e.what()) + "; rendering offscreen instead");
        }
    }
    auto path = std::filesystem::absolute(options.out.empty() ? DefaultFramePath() : options.out).lexically_normal();
    {
        Offscreen offscreen(options.width, options.height);
        offscreen.Run(engine, options.frames);
        offscreen.SavePng(path);
    }
    return { path };
}

}
