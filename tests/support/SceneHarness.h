#pragma once

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "tests/support/LogCapture.h"

namespace qvtest {

// A scene in a few lines: an engine on a fixed test clock (1/60 s a frame),
// log capture, input injection.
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

private:
    LogCapture logs_;
    std::unique_ptr<engine::Engine> engine_;
};

}
