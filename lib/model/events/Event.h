/*
 * Carries one occurrence through a dispatch: the key that selects the handlers, plus a source and
 * a payload of any type. The constructors all end in the one taking an integer group.
 */
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <utility>

#include "lib/model/events/EventKey.h"

namespace Vardel::Lib::Model::EventManager {

class IEventDispatcher;

// An event is its own key: it is dispatched to the handlers of its type and group.
class Event : public EventKey {
public:
    // With no group given the event goes to ALL, so Dispatch calls the handlers of its type in
    // every group.
    Event(IEventDispatcher* source, EventType type, std::any data)
        : Event(source, type, std::move(data), EventGroup::ALL)
    {
    }
    Event(IEventDispatcher* source, EventType type, std::any data, std::int32_t group)
        : EventKey(type, group)
        , source(source)
        , data(std::move(data))
    {
    }
    Event(IEventDispatcher* source, EventType type, std::any data, EventGroup group)
        : Event(source, type, std::move(data), static_cast<std::int32_t>(group))
    {
    }

    IEventDispatcher* Source() const { return source; }
    void SetSource(IEventDispatcher* value) { source = value; }
    const std::any& Data() const { return data; }
    void SetData(std::any value) { data = std::move(value); }

    // "Event[LANG_CHANGE,0]"
    std::string ToString() const;

private:
    // Not owned: the event neither deletes it nor notices its destruction.
    IEventDispatcher* source;
    std::any data;
};

}
