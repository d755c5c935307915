#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Input.h"

namespace engine {

class Engine;
class UiSystem;
struct DeviceServices;
class NetworkThreads;

// The engine's parts above its core: the UI system, the device services and
// the network threads. The engine owns them and calls them at fixed points
// of its life and of each frame through this, so the core needs none of
// their definitions; MakeEngineParts, at the top of the engine, makes the
// real ones.
class EngineParts {
public:
    virtual ~EngineParts() = default;

    virtual UiSystem& Ui() = 0;
    virtual DeviceServices& Device() = 0;
    virtual NetworkThreads& Network() = 0;

    // Step 1 of a frame: permission answers arrive, camera streams take
    // their latest frame.
    virtual void BeginFrame(std::uint64_t frame) = 0;
    // Step 2: the input queued since the last frame, to the UI controls.
    virtual void Deliver(std::vector<InputEvent>& events) = 0;
    // A quit has torn the scene down: what the run stored is kept.
    virtual void SaveSettings() = 0;
    // Before the engine tears its scene down: no socket handler runs into
    // it any more. Going, the parts drop the device services, then the UI
    // system, then the network threads.
    virtual void StopNetwork() = 0;
};

// The real parts of this engine: the UI system, the desktop device services
// and running network threads.
std::unique_ptr<EngineParts> MakeEngineParts(Engine& engine);

}
