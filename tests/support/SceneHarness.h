#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "engine/device/SyntheticCamera.h"
#include "tests/support/LogCapture.h"

namespace qvtest {

// A scene in a few lines: an engine on a fixed test clock (1/60 s a frame),
// log capture, input injection, device services swapped in one line.
//
// Device defaults differ from the desktop's where a test must not touch the
// machine: settings in memory (never the user's file) and a synthetic camera
// with one device. Screen 1280x720 landscape left, permissions granted.
//
//   SceneHarness h;
//   auto& probe = h.Add<Probe>("probe");
//   h.Step(3);
//   h.Click({ 10, 10 });
class SceneHarness {
public:
    explicit SceneHarness(double frameSeconds = 1.0 / 60.0);
    ~SceneHarness();

    engine::Engine& Engine() { return *engine_; }
    LogCapture& Logs() { return logs_; }

    engine::SceneObject& Create(std::string name, engine::SceneObject* parent = nullptr)
    {
        return engine_->CreateObject(std::move(name), parent);
    }
    template<class T, class... Args>
    T& Add(std::string name, Args&&... args)
    {
        return Create(std::move(name)).AddComponent<T>(std::forward<Args>(args)...);
    }

    void Step(int frames = 1);
    // Steps until at least this much frame-loop time has passed.
    void StepSeconds(double seconds);

    // Input lands in the next frame's input step; these helpers step it in.
    void Press(engine::Vec2 at, int pointer = 0);
    void Release(engine::Vec2 at, int pointer = 0);
    void Move(engine::Vec2 to, int pointer = 0);
    void Click(engine::Vec2 at);
    void Drag(engine::Vec2 from, engine::Vec2 to, int moves = 4);
    void Type(const std::string& utf8);
    void Key(engine::Key key);

    // Device services.
    engine::DeviceServices& Device() { return engine_->Device(); }
    engine::Screen& SetScreen(int width, int height,
        engine::ScreenOrientation orientation = engine::ScreenOrientation::Portrait);
    // Every permission granted (requests answered "grant" on the next frame).
    engine::Permissions& GrantPermissions();
    // Every permission denied; requests get this answer on the next frame
    // (None: the user never answers).
    engine::Permissions& DenyPermissions(engine::PermissionAnswer answer = engine::PermissionAnswer::Deny);
    engine::StoredSettings& UseMemorySettings();
    // Settings kept in this file (a temporary one: see TempDir).
    engine::StoredSettings& UseSettingsFile(const std::filesystem::path& file);
    engine::SyntheticCameras& UseSyntheticCamera(engine::SyntheticCameraOptions options = {});
    // A device without camera: the device list is empty.
    engine::SyntheticCameras& UseNoCamera();
    // The synthetic camera in use (std::logic_error when another is).
    engine::SyntheticCameras& Camera();
    engine::Resources& UseResources(const std::filesystem::path& root);

private:
    LogCapture logs_;
    std::unique_ptr<engine::Engine> engine_;
};

// The first object of that name below o (o itself not counted), depth first.
inline engine::SceneObject* Under(engine::SceneObject& o, std::string_view name)
{
    for (auto& c : o.Children()) {
        if (c->Name() == name)
            return c.get();
        if (auto* f = Under(*c, name))
            return f;
    }
    return nullptr;
}

}
