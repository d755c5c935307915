#pragma once

#include <cstdint>
#include <mutex>

#include "lib/model/events/Event.h"
#include "lib/model/events/EventGroup.h"
#include "lib/model/events/EventHandler.h"
#include "lib/model/events/EventHandlerTable.h"
#include "lib/model/events/EventKey.h"
#include "lib/model/events/EventType.h"
#include "lib/utils/Singleton.h"

namespace Vardel::Lib::Model::EventManager {

// Synchronous publish-subscribe hub. Dispatch calls the matching handlers at
// once. Additions and removals asked for while a dispatch runs do not touch
// the live table, so the walk needs no copy: they are queued and applied in
// the late step of the frame, when no dispatch runs (removals first).
class EventManager : public Utils::Singleton<EventManager> {
public:
    EventManager() = default;

    void AddEventListener(EventType type, const EventHandler& handler, std::int32_t group);
    void AddEventListener(EventType type, const EventHandler& handler, EventGroup group);
    void AddEventListener(EventType type, const EventHandler& handler);
    void AddEventListenerLater(const EventKey& key, const EventHandler& handler);

    void RemoveEventListener(EventType type, const EventHandler& handler, std::int32_t group);
    void RemoveEventListener(EventType type, const EventHandler& handler, EventGroup group);
    void RemoveEventListener(EventType type, const EventHandler& handler);
    void RemoveEventListenerLater(const EventKey& key, const EventHandler& handler);

    // A group of 0 or less reaches every handler of the event's type, whatever
    // its group; a positive group reaches only the handlers of its own key.
    void Dispatch(const Event& ev);

    // Dispatches in progress; nested dispatches count up.
    std::int32_t DispatchDepth() const { return isDispatching; }

protected:
    void OnAfterUpdate() override { LaterAction(); }

private:
    void AddEventListener(const EventKey& key, const EventHandler& handler);
    void RemoveEventListener(const EventKey& key, const EventHandler& handler);
    void Invoke(const EventHandler& handler, const Event& ev);
    void LaterAction();

    // A key once in the table stays there; its handler may become none.
    EventHandlerTable handlers;
    EventHandlerTable handlersToRemove;
    EventHandlerTable handlersToAdd;
    std::int32_t isDispatching { 0 };

    std::recursive_mutex handlersLock;
    std::recursive_mutex handlersToRemoveLock;
    std::recursive_mutex handlersToAddLock;
};

}
