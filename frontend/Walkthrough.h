#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Math.h"
#include "engine/ui/DrawList.h"

namespace engine {
class Engine;
class SceneObject;
}

namespace frontend {

class EngineBridge;
class Offscreen;

// Drives the real scene as a person would: every tap, drag and keystroke goes
// through the engine's input queue at the screen position of the control,
// and each step leaves a screenshot and the checks made on it.
class Walkthrough {
public:
    Walkthrough(engine::Engine& engine, Offscreen& offscreen, std::filesystem::path dir);
    ~Walkthrough();
    Walkthrough(const Walkthrough&) = delete;
    Walkthrough& operator=(const Walkthrough&) = delete;

    engine::Engine& Engine() { return engine_; }
    engine::Vec2 ScreenSize() const;
    void SetScreenSize(engine::Vec2 size);

    // Ticks frames on the fixed clock, pausing a little between them so that
    // network completions on other threads keep pace with frame-loop time.
    void Frames(int count = 1);
    // Ticks until the condition holds or this much frame-loop time has gone.
    bool WaitUntil(const std::function<bool()>& condition, double seconds);

    // The first active object of this name, or of a path "A/B/C" where each
    // name is searched among the active objects below the one before it;
    // throws when there is none.
    engine::SceneObject& Find(std::string_view path) const;
    engine::SceneObject* TryFind(std::string_view path) const;
    bool IsShown(std::string_view path) const;
    // The centre of the object's rectangle in screen pixels.
    engine::Vec2 CentreOf(std::string_view name) const;

    void Tap(std::string_view name);
    void TapAt(engine::Vec2 screen);
    void Drag(std::string_view name, engine::Vec2 delta, int moves = 8);
    void DragAt(engine::Vec2 from, engine::Vec2 to, int moves = 8);
    void Type(const std::string& utf8);
    void Key(engine::Key key);

    // Records a check of the current step; a failed one fails the run.
    bool Check(bool ok, std::string what);
    // Saves "NN-name.png" with the checks made since the previous step.
    void Step(const std::string& name);
    // The same, unless the screen looks as at the previous step: then
    // nothing is saved, its checks go to the next step, and false.
    bool StepIfChanged(const std::string& name);

    bool Passed() const { return failures_ == 0; }
    int Failures() const { return failures_; }
    const std::vector<std::string>& FailedChecks() const { return failed_; }
    // The first screenshot, for the "Rendered frame:" line.
    std::filesystem::path FirstShot() const;
    // Ticks until the condition holds or this much real (monotonic) time
    // has gone: for what waits on the network's own clock.
    bool WaitUntilReal(const std::function<bool()>& condition, double seconds);
    // A top-level string field of walkthrough.json ("send_outcome", …).
    void SetField(const std::string& key, const std::string& value);
    // Writes walkthrough.json: the steps with their screenshots and checks.
    void WriteReport(const std::string& summary) const;

private:
    void Queue(engine::InputEvent event);
    void Save(const std::string& name);

    struct CheckResult {
        std::string what;
        bool ok;
    };
    struct StepRecord {
        std::string name;
        std::string screenshot;
        std::vector<CheckResult> checks;
    };

    engine::Engine& engine_;
    Offscreen& offscreen_;
    std::unique_ptr<EngineBridge> bridge_;
    std::filesystem::path dir_;
    std::vector<StepRecord> steps_;
    // What the previous step's screenshot drew, with its textures' versions.
    engine::DrawList lastShot_;
    std::vector<std::uint64_t> lastVersions_;
    std::vector<std::pair<std::string, std::string>> fields_;
    std::vector<CheckResult> pending_;
    std::vector<std::string> failed_;
    int failures_ { 0 };
};

}
