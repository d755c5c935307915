#pragma once

#include <any>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/core/Object.h"

namespace Vardel::Lib::Model::EventManager {

class Event;

// One callback of an event handler, identified by its target object and its
// method: two callbacks made from the same object and method are equal.
//
// When the target is an engine object, the callback watches its life token
// and is skipped once the target is gone, so that an element destroyed in
// the middle of a dispatch (its removal is then only queued) is never called.
class EventCallback {
public:
    template<class T>
    EventCallback(T* target, bool (T::*method)(const Event&))
        : method(method)
        , sameMethod(&SameMethod<bool (T::*)(const Event&)>)
        , call([target, method](const Event& ev) { return (target->*method)(ev); })
    {
        if constexpr (std::is_polymorphic_v<T>)
            this->target = dynamic_cast<const void*>(target);
        else
            this->target = target;
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            life = static_cast<const engine::Object*>(target)->LifeToken();
            watched = true;
        }
    }

    bool operator==(const EventCallback& other) const
    {
        return target == other.target && SameLife(other) && sameMethod(method, other.method);
    }

    bool TargetAlive() const { return !watched || !life.expired(); }
    const void* Target() const { return target; }

    bool operator()(const Event& ev) const { return call(ev); }

private:
    // An object made at the address of a destroyed one is another target:
    // a removal queued for the destroyed one must not take the new one away.
    bool SameLife(const EventCallback& other) const
    {
        if (watched != other.watched)
            return false;
        return !watched || (!life.owner_before(other.life) && !other.life.owner_before(life));
    }

    template<class M>
    static bool SameMethod(const std::any& a, const std::any& b)
    {
        auto* x = std::any_cast<M>(&a);
        auto* y = std::any_cast<M>(&b);
        return x && y && *x == *y;
    }

    const void* target { nullptr };
    std::any method;
    bool (*sameMethod)(const std::any&, const std::any&);
    std::function<bool(const Event&)> call;
    std::weak_ptr<void> life;
    bool watched { false };
};

}
