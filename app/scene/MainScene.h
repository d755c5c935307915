#pragma once

namespace engine {
class Engine;
}

// Builds the application's scene into the engine.
void BuildMainScene(engine::Engine& engine);
