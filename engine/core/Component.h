#pragma once

#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class SceneObject;
class Engine;
class Routine;
class RoutineHandle;
class CloneMap;

// Lets a component type clone itself by copy construction.
#define QV_CLONEABLE(Type) \
    std::unique_ptr<::engine::Component> Clone() const override { return std::make_unique<Type>(*this); }

// Base of every behaviour in the scene. Hooks are protected virtuals with
// empty defaults; the engine calls each at most once per transition:
// OnCreate (first time the object is active in the tree), OnEnable (after
// create and whenever enabled and active again), OnStart (once, before the
// first update), OnUpdate / OnAfterUpdate (each frame while enabled and
// active), OnDisable, OnDestroy (only for created components), OnQuit.
class Component : public Object {
public:
    Component() = default;
    // A copy belongs to no object yet and has run no hook.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;
    ~Component() override;

    SceneObject& GetSceneObject() const { return *owner_; }
    Engine& GetEngine() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    bool IsCreated() const { return created_; }
    bool IsStarted() const { return started_; }
    bool IsDestroyed() const { return destroyRequested_; }

    template<class T>
    T* GetComponent() const;

    // Runs the routine's body at once up to its first wait, then from the
    // frame loop. It stops when this component's object becomes inactive or
    // this component is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopAllRoutines();

    // Each component type that may be cloned overrides this (QV_CLONEABLE).
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    // Called on each copy once its whole subtree is cloned, before any hook:
    // a component holding refs remaps those that point inside the subtree.
    virtual void RemapRefs(const CloneMap&) { }

    std::string ToString() const override;
    // The component's type name as the platform writes it (for log texts).
    virtual std::string TypeName() const;

protected:
    virtual void OnCreate() { }
    virtual void OnEnable() { }
    virtual void OnStart() { }
    virtual void OnUpdate() { }
    virtual void OnAfterUpdate() { }
    virtual void OnDisable() { }
    virtual void OnDestroy() { }
    virtual void OnQuit() { }
    // Brings the object's transform in line with what this component lays
    // out (a UI rectangle after its parent changed). The object calls it
    // before every read of its world transform, for itself and each
    // ancestor, so world positions and corners are always current.
    virtual void RefreshTransform() const { }

private:
    friend class SceneObject;
    friend class Engine;

    SceneObject* owner_ { nullptr };
    bool enabled_ { true };
    bool created_ { false };
    bool started_ { false };
    // OnEnable has run and OnDisable not since.
    bool live_ { false };
    bool destroyRequested_ { false };
    bool destroyed_ { false };
};

}

// Component::GetComponent is defined there.
#include "engine/core/SceneObject.h"
