#pragma once

#include <cstdint>
#include <vector>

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

    // With this on, a frame whose draw list and textures are those of the
    // frame before is not drawn again (a window then need not present it).
    void SetSkipUnchanged(bool on) { skipUnchanged_ = on; }
    // The next frame is drawn whatever it holds (the window was uncovered).
    void ForceRedraw() { forceRedraw_ = true; }
    // Off: frames are run without building or drawing the UI at all (a
    // scripted run that only needs some of its frames as pictures).
    void SetDrawing(bool on) { drawing_ = on; }
    // Whether the last frame was drawn.
    bool Drew() const { return drew_; }

private:
    void Draw();

    engine::Engine& engine_;
    Renderer& renderer_;
    engine::Vec2 screenSize_;
    engine::DrawList list_;
    std::vector<std::uint64_t> versions_; // of list_'s textures, in order
    bool skipUnchanged_ { false };
    bool drawing_ { true };
    bool forceRedraw_ { true };
    bool drew_ { false };
};

}
