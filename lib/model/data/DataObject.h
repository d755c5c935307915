#pragma once

#include <memory>
#include <typeindex>
#include <typeinfo>

namespace Vardel::Lib::Model::DataManager {

// A data object of any type, shared, with its exact type kept so that a
// reader asking for another type gets none instead of a wrong cast.
class DataObject {
public:
    DataObject() = default;
    DataObject(std::nullptr_t) { }
    template<class T>
    DataObject(std::shared_ptr<T> object)
        : ptr(std::move(object))
        , type(typeid(T))
    {
        if (!ptr)
            type = typeid(void);
    }

    bool IsNone() const { return ptr == nullptr; }
    explicit operator bool() const { return ptr != nullptr; }
    std::type_index Type() const { return type; }
    template<class T>
    bool Is() const { return ptr && type == std::type_index(typeid(T)); }
    // The object when it is exactly a T; none otherwise.
    template<class T>
    std::shared_ptr<T> As() const
    {
        return Is<T>() ? std::static_pointer_cast<T>(ptr) : nullptr;
    }
    bool operator==(const DataObject& other) const { return ptr == other.ptr; }

private:
    std::shared_ptr<void> ptr;
    std::type_index type { typeid(void) };
};

}
