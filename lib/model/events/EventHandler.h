#pragma once

#include <cstddef>
#include <vector>

#include "lib/model/events/EventCallback.h"

namespace Vardel::Lib::Model::EventManager {

class Event;

// An ordered list of callbacks; the empty list is "none". Calling it calls
// every callback in order with the same event and gives the last result.
class EventHandler {
public:
    EventHandler() = default;
    EventHandler(EventCallback callback) { callbacks.push_back(std::move(callback)); }
    template<class T>
    EventHandler(T* target, bool (T::*method)(const Event&))
        : EventHandler(EventCallback(target, method))
    {
    }

    bool IsNone() const { return callbacks.empty(); }
    explicit operator bool() const { return !IsNone(); }
    std::size_t Count() const { return callbacks.size(); }

    // Appends the other handler's callbacks at the end.
    EventHandler& operator+=(const EventHandler& other);
    // Takes out the last occurrence of each of the other handler's callbacks;
    // callbacks that are not in the list change nothing.
    EventHandler& operator-=(const EventHandler& other);
    friend EventHandler operator+(EventHandler a, const EventHandler& b) { return a += b; }
    friend EventHandler operator-(EventHandler a, const EventHandler& b) { return a -= b; }

    // Callbacks whose target is gone are skipped; none called gives false.
    bool operator()(const Event& ev) const;

private:
    std::vector<EventCallback> callbacks;
};

}
