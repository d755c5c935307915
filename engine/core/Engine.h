#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EngineParts.h"
#include "engine/core/Input.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"

namespace engine {

class DrawList;
class CloneMap;
namespace detail {
struct RoutineState;
}

enum class ClockMode { Fixed, Real };

// The scene, the frame loop and the parts above them (UI, device services,
// network threads). One engine is current at a time (the last constructed);
// static helpers such as the library's single-instance components reach it
// through Current().
//
// One frame, Tick():
//  1. frame-loop time advances;
//  2. queued input is delivered to the UI controls;
//  3. OnStart of components that have not started;
//  4. OnUpdate, depth-first in child order, components in order;
//  5. routines whose wait is over resume;
//  6. OnAfterUpdate;
//  7. drawing (the front end's callback);
//  8. routines waiting for the end of the frame resume;
//  9. deferred destruction.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();
    // Each engine is one run of the application; run-wide static state
    // (the library's single instances) starts afresh with a new run.
    std::uint64_t RunId() const { return runId_; }

    // Frame loop.
    void Tick();
    void Tick(double deltaSeconds);
    // Fixed: each Tick() advances by the fixed step (tests). Real: by the
    // wall-clock time since the previous frame (the front end).
    void SetClockMode(ClockMode mode, double fixedStep = 1.0 / 60.0);
    double Time() const { return time_; }
    double DeltaTime() const { return deltaTime_; }
    std::uint64_t FrameCount() const { return frame_; }
    bool InFrame() const { return inFrame_; }
    void SetDrawCallback(std::function<void(Engine&)> draw) { draw_ = std::move(draw); }

    // Scene.
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    // Clones a subtree (components clone themselves) below parent, or as a root.
    SceneObject& Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
    const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return roots_; }
    // Destroys every root not kept on load (at once, with their hooks), then builds.
    void LoadScene(const std::function<void(Engine&)>& build);

    // Searches over the whole scene in hierarchy order; only active objects.
    SceneObject* FindByName(std::string_view name) const;
    SceneObject* FindWithTag(std::string_view tag) const;
    std::vector<SceneObject*> FindObjectsWithTag(std::string_view tag) const;
    template<class T>
    std::vector<T*> FindComponents(IncludeInactive include = IncludeInactive::No) const
    {
        std::vector<T*> out;
        for (auto& r : roots_)
            for (auto* t : r->GetComponentsInChildren<T>(include))
                out.push_back(t);
        return out;
    }
    template<class T>
    T* FindComponent(IncludeInactive include = IncludeInactive::No) const
    {
        auto all = FindComponents<T>(include);
        return all.empty() ? nullptr : all.front();
    }

    // Deferred: takes effect at the end of the frame (or of the next frame
    // when called between frames); refs read none afterwards.
    void Destroy(SceneObject& object);
    void Destroy(Component& component);
    void DestroyImmediate(SceneObject& object);
    void DestroyImmediate(Component& component);

    // Quit: runs every OnQuit, then destroys everything and saves changed
    // stored settings; asked during a frame, it happens at the end of that frame.
    void Quit();
    bool IsQuitting() const { return quitting_; }
    bool HasQuit() const { return quit_; }

    // Input, delivered in the next frame's input step.
    void QueueInput(InputEvent event);

    // Routines (Component::StartRoutine is the usual entry).
    RoutineHandle StartRoutine(Component& owner, Routine routine);
    void StopRoutines(const Component& owner);
    std::size_t RunningRoutineCount() const;

    UiSystem& Ui() { return *ui_; }
    DeviceServices& Device() { return *device_; }
    NetworkThreads& Network() { return *network_; }

    // Internal: hooks, guarded and logged on failure.
    void CallHook(Component& c, void (Component::*hook)());

private:
    friend class SceneObject;
    friend class Component;

    // Marks engine work under way (a frame, a hook, a propagation, a
    // teardown). What DestroyImmediate takes out of the tree meanwhile reads
    // as none at once but is freed only when the outermost work ends, so no
    // caller up the stack is left holding freed memory.
    class Busy {
    public:
        explicit Busy(Engine& engine)
            : engine_(engine)
        {
            ++engine_.busy_;
        }
        ~Busy()
        {
            if (--engine_.busy_ == 0)
                engine_.FreeDestroyed();
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        Engine& engine_;
    };

    // Runs the hook a component is due: OnCreate the first time its object
    // is active, then OnEnable or OnDisable when "enabled and active" has
    // changed since its last one.
    void Refresh(Component& c);
    void RunStarts();
    void RunUpdates(void (Component::*hook)());
    void ResumeRoutines(bool endOfFrame);
    void Step(const std::shared_ptr<detail::RoutineState>& state);
    void FlushDestroyed();
    void DestroyNow(SceneObject& object);
    void DestroyNow(Component& component);
    void RunDestroyHooks(SceneObject& o);
    static void EndLife(SceneObject& o);
    void DestroyAll();
    void FreeDestroyed();
    std::unique_ptr<SceneObject> Detach(SceneObject& object);
    std::unique_ptr<SceneObject> CloneTree(const SceneObject& original, CloneMap& map);
    static void RemapTree(SceneObject& copy, const CloneMap& map);

    std::vector<std::unique_ptr<SceneObject>> roots_;
    std::vector<Ref<SceneObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;
    std::vector<std::unique_ptr<SceneObject>> deadObjects_;
    std::vector<std::unique_ptr<Component>> deadComponents_;
    int busy_ { 0 };
    std::vector<std::shared_ptr<detail::RoutineState>> routines_;
    std::vector<InputEvent> input_;
    std::function<void(Engine&)> draw_;

    double time_ { 0 };
    double deltaTime_ { 0 };
    std::uint64_t frame_ { 0 };
    ClockMode clockMode_ { ClockMode::Fixed };
    double fixedStep_ { 1.0 / 60.0 };
    std::int64_t lastRealNs_ { -1 };
    bool inFrame_ { false };
    bool quitting_ { false };
    bool quit_ { false };
    bool quitRequested_ { false };

    std::unique_ptr<EngineParts> parts_;
    // The parts' own, kept for the accessors.
    UiSystem* ui_ { nullptr };
    DeviceServices* device_ { nullptr };
    NetworkThreads* network_ { nullptr };
    Engine* previous_ { nullptr };
    std::uint64_t runId_;
};

}
