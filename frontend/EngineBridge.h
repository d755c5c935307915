#pragma once

#include "engine/core/Math.h"
#include "engine/ui/DrawList.h"

namespace engine {
class Engine;
}

namespace frontend {

class Renderer;

// Hooks a renderer into the engine's frame: in the drawing step the UI's
// draw list is built and rendered. Unhooks on destruction.
class EngineBridge {
public:
    EngineBridge(engine::Engine& engine, Renderer& renderer, engine::Vec2 screenSize);
    ~EngineBridge();
    EngineBridge(const EngineBridge&) = delete;
    EngineBridge& operator=(const EngineBridge&) = delete;

    // The one place where the screen size reaches the engine.
    void SetScreenSize(engine::Vec2 size);
    engine::Vec2 ScreenSize() const { return screenSize_; }
    const engine::DrawList& LastDrawList() const { return list_; }

private:
    void Draw();

    engine::Engine& engine_;
    Renderer& renderer_;
    engine::Vec2 screenSize_;
    engine::DrawList list_;
};

}
