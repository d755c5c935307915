/*
 * Turns the command line into one run of the program and an exit code: 0 for success, 2 for
 * arguments that cannot be read, 1 for an exception caught around the run. Help, version and the
 * photo quality command are answered first; after them the walkthrough or the windowed application
 * starts. In demo mode the application also gets a built-in station and a temporary tablet folder.
 * Both the engine and the station are gone before the demo's folders are removed.
 */
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/scene/MainScene.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/CameraChoice.h"
#include "engine/device/DeviceServices.h"
#include "engine/device/StoredSettings.h"
#include "frontend/BuiltInStation.h"
#include "frontend/Launcher.h"
#include "frontend/PhotoQualityCommand.h"
#include "frontend/WalkthroughRoad.h"
#include "frontend/WindowKeys.h"

namespace {

// Takes the options by value because demo mode and the camera choice rewrite them before the scene
// is built. The inner block sets the lifetimes: leaving it destroys the engine first, then the
// station, and only then does the cleanup below run.
int RunApplication(frontend::LaunchOptions options)
{
    frontend::LaunchResult result;
    std::filesystem::path demoFolder, demoTablet;
    {
        std::unique_ptr<frontend::BuiltInStation> station;
        if (options.mode == frontend::LaunchMode::Demo) {
            station = frontend::BuiltInStation::StartInTemporaryFolder();
            station->Adopt(options.values);
            demoFolder = station->Folder();
            std::cout << "Demo station \"" << station->Name() << "\" stores what it receives in: "
                      << station->Folder().string() << std::endl;
            // The demo's tablet has a data folder of its own, paired with
            // the built-in station as a person would pair it, so the demo
            // sends over TLS and leaves the tablet's real pairings alone.
            auto pattern = (std::filesystem::temp_directory_path() / "quorvantelis-demo-tablet-XXXXXX").string();
            // mkdtemp writes the chosen name over the six X characters in place, so the pattern is
            // a modifiable string and afterwards holds the real path.
            if (!::mkdtemp(pattern.data()))
                throw std::system_error(errno, std::generic_category(), "Cannot make a folder for the demo tablet");
            demoTablet = pattern;
            station->PairTablet(demoTablet, "Demo tablet");
            options.values.pairedFolder = demoTablet.string();
            // Without a camera given, the "auto" choice is tried once: an empty device list gives
            // "test", otherwise "auto" stays.
            if (!options.cameraGiven)
                options.values.camera = engine::MakeCameras("auto")->Devices().empty() ? "test" : "auto";
        }
        engine::Engine engine;
        // The callback looks the screen up at every call, so it also works while there is none,
        // answering LandscapeLeft.
        engine.Device().cameras = engine::MakeCameras(options.values.camera, [&engine] {
            auto& screen = engine.Device().screen;
            return screen ? screen->DeviceOrientation() : engine::ScreenOrientation::LandscapeLeft;
        }, engine::TestCameraMode(options.testCameraWidth, options.testCameraHeight));
        // Read after the demo may have changed the camera, and set before the scene builder
        // receives the values.
        options.values.showTestCameraBadge = engine::IsTestCameraChoice(options.values.camera);
        // As if chosen in the language chooser, which keeps its choice.
        if (!options.language.empty() && engine.Device().settings)
            engine.Device().settings->SetString("Lang", options.language);
        engine.LoadScene(MainSceneBuilder(options.values));
        result = frontend::Launcher::Run(engine, options);
    }
    // Empty outside demo mode. The error_code form keeps a failed removal from throwing, and the
    // result is ignored.
    if (!demoTablet.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(demoTablet, ec);
    }
    // The station has stopped: what it stored holds photos and names.
    if (!demoFolder.empty()) {
        if (options.keepDemoSets) {
            std::cout << "Demo sets kept in: " << demoFolder.string() << std::endl;
        } else {
            std::error_code ec;
            std::filesystem::remove_all(demoFolder, ec);
            if (ec)
                std::cerr << "quorvantelis: the demo folder " << demoFolder.string() << " could not be removed: "
                          << ec.message() << "\n";
        }
    }
    // Last, after the engine has gone, so that it is the final line.
    if (result.renderedFrame)
        std::cout << "Rendered frame: " << result.renderedFrame->string() << std::endl;
    return 0;
}

}

int main(int argc, char** argv)
{
    // The views point into argv, which outlives them; the program's own name is skipped.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = frontend::ParseLaunchOptions(args);
    if (!parsed.options) {
        std::cerr << "quorvantelis: " << parsed.error << "\n" << frontend::LaunchUsage();
        return 2;
    }
    // Tested before the version, so help wins when both are asked for.
    if (parsed.options->help) {
        std::cout << frontend::LaunchUsage() << frontend::WindowKeys::Help();
        return 0;
    }
    if (parsed.options->version) {
        std::cout << frontend::LaunchVersion();
        return 0;
    }
    if (parsed.options->photoQuality)
        return frontend::RunPhotoQuality(parsed.options->photoQualityFiles, parsed.options->verbose, std::cout, std::cerr);
    // Set before either mode starts, so it holds for both; getenv gives null when the variable is
    // unset.
    engine::Log::SetConsoleThreshold(frontend::ConsoleThreshold(*parsed.options, std::getenv("QV_LOG")));
    try {
        if (parsed.options->mode == frontend::LaunchMode::Walkthrough)
            return frontend::RunWalkthrough(frontend::WalkthroughOptionsFrom(*parsed.options), std::cout);
        return RunApplication(*parsed.options);
    } catch (const std::exception& e) {
        std::cerr << "quorvantelis: " << e.what() << "\n";
        return 1;
    }
}
