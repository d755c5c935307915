#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class Component;
class Engine;

enum class IncludeInactive { No, Yes };
// Which placement a re-parented object keeps: its local transform (it moves
// with its new parent) or where it stands in the world.
enum class KeepWorld { No, Yes };

// A node of the scene tree. It owns its children and components; everyone
// else holds Ref<SceneObject>.
class SceneObject final : public Object {
public:
    SceneObject(Engine& engine, std::string name);
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    Engine& GetEngine() const { return *engine_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyRequested_; }

    // Survives LoadScene (roots only, as a whole subtree).
    bool KeepOnLoad() const { return keepOnLoad_; }
    void SetKeepOnLoad(bool keep = true) { keepOnLoad_ = keep; }

    // Transform in the screen plane: one world unit is one pixel, y up.
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; }
    float LocalRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees) { localRotation_ = degrees; }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }
    // World reads are current: the layout of this object and its ancestors
    // is brought up to date first.
    Affine2 LocalToWorld() const;
    Vec3 Position() const;
    void SetPosition(Vec3 world);
    float Rotation() const;
    void SetRotation(float degrees);

    SceneObject* Parent() const { return parent_; }
    // Moves this object (with its subtree) below another parent, or to the
    // scene's roots for nullptr, keeping its local transform or its world
    // placement. Refused (std::invalid_argument, the tree unchanged) for a
    // parent inside this object's own subtree, for a parent of another
    // engine, and (std::logic_error) while either is being torn down.
    void SetParent(SceneObject* parent, KeepWorld keep = KeepWorld::No);
    // The product of the scales from the root down to this object.
    Vec3 LossyScale() const;
    std::size_t ChildCount() const { return children_.size(); }
    SceneObject& Child(std::size_t index) const { return *children_.at(index); }
    const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children_; }
    SceneObject& CreateChild(std::string name);
    std::size_t SiblingIndex() const;

    template<class T, class... Args>
    T& AddComponent(Args&&... args)
    {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        Attach(std::move(owned));
        return ref;
    }
    void AddComponent(std::unique_ptr<Component> component) { Attach(std::move(component)); }

    template<class T>
    T* GetComponent() const
    {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(*c))
                return t;
        return nullptr;
    }
    template<class T>
    std::vector<T*> GetComponents() const
    {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(*c))
                out.push_back(t);
        return out;
    }
    // This object's components of type T, then its descendants' in pre-order.
    template<class T>
    std::vector<T*> GetComponentsInChildren(IncludeInactive include = IncludeInactive::No) const
    {
        std::vector<T*> out;
        CollectInChildren<T>(out, include);
        return out;
    }
    template<class T>
    T* GetComponentInChildren(IncludeInactive include = IncludeInactive::No) const
    {
        auto all = GetComponentsInChildren<T>(include);
        return all.empty() ? nullptr : all.front();
    }
    template<class T>
    T* GetComponentInParent() const
    {
        for (auto* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>())
                return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    std::string ToString() const override;

private:
    friend class Engine;
    friend class Component;

    void Attach(std::unique_ptr<Component>);
    static bool IsGone(const Component&);
    template<class T>
    void CollectInChildren(std::vector<T*>& out, IncludeInactive include) const
    {
        if (include == IncludeInactive::No && !ActiveInHierarchy())
            return;
        for (auto* t : GetComponents<T>())
            out.push_back(t);
        for (auto& ch : children_)
            ch->CollectInChildren<T>(out, include);
    }
    void PropagateActivation();
    // Runs RefreshTransform of every component here and above.
    void RefreshTransforms() const;
    Affine2 LocalToWorldAsIs() const;

    Engine* engine_;
    std::string name_;
    std::string tag_ { "Untagged" };
    int layer_ { 0 };
    bool activeSelf_ { true };
    bool keepOnLoad_ { false };
    bool destroyRequested_ { false };
    // False from the start of this object's teardown: it reads as inactive.
    bool inScene_ { true };
    Vec3 localPosition_ {};
    float localRotation_ { 0 };
    Vec3 localScale_ { 1, 1, 1 };
    SceneObject* parent_ { nullptr };
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

template<class T>
T* Component::GetComponent() const
{
    return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}
