#pragma once

#include <functional>

#include "app/scene/SceneValues.h"

namespace engine {
class Engine;
}

// Builds the application's scene into the engine, with the default values.
void BuildMainScene(engine::Engine& engine);

// A scene builder for Engine::LoadScene with these values.
std::function<void(engine::Engine&)> MainSceneBuilder(SceneValues values);
