#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/scene/MainScene.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/CameraChoice.h"
#include "engine/device/DeviceServices.h"
#include "frontend/Launcher.h"

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = frontend::ParseLaunchOptions(args);
    if (!parsed.options) {
        std::cerr << "quorvantelis: " << parsed.error << "\n" << frontend::LaunchUsage();
        return 2;
    }
    if (parsed.options->help) {
        std::cout << frontend::LaunchUsage();
        return 0;
    }
    engine::Log::SetConsoleThreshold(frontend::ConsoleThreshold(*parsed.options, std::getenv("QV_LOG")));
    frontend::LaunchResult result;
    try {
        engine::Engine engine;
        engine.Device().cameras = engine::MakeCameras(parsed.options->camera);
        SceneValues values;
        values.camera = parsed.options->camera;
        values.showTestCameraBadge = engine::IsTestCameraChoice(values.camera);
        engine.LoadScene(MainSceneBuilder(values));
        result = frontend::Launcher::Run(engine, *parsed.options);
    } catch (const std::exception& e) {
        std::cerr << "quorvantelis: " << e.what() << "\n";
        return 1;
    }
    // Last, after the engine has gone, so that it is the final line.
    if (result.renderedFrame)
        std::cout << "Rendered frame: " << result.renderedFrame->string() << std::endl;
    return 0;
}
