/*
 * Drives an engine one frame at a time for tests. The constructor builds the engine and swaps in
 * the device services that a test must not share with the machine; the input helpers queue events
 * and then tick, so that the next frame takes them. The device helpers replace one service held by
 * the engine and return the new object, so a reference from an earlier call should not be kept
 * past a replacement.
 */
#include "tests/support/SceneHarness.h"

#include <stdexcept>

namespace qvtest {

SceneHarness::SceneHarness(double frameSeconds)
{
    engine::Log::SetConsoleEnabled(false);
    engine_ = std::make_unique<engine::Engine>();
    engine_->SetClockMode(engine::ClockMode::Fixed, frameSeconds);
    // Before anything reads them: the user's settings file stays untouched.
    UseMemorySettings();
    UseSyntheticCamera();
}

// The engine goes first, while logs_ is still alive.
SceneHarness::~SceneHarness() { engine_.reset(); }

void SceneHarness::Step(int frames)
{
    for (int i = 0; i < frames; ++i)
        engine_->Tick();
}

void SceneHarness::StepSeconds(double seconds)
{
    // Sixty steps of 1/60 can add up to slightly less than 1.0; the slack keeps StepSeconds(1.0)
    // from running a 61st frame. Zero seconds runs no frame.
    double end = engine_->Time() + seconds - 1e-9;
    while (engine_->Time() < end)
        engine_->Tick();
}

void SceneHarness::Press(engine::Vec2 at, int pointer)
{
    engine_->QueueInput(engine::PointerInput { engine::PointerInput::Phase::Down, at, pointer });
    Step();
}

void SceneHarness::Release(engine::Vec2 at, int pointer)
{
    engine_->QueueInput(engine::PointerInput { engine::PointerInput::Phase::Up, at, pointer });
    Step();
}

void SceneHarness::Move(engine::Vec2 to, int pointer)
{
    engine_->QueueInput(engine::PointerInput { engine::PointerInput::Phase::Move, to, pointer });
    Step();
}

void SceneHarness::Click(engine::Vec2 at)
{
    Press(at);
    Release(at);
}

void SceneHarness::Drag(engine::Vec2 from, engine::Vec2 to, int moves)
{
    // Four moves from x 0 to 100 land at 25, 50, 75 and 100, so the release comes where the last
    // move ended. With the press and the release that takes six frames.
    Press(from);
    for (int i = 1; i <= moves; ++i)
        Move(from + (to - from) * (float(i) / float(moves)));
    Release(to);
}

void SceneHarness::Type(const std::string& utf8)
{
    engine_->QueueInput(engine::TextInput { utf8 });
    Step();
}

void SceneHarness::Key(engine::Key key)
{
    // Down and up are queued for the same frame, unlike Click, which spreads them over two.
    engine_->QueueInput(engine::KeyInput { key, true });
    engine_->QueueInput(engine::KeyInput { key, false });
    Step();
}

}

namespace qvtest {

engine::Screen& SceneHarness::SetScreen(int width, int height, engine::ScreenOrientation orientation)
{
    Device().screen = std::make_unique<engine::Screen>(width, height, orientation);
    return *Device().screen;
}

engine::Permissions& SceneHarness::GrantPermissions()
{
    Device().permissions = std::make_unique<engine::Permissions>(engine::PermissionState::Granted, engine::PermissionAnswer::Grant);
    return *Device().permissions;
}

engine::Permissions& SceneHarness::DenyPermissions(engine::PermissionAnswer answer)
{
    Device().permissions = std::make_unique<engine::Permissions>(engine::PermissionState::Denied, answer);
    return *Device().permissions;
}

engine::StoredSettings& SceneHarness::UseMemorySettings()
{
    Device().settings = std::make_unique<engine::StoredSettings>();
    return *Device().settings;
}

engine::StoredSettings& SceneHarness::UseSettingsFile(const std::filesystem::path& file)
{
    Device().settings = std::make_unique<engine::StoredSettings>(file);
    return *Device().settings;
}

engine::SyntheticCameras& SceneHarness::UseSyntheticCamera(engine::SyntheticCameraOptions options)
{
    // The reference is taken before the move, while the pointer still has the concrete type; the
    // object itself stays where it is.
    auto cameras = std::make_unique<engine::SyntheticCameras>(std::move(options));
    auto& ref = *cameras;
    Device().cameras = std::move(cameras);
    return ref;
}

engine::SyntheticCameras& SceneHarness::UseNoCamera()
{
    engine::SyntheticCameraOptions none;
    none.devices.clear();
    return UseSyntheticCamera(std::move(none));
}

engine::SyntheticCameras& SceneHarness::Camera()
{
    // The cast gives null both for another kind of camera and for an empty slot.
    auto* synthetic = dynamic_cast<engine::SyntheticCameras*>(Device().cameras.get());
    if (!synthetic)
        throw std::logic_error("the harness is not using a synthetic camera");
    return *synthetic;
}

engine::Resources& SceneHarness::UseResources(const std::filesystem::path& root)
{
    Device().resources = std::make_unique<engine::Resources>(std::vector<std::filesystem::path> { root });
    return *Device().resources;
}

}
