#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Guard.h"

namespace engine {

class Object;

// Whether a value setter raises the control's change notification.
enum class Notify { Yes, No };
constexpr const char* NotifyName(Notify n) { return n == Notify::Yes ? "Yes" : "No"; }

// A control's public notification: listeners run in order of addition, and
// a failing listener is logged with the control as context without keeping
// the others from running.
template<class... Args>
class Listeners {
public:
    using Id = int;
    using Function = std::function<void(Args...)>;

    // A copied control starts with no listeners: the ones it would inherit
    // were added by code that meant the original (and often capture it).
    Listeners() = default;
    Listeners(const Listeners&) { }
    Listeners& operator=(const Listeners&)
    {
        entries_.clear();
        return *this;
    }

    Id Add(Function f)
    {
        Id id = nextId_++;
        entries_.push_back({ id, std::move(f) });
        return id;
    }
    bool Remove(Id id)
    {
        return std::erase_if(entries_, [id](const Entry& e) { return e.id == id; }) > 0;
    }
    void Clear() { entries_.clear(); }
    std::size_t Count() const { return entries_.size(); }

    // Listeners added while this runs wait for the next call; removed ones
    // that have not run yet are skipped.
    void Invoke(const Object* context, Args... args) const
    {
        std::vector<Id> ids;
        ids.reserve(entries_.size());
        for (auto& e : entries_)
            ids.push_back(e.id);
        for (Id id : ids) {
            const Function* f = Find(id);
            if (!f || !*f)
                continue;
            Function call = *f; // the listener may remove itself
            RunGuarded(context, [&] { call(args...); });
        }
    }

private:
    struct Entry {
        Id id;
        Function f;
    };
    const Function* Find(Id id) const
    {
        for (auto& e : entries_)
            if (e.id == id)
                return &e.f;
        return nullptr;
    }

    std::vector<Entry> entries_;
    Id nextId_ { 1 };
};

}
