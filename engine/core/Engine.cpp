/*
 * Runs the scene: creating, cloning and destroying objects, their hooks and routines, and the
 * frame that orders them. Hooks go through CallHook and may change the tree while it is being
 * walked, so the walks that call them take a snapshot of refs or search again after each call.
 * Destruction has two stages: DestroyNow runs the hooks, ends the refs and moves ownership to the
 * dead lists, and FreeDestroyed releases the memory when the outermost Busy ends. Tick and Quit
 * share inFrame_ and quitRequested_, which hold back a quit asked during a frame.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engine/core/Guard.h"
#include "engine/core/CloneMap.h"
#include "engine/core/RoutineState.h"

namespace engine {

namespace {
Engine* current = nullptr;
std::uint64_t nextRunId = 1;
// Frame-loop times are sums of steps; a wait is over once the time is within
// this of its end, so that 60 steps of 1/60 s reach one second
// and a float wait of 0.1 s ends after one step of 0.1 s.
constexpr double timeEpsilon = 1e-6;
}

Engine::Engine()
    : previous_(current)
    , runId_(nextRunId++)
{
    // Set before the parts are built, so code that runs in their construction already gets this
    // engine from Current(). previous_ took the old value in the initializer list.
    current = this;
    parts_ = MakeEngineParts(*this);
    ui_ = &parts_->Ui();
    device_ = &parts_->Device();
    network_ = &parts_->Network();
}

Engine::~Engine()
{
    parts_->StopNetwork();
    // Tear the scene down with its hooks, as a quit without OnQuit.
    quitting_ = true;
    DestroyAll();
    routines_.clear();
    parts_.reset();
    ui_ = nullptr;
    device_ = nullptr;
    network_ = nullptr;
    if (current == this)
        current = previous_;
}

Engine* Engine::Current() { return current; }

void Engine::SetClockMode(ClockMode mode, double fixedStep)
{
    clockMode_ = mode;
    fixedStep_ = fixedStep;
    // -1 means no earlier frame: the next real-clock frame gets a step of 0 instead of the time
    // spent in the other mode.
    lastRealNs_ = -1;
}

void Engine::Tick()
{
    if (clockMode_ == ClockMode::Fixed) {
        Tick(fixedStep_);
        return;
    }
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    double dt = lastRealNs_ < 0 ? 0.0 : double(now - lastRealNs_) / 1e9;
    // Moved on by the full gap even when the step below is capped: after a stall of 3 s the frame
    // advances by 0.25 s and the other 2.75 s are dropped, not caught up.
    lastRealNs_ = now;
    // A stall (debugger, suspended app) must not make every wait end at once.
    Tick(std::min(dt, 0.25));
}

void Engine::Tick(double deltaSeconds)
{
    if (inFrame_)
        throw std::logic_error("Engine::Tick called from inside a frame");
    if (quit_)
        return;
    Busy busy(*this);
    inFrame_ = true;
    ++frame_;
    deltaTime_ = deltaSeconds;
    time_ += deltaSeconds;
    RunGuarded(nullptr, [&] { parts_->BeginFrame(frame_); });

    if (!input_.empty()) {
        auto events = std::move(input_);
        input_.clear();
        RunGuarded(nullptr, [&] { parts_->Deliver(events); });
    }
    RunStarts();
    RunUpdates(&Component::OnUpdate);
    ResumeRoutines(false);
    RunUpdates(&Component::OnAfterUpdate);
    if (draw_)
        RunGuarded(nullptr, [&] { draw_(*this); });
    ResumeRoutines(true);
    FlushDestroyed();
    // Cleared before Quit(), which would otherwise see a frame under way and only set the request
    // again.
    inFrame_ = false;
    if (quitRequested_) {
        quitRequested_ = false;
        Quit();
    }
}

void Engine::CallHook(Component& c, void (Component::*hook)())
{
    // Keeps the component's memory until the hook has returned, even if the hook destroys its own
    // component at once.
    Busy busy(*this);
    RunGuarded(&c, [&] { (c.*hook)(); });
}

void Engine::Refresh(Component& c)
{
    SceneObject* o = c.owner_;
    if (!o || c.destroyed_)
        return;
    Busy busy(*this);
    if (!c.created_) {
        if (!o->ActiveInHierarchy())
            return;
        // Set before the call, so a Refresh made from inside OnCreate does not run it a second
        // time.
        c.created_ = true;
        CallHook(c, &Component::OnCreate);
    }
    // Worked out after OnCreate, which may have disabled the component or deactivated the object.
    // For a new component with enabled_ false, live and live_ are both false and no further hook
    // runs.
    bool live = c.enabled_ && !c.destroyed_ && o->ActiveInHierarchy();
    if (live == c.live_)
        return;
    // Flipped first: a hook that changes the state back gets its hook at once.
    c.live_ = live;
    CallHook(c, live ? &Component::OnEnable : &Component::OnDisable);
}

void Engine::RunStarts()
{
    std::vector<Ref<Component>> pending;
    for (auto& r : roots_)
        for (auto* c : r->GetComponentsInChildren<Component>())
            if (!c->started_ && c->created_ && c->enabled_)
                pending.emplace_back(c);
    for (auto& ref : pending) {
        Component* c = ref.Get();
        // Checked again because an earlier OnStart may have disabled or destroyed this one. A
        // component added by an OnStart is not in the list and waits for a later frame.
        if (!c || c->started_ || !c->IsActiveAndEnabled())
            continue;
        c->started_ = true;
        CallHook(*c, &Component::OnStart);
    }
}

void Engine::RunUpdates(void (Component::*hook)())
{
    // One snapshot of the whole scene first: hooks may add, move or
    // deactivate objects, and a component moved to a later root must not
    // run twice.
    std::vector<Ref<Component>> order;
    for (auto& r : roots_)
        for (auto* c : r->GetComponentsInChildren<Component>())
            order.emplace_back(c);
    for (auto& ref : order) {
        Component* c = ref.Get();
        // State is read at the component's turn, so one disabled by an earlier hook is skipped.
        // One that has not had its OnStart gets no update yet.
        if (c && c->started_ && c->IsActiveAndEnabled())
            CallHook(*c, hook);
    }
}

RoutineHandle Engine::StartRoutine(Component& owner, Routine routine)
{
    if (!routine.Valid())
        throw std::invalid_argument("StartRoutine: empty routine");
    if (!owner.owner_ || !owner.owner_->ActiveInHierarchy())
        throw std::logic_error("Routine '" + owner.TypeName() + "' couldn't be started because the scene object '"
            + (owner.owner_ ? owner.owner_->Name() : std::string()) + "' is inactive");
    auto state = std::make_shared<detail::RoutineState>();
    state->owner = Ref<Component>(owner);
    state->root = routine.Release();
    // Listed before the first step, so a StopRoutines call from the body itself finds it.
    routines_.push_back(state);
    Step(state);
    return RoutineHandle(state);
}

void Engine::Step(const std::shared_ptr<detail::RoutineState>& state)
{
    auto leaf = state->Leaf();
    if (!leaf)
        return;
    Busy busy(*this);
    leaf.promise().wait = Routine::WaitKind::None;
    // A coroutine frame must not be destroyed while it runs. StopRoutines reads this flag and then
    // only marks the routine; the check at the end of Step destroys the frames once control is
    // back here.
    state->running = true;
    leaf.resume();
    state->running = false;
    if (state->root && state->root.done()) {
        state->done = true;
        // An exception that leaves the body ends the routine and is logged here; it is not passed
        // on to the frame loop or the caller of StartRoutine.
        if (auto err = state->root.promise().error) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& e) {
                Log::Exception(e, state->owner.Get());
            } catch (...) {
                Log::Error("Unknown failure in a routine", state->owner.Get());
            }
        }
        state->DestroyFrames();
    }
    if (state->stopped)
        state->DestroyFrames();
}

void Engine::ResumeRoutines(bool endOfFrame)
{
    // Bodies may start routines and grow routines_ during the loop. The copied pointers keep each
    // state alive, and a routine started now is first considered in the next pass.
    auto snapshot = routines_;
    for (auto& s : snapshot) {
        if (s->done || s->stopped || !s->root)
            continue;
        Component* owner = s->owner.Get();
        // An inactive object ends the routine for good; activating it again does not resume it. A
        // disabled component on an active object keeps its routines, as enabled_ is not read.
        if (!owner || !owner->owner_ || !owner->owner_->ActiveInHierarchy()) {
            s->stopped = true;
            s->DestroyFrames();
            continue;
        }
        auto& p = s->Leaf().promise();
        bool ready = false;
        using W = Routine::WaitKind;
        if (endOfFrame) {
            ready = p.wait == W::EndOfFrame;
        } else {
            switch (p.wait) {
            case W::NextFrame:
                ready = frame_ > p.waitFrame;
                break;
            case W::Seconds:
                // With waitFrame 7 this cannot be ready before frame 8, however short the wait.
                // With waitUntil 1.0, a summed time of 0.9999999 is enough, since adding 1e-6
                // gives 1.0000009.
                ready = frame_ > p.waitFrame && time_ + timeEpsilon >= p.waitUntil;
                break;
            case W::Handle: {
                // A state that no longer exists counts as finished, so the waiting routine is not
                // held for ever.
                auto other = p.waitFor.lock();
                ready = !other || other->done || other->stopped;
                break;
            }
            default:
                break;
            }
        }
        if (ready)
            Step(s);
    }
    std::erase_if(routines_, [](auto& s) { return s->done || s->stopped || !s->root; });
}

void Engine::StopRoutines(const Component& owner)
{
    for (auto& s : routines_) {
        // Routines whose owner ref already reads none are stopped along with the given owner's.
        if (s->owner.Get() == &owner || s->owner.IsNone()) {
            s->stopped = true;
            if (!s->running)
                s->DestroyFrames();
        }
    }
}

std::size_t Engine::RunningRoutineCount() const
{
    return std::count_if(routines_.begin(), routines_.end(), [](auto& s) { return !s->done && !s->stopped && s->root; });
}

SceneObject& Engine::CreateObject(std::string name, SceneObject* parent)
{
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *obj;
    if (parent) {
        obj->parent_ = parent;
        parent->children_.push_back(std::move(obj));
    } else {
        roots_.push_back(std::move(obj));
    }
    return ref;
}

std::unique_ptr<SceneObject> Engine::CloneTree(const SceneObject& original, CloneMap& map)
{
    auto copy = std::make_unique<SceneObject>(*this, original.name_);
    map.Add(original, *copy);
    copy->tag_ = original.tag_;
    copy->layer_ = original.layer_;
    copy->activeSelf_ = original.activeSelf_;
    copy->localPosition_ = original.localPosition_;
    copy->localRotation_ = original.localRotation_;
    copy->localScale_ = original.localScale_;
    for (auto& c : original.components_) {
        if (c->destroyed_)
            continue;
        auto cloned = c->Clone();
        // A component left out is not in the map either, so Remap keeps refs to it pointing at the
        // original.
        if (!cloned) {
            Log::Warning("Component " + c->TypeName() + " cannot be cloned; the copy goes without it", c.get());
            continue;
        }
        cloned->owner_ = copy.get();
        map.Add(*c, *cloned);
        copy->components_.push_back(std::move(cloned));
    }
    for (auto& ch : original.children_) {
        auto child = CloneTree(*ch, map);
        child->parent_ = copy.get();
        copy->children_.push_back(std::move(child));
    }
    return copy;
}

// A pass of its own because the map must be complete: a parent's component may hold a ref to a
// child, whose copy does not exist yet when the parent's components are cloned.
void Engine::RemapTree(SceneObject& copy, const CloneMap& map)
{
    for (auto& c : copy.components_)
        c->RemapRefs(map);
    for (auto& ch : copy.children_)
        RemapTree(*ch, map);
}

SceneObject& Engine::Instantiate(const SceneObject& original, SceneObject* parent)
{
    CloneMap map;
    auto copy = CloneTree(original, map);
    RemapTree(*copy, map);
    SceneObject& ref = *copy;
    if (parent) {
        copy->parent_ = parent;
        parent->children_.push_back(std::move(copy));
    } else {
        roots_.push_back(std::move(copy));
    }
    // Comes last, so hooks see remapped refs and the final parent. Under an inactive parent no
    // activation happens here.
    if (ref.ActiveInHierarchy())
        ref.PropagateActivation();
    return ref;
}

void Engine::LoadScene(const std::function<void(Engine&)>& build)
{
    // DestroyNow erases from roots_, so the list is collected first. It holds refs because one
    // root's teardown may destroy another, which then reads none and is skipped.
    std::vector<Ref<SceneObject>> unload;
    for (auto& r : roots_)
        if (!r->keepOnLoad_)
            unload.emplace_back(r.get());
    for (auto& r : unload)
        if (auto* o = r.Get())
            DestroyNow(*o);
    if (build)
        build(*this);
}

namespace {
// Visits parents before children and skips an inactive object with its whole subtree, so testing
// ActiveSelf() at each level is enough to find what is active in the hierarchy.
template<class F>
void Walk(const std::vector<std::unique_ptr<SceneObject>>& list, F&& f)
{
    for (auto& o : list) {
        if (!o->ActiveSelf())
            continue;
        if (f(*o))
            return;
        Walk(o->Children(), f);
    }
}
}

SceneObject* Engine::FindByName(std::string_view name) const
{
    std::vector<SceneObject*> all;
    Walk(roots_, [&](SceneObject& o) {
        if (o.Name() == name)
            all.push_back(&o);
        return false;
    });
    return all.empty() ? nullptr : all.front();
}

SceneObject* Engine::FindWithTag(std::string_view tag) const
{
    auto all = FindObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<SceneObject*> Engine::FindObjectsWithTag(std::string_view tag) const
{
    std::vector<SceneObject*> all;
    Walk(roots_, [&](SceneObject& o) {
        if (o.Tag() == tag)
            all.push_back(&o);
        return false;
    });
    return all;
}

void Engine::Destroy(SceneObject& object)
{
    if (object.destroyRequested_)
        return;
    object.destroyRequested_ = true;
    destroyObjects_.emplace_back(&object);
}

void Engine::Destroy(Component& component)
{
    if (component.destroyRequested_)
        return;
    component.destroyRequested_ = true;
    destroyComponents_.emplace_back(&component);
}

void Engine::DestroyImmediate(SceneObject& object) { DestroyNow(object); }
void Engine::DestroyImmediate(Component& component) { DestroyNow(component); }

void Engine::FlushDestroyed()
{
    // Destruction hooks may destroy more; go until nothing is queued.
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        // Hooks push to these queues, so each round works on its own lists. If destroying A makes
        // its hook destroy B, B goes in the next round of the same flush.
        auto objects = std::move(destroyObjects_);
        destroyObjects_.clear();
        auto components = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& c : components)
            if (auto* p = c.Get())
                DestroyNow(*p);
        for (auto& o : objects)
            if (auto* p = o.Get())
                DestroyNow(*p);
    }
}

// The order is the object's own disable hooks, then the whole teardown of its children, then its
// own OnDestroy, so a parent's OnDestroy runs after those of its children.
void Engine::RunDestroyHooks(SceneObject& o)
{
    // From here the subtree reads as inactive. Hooks may still add, destroy
    // or move things, so each pass looks for the next one not yet handled.
    o.inScene_ = false;
    std::vector<Ref<Component>> components;
    for (auto& c : o.components_)
        components.emplace_back(c.get());
    for (auto& ref : components) {
        if (Component* c = ref.Get()) {
            // With the object now inactive, this runs OnDisable for a live component and nothing
            // for one that was never created.
            Refresh(*c);
            StopRoutines(*c);
        }
    }
    for (;;) {
        auto it = std::find_if(o.children_.begin(), o.children_.end(), [](auto& ch) { return ch->inScene_; });
        if (it == o.children_.end())
            break;
        RunDestroyHooks(**it);
    }
    for (;;) {
        auto it = std::find_if(o.components_.begin(), o.components_.end(), [](auto& c) { return !c->destroyed_; });
        if (it == o.components_.end())
            break;
        Component& c = **it;
        c.destroyRequested_ = true;
        // Marked before the hook, so the search moves on and a DestroyImmediate of this component
        // from inside its OnDestroy returns at once.
        c.destroyed_ = true;
        if (c.created_)
            CallHook(c, &Component::OnDestroy);
    }
}

void Engine::EndLife(SceneObject& o)
{
    o.EndLife();
    for (auto& c : o.components_)
        c->EndLife();
    for (auto& ch : o.children_)
        EndLife(*ch);
}

void Engine::DestroyNow(SceneObject& object)
{
    // Asked again from one of its own teardown hooks: that teardown goes on.
    if (!object.inScene_)
        return;
    Busy busy(*this);
    object.destroyRequested_ = true;
    RunDestroyHooks(object);
    auto owned = Detach(object);
    // Refs end only after the hooks, so an OnDestroy can still reach the rest of the subtree
    // through them.
    EndLife(*owned);
    deadObjects_.push_back(std::move(owned));
}

void Engine::DestroyNow(Component& c)
{
    if (c.destroyed_)
        return;
    Busy busy(*this);
    c.destroyRequested_ = true;
    c.destroyed_ = true;
    if (c.live_) {
        c.live_ = false;
        CallHook(c, &Component::OnDisable);
    }
    StopRoutines(c);
    if (c.created_)
        CallHook(c, &Component::OnDestroy);
    c.EndLife();
    if (SceneObject* owner = c.owner_) {
        auto& list = owner->components_;
        // Looked up only now, since the hooks above may have changed the component list.
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
        if (it != list.end()) {
            deadComponents_.push_back(std::move(*it));
            list.erase(it);
        }
    }
}

void Engine::DestroyAll()
{
    // Last root first. A root whose teardown is already under way further up
    // the stack finishes there.
    for (;;) {
        // Searched afresh each time because hooks may add or remove roots; a root made by a
        // teardown hook is torn down too.
        auto it = std::find_if(roots_.rbegin(), roots_.rend(), [](auto& r) { return r->inScene_; });
        if (it == roots_.rend())
            break;
        DestroyNow(**it);
    }
}

void Engine::FreeDestroyed()
{
    // Destructors run here; keep them from starting another round inside this one.
    ++busy_;
    while (!deadObjects_.empty() || !deadComponents_.empty()) {
        // The local lists free their contents at the end of each round. Whatever those destructors
        // add to the dead lists takes another round.
        auto objects = std::move(deadObjects_);
        deadObjects_.clear();
        auto components = std::move(deadComponents_);
        deadComponents_.clear();
    }
    --busy_;
}

std::unique_ptr<SceneObject> Engine::Detach(SceneObject& object)
{
    auto& list = object.parent_ ? object.parent_->children_ : roots_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &object; });
    if (it == list.end())
        throw std::logic_error("Detach: object is not in the scene tree");
    auto owned = std::move(*it);
    list.erase(it);
    object.parent_ = nullptr;
    return owned;
}

void Engine::Quit()
{
    if (quit_ || quitting_)
        return;
    // Asked from a hook or a control notification: the caller is still
    // running, so the teardown waits for the end of this frame.
    if (inFrame_) {
        quitRequested_ = true;
        return;
    }
    // Set before the hooks, so a Quit() from OnQuit or a teardown hook returns at the top.
    quitting_ = true;
    Busy busy(*this);
    std::vector<Ref<Component>> all;
    // Inactive objects are included, so OnQuit also reaches components that never ran OnCreate.
    for (auto& r : roots_)
        for (auto* c : r->GetComponentsInChildren<Component>(IncludeInactive::Yes))
            all.emplace_back(c);
    for (auto& ref : all)
        if (auto* c = ref.Get())
            CallHook(*c, &Component::OnQuit);
    DestroyAll();
    routines_.clear();
    // However the quit came (the application, the window closing), what the
    // run and its quit and destroy hooks stored is kept.
    parts_->SaveSettings();
    quit_ = true;
}

void Engine::QueueInput(InputEvent event) { input_.push_back(std::move(event)); }

const char* KeyName(Key k)
{
    switch (k) {
    case Key::Unknown: return "Unknown";
    case Key::Backspace: return "Backspace";
    case Key::Delete: return "Delete";
    case Key::Enter: return "Enter";
    case Key::Escape: return "Escape";
    case Key::Tab: return "Tab";
    case Key::Left: return "Left";
    case Key::Right: return "Right";
    case Key::Up: return "Up";
    case Key::Down: return "Down";
    case Key::Home: return "Home";
    case Key::End: return "End";
    }
    // Reached for a value with no case above. Without a default label, the compiler can warn when
    // a new key has no name here.
    return "?";
}

}
