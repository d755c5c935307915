#pragma once

#include <vector>

#include "engine/core/Input.h"

namespace engine {

class Engine;
class DrawList;

// Routes queued input to the UI controls and collects their draw list.
class UiSystem {
public:
    explicit UiSystem(Engine& engine);
    ~UiSystem();

    // Called in the frame's input step with the input queued since the last frame.
    void Deliver(std::vector<InputEvent>& events);
    void BuildDrawList(DrawList& out);

private:
    Engine& engine_;
};

}
