#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/core/Object.h"

namespace engine {

// A weak handle to a scene object or component: reads none once its target
// has been destroyed, even though the pointer value is still held.
template<class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) { }
    Ref(T* target)
        : ptr_(target)
    {
        if (target)
            life_ = static_cast<const Object*>(target)->LifeToken();
    }
    Ref(T& target)
        : Ref(&target)
    {
    }
    template<class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other)
        : Ref(other.Get())
    {
    }

    T* Get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool IsNone() const { return Get() == nullptr; }
    void Reset() { *this = Ref(); }

    // Two refs are equal when they read the same target (all none refs are equal).
    template<class U>
    bool operator==(const Ref<U>& o) const { return Get() == o.Get(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* p) const { return Get() == p; }

private:
    T* ptr_ { nullptr };
    std::weak_ptr<void> life_;
};

}
