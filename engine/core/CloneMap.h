#pragma once

#include <unordered_map>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

// What a clone was made from: each original object and component of the
// cloned subtree, with its copy. Components use it to point their refs at
// their own clone's objects instead of the original's.
class CloneMap {
public:
    void Add(const Object& original, Object& copy) { map_[&original] = &copy; }

    // The copy of an object of the cloned subtree, or nullptr for one outside it.
    Object* CopyOf(const Object* original) const
    {
        auto it = map_.find(original);
        return it == map_.end() ? nullptr : it->second;
    }

    // A ref into the cloned subtree now reads the copy; any other is kept.
    template<class T>
    void Remap(Ref<T>& ref) const
    {
        if (T* target = ref.Get())
            if (auto* copy = dynamic_cast<T*>(CopyOf(target)))
                ref = Ref<T>(copy);
    }

private:
    std::unordered_map<const Object*, Object*> map_;
};

}
