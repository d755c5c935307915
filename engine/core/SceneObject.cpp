/*
 * Keeps the scene tree and derives activity and world transforms from it. A parent owns its
 * children and the engine owns the roots, while parent_ is a plain pointer upwards that the world
 * reads follow. Changes of activity, parent or components end in Engine::Refresh, which decides
 * the hooks a component is due. Those hooks can change the tree in turn, so the code that runs
 * them holds an Engine::Busy and works from snapshots.
 */
#include "engine/core/SceneObject.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Engine.h"

namespace engine {

SceneObject::SceneObject(Engine& engine, std::string name)
    : engine_(&engine)
    , name_(std::move(name))
{
}

SceneObject::~SceneObject()
{
    // Children first, so a component never outlives the objects below it.
    children_.clear();
    components_.clear();
}

bool SceneObject::IsGone(const Component& c) { return c.destroyed_; }

// One inactive ancestor, or one no longer in the scene, is enough to make the whole branch below
// it inactive.
bool SceneObject::ActiveInHierarchy() const
{
    for (auto* o = this; o; o = o->parent_)
        if (!o->activeSelf_ || !o->inScene_)
            return false;
    return true;
}

void SceneObject::SetActive(bool active)
{
    if (activeSelf_ == active)
        return;
    // Below an inactive ancestor both readings are false: the flag is stored without any hook, and
    // takes effect when the ancestor's own propagation comes down.
    bool was = ActiveInHierarchy();
    activeSelf_ = active;
    bool now = ActiveInHierarchy();
    if (was != now)
        PropagateActivation();
}

void SceneObject::PropagateActivation()
{
    // Keeps memory of anything the hooks destroy until the outermost work ends, so this object and
    // the component in hand stay readable.
    Engine::Busy busy(*engine_);
    // Hooks may add, destroy or move components and children, or change
    // this object's state again: walk snapshots, and let each component's
    // own state decide which hook it is due.
    std::vector<Ref<Component>> components;
    for (auto& c : components_)
        components.emplace_back(c.get());
    for (auto& ref : components) {
        if (Component* c = ref.Get()) {
            engine_->Refresh(*c);
            // Asked again for each component, because the hook just run may have switched the
            // object on or off.
            if (!ActiveInHierarchy())
                engine_->StopRoutines(*c);
        }
    }
    std::vector<Ref<SceneObject>> children;
    for (auto& ch : children_)
        children.emplace_back(ch.get());
    // Skips a child that a hook has destroyed or moved elsewhere. One that is itself switched off
    // was inactive before and stays so, hence nothing below it changes.
    for (auto& ref : children)
        if (SceneObject* child = ref.Get(); child && child->parent_ == this && child->activeSelf_)
            child->PropagateActivation();
}

void SceneObject::Attach(std::unique_ptr<Component> component)
{
    if (!component)
        throw std::invalid_argument("AddComponent: no component");
    Engine::Busy busy(*engine_);
    Component* c = component.get();
    // The owner is set and the component stored before Refresh, so its first hooks already find it
    // attached.
    c->owner_ = this;
    components_.push_back(std::move(component));
    engine_->Refresh(*c);
}

void SceneObject::RefreshTransforms() const
{
    // Top down, so each object lays itself out in an up-to-date parent.
    std::vector<const SceneObject*> chain;
    for (auto* o = this; o; o = o->parent_)
        chain.push_back(o);
    // This walks the live component lists, so RefreshTransform must not add or remove components
    // on the chain.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& c : (*it)->components_)
            if (!c->destroyed_)
                c->RefreshTransform();
}

// Uses the stored values without a layout pass. A child at local (1, 0) under an unscaled root at
// (10, 0) turned 90 degrees comes out at about (10, 1).
Affine2 SceneObject::LocalToWorldAsIs() const
{
    Affine2 local = Affine2::TRS(localPosition_.XY(), localRotation_, localScale_.XY());
    return parent_ ? parent_->LocalToWorldAsIs() * local : local;
}

Affine2 SceneObject::LocalToWorld() const
{
    RefreshTransforms();
    return LocalToWorldAsIs();
}

Vec3 SceneObject::Position() const
{
    RefreshTransforms();
    Vec2 p = LocalToWorldAsIs().Apply({ 0, 0 });
    // Depth is a plain sum up the chain, untouched by rotation or scale.
    float z = localPosition_.z;
    for (auto* o = parent_; o; o = o->parent_)
        z += o->localPosition_.z;
    return { p.x, p.y, z };
}

void SceneObject::SetPosition(Vec3 world)
{
    RefreshTransforms();
    if (!parent_) {
        localPosition_ = world;
        return;
    }
    // Everything is laid out now, so the rectangle takes the new place as
    // its own on its next read.
    Vec2 local = parent_->LocalToWorld().Inverse().Apply(world.XY());
    // Under an unturned, unscaled parent at (10, 0, 5), the world place (13, 4, 7) is stored as
    // (3, 4, 2).
    localPosition_ = { local.x, local.y, world.z - parent_->Position().z };
}

float SceneObject::Rotation() const
{
    float r = 0;
    for (auto* o = this; o; o = o->parent_)
        r += o->localRotation_;
    return r;
}

void SceneObject::SetRotation(float degrees)
{
    // World rotation is the sum of the local angles, so 90 degrees under a parent at 30 stores 60.
    // Angles are not wrapped to one turn.
    localRotation_ = degrees - (parent_ ? parent_->Rotation() : 0.0f);
}

// Multiplies axis by axis and ignores rotation, so it is only approximate for a turned object
// below an unevenly scaled one.
Vec3 SceneObject::LossyScale() const
{
    Vec3 s = localScale_;
    for (auto* o = parent_; o; o = o->parent_)
        s = { s.x * o->localScale_.x, s.y * o->localScale_.y, s.z * o->localScale_.z };
    return s;
}

void SceneObject::SetParent(SceneObject* parent, KeepWorld keep)
{
    if (parent == parent_)
        return;
    if (!inScene_)
        throw std::logic_error("SetParent: '" + name_ + "' is being destroyed");
    if (parent && parent->engine_ != engine_)
        throw std::invalid_argument("SetParent: '" + parent->name_ + "' belongs to another scene");
    // The checks come before anything is changed, so a refused move leaves the tree as it was.
    // Reaching this object on the way up means the move would close a loop.
    for (auto* p = parent; p; p = p->parent_) {
        if (p == this)
            throw std::invalid_argument("SetParent: '" + name_ + "' cannot be placed below itself or its own descendant '"
                + parent->name_ + "'");
        // What is already being torn down would take it along without its hooks.
        if (!p->inScene_)
            throw std::logic_error("SetParent: the new parent '" + parent->name_ + "' is being destroyed");
    }
    // Read while the old parent chain is still in place; after Detach it could no longer be worked
    // out.
    Vec3 worldPosition = Position();
    float worldRotation = Rotation();
    Vec3 worldScale = LossyScale();
    // Ownership passes through this local into the new list, where the object goes last among its
    // siblings.
    auto owned = engine_->Detach(*this);
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(std::move(owned));
    } else {
        engine_->roots_.push_back(std::move(owned));
    }
    if (keep == KeepWorld::Yes) {
        Vec3 parentScale = parent ? parent->LossyScale() : Vec3 { 1, 1, 1 };
        // World scale 2 under a parent of scale 4 stores 0.5. A parent scale of zero cannot be
        // divided out, so the world value is stored as it is.
        auto divide = [](float v, float by) { return by == 0 ? v : v / by; };
        localScale_ = { divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
            divide(worldScale.z, parentScale.z) };
        SetRotation(worldRotation);
        SetPosition(worldPosition);
    }
    // Even when its activity looks unchanged: moved by a hook before a
    // propagation reached it, its components are still due their hooks.
    PropagateActivation();
}

SceneObject& SceneObject::CreateChild(std::string name) { return engine_->CreateObject(std::move(name), this); }

std::size_t SceneObject::SiblingIndex() const
{
    // Roots are siblings of each other, in the engine's list. An object found in neither list
    // reads 0, the same as a first child.
    const auto& list = parent_ ? parent_->children_ : engine_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this)
            return i;
    return 0;
}

std::string SceneObject::ToString() const { return name_ + " (SceneObject)"; }

}
