/*
 * Registers handlers by type and group and calls those that match an event. While a dispatch runs,
 * additions and removals go to two queues, so the table being walked does not change. LaterAction
 * applies the queues and has to be called after the dispatch, since Dispatch does not do it.
 */
#include "lib/model/events/EventManager.h"

#include "engine/core/Log.h"

namespace Vardel::Lib::Model::EventManager {

void EventManager::AddEventListener(EventType type, const EventHandler& handler, std::int32_t group)
{
    EventKey key(type, group);
    // The count includes nested dispatches, so changes apply directly only when none is running.
    if (isDispatching < 1)
        AddEventListener(key, handler);
    else
        AddEventListenerLater(key, handler);
}

void EventManager::AddEventListener(EventType type, const EventHandler& handler, EventGroup group)
{
    AddEventListener(type, handler, static_cast<std::int32_t>(group));
}

void EventManager::AddEventListener(EventType type, const EventHandler& handler)
{
    AddEventListener(type, handler, EventGroup::ALL);
}

void EventManager::AddEventListenerLater(const EventKey& key, const EventHandler& handler)
{
    std::lock_guard lock(handlersToAddLock);
    engine::Log::Info("[EventManager] AddEventListenerLater : Try to add event listener inside an handler", this);
    // A second request under the same key joins the queued one.
    handlersToAdd.GetOrAdd(key) += handler;
}

void EventManager::RemoveEventListener(EventType type, const EventHandler& handler, std::int32_t group)
{
    EventKey key(type, group);
    if (isDispatching < 1)
        RemoveEventListener(key, handler);
    else
        RemoveEventListenerLater(key, handler);
}

void EventManager::RemoveEventListener(EventType type, const EventHandler& handler, EventGroup group)
{
    RemoveEventListener(type, handler, static_cast<std::int32_t>(group));
}

void EventManager::RemoveEventListener(EventType type, const EventHandler& handler)
{
    RemoveEventListener(type, handler, EventGroup::ALL);
}

void EventManager::RemoveEventListenerLater(const EventKey& key, const EventHandler& handler)
{
    std::lock_guard lock(handlersToRemoveLock);
    engine::Log::Info("[EventManager] RemoveEventListenerLater : Try to remove event listener inside an handler", this);
    // Requests add up: a handler queued twice here loses two occurrences when the queue is
    // applied.
    handlersToRemove.GetOrAdd(key) += handler;
}

void EventManager::AddEventListener(const EventKey& key, const EventHandler& handler)
{
    std::lock_guard lock(handlersLock);
    // Nothing filters duplicates, so a handler added twice is called twice.
    handlers.GetOrAdd(key) += handler;
}

void EventManager::RemoveEventListener(const EventKey& key, const EventHandler& handler)
{
    std::lock_guard lock(handlersLock);
    // An unknown key is ignored without creating an entry. A handler left empty keeps its entry,
    // and so its place in the dispatch order.
    if (auto* current = handlers.Find(key))
        *current -= handler;
}

void EventManager::Dispatch(const Event& ev)
{
    // The count comes down again however the dispatch ends: a failing handler
    // must not leave every later change queued for good.
    struct Depth {
        std::int32_t& count;
        explicit Depth(std::int32_t& c)
            : count(c)
        {
            ++count;
        }
        ~Depth() { --count; }
    } depth(isDispatching);

    // Group 0 or below means all groups, so the table is walked in the order its keys were first
    // added. A positive group needs one lookup: an event of group 5 finds just the handler under
    // its type and 5.
    if (ev.Group() <= 0) {
        for (std::size_t i = 0; i < handlers.Count(); ++i) {
            const auto& [key, handler] = handlers.At(i);
            if (!handler.IsNone() && key.Type() == ev.Type())
                Invoke(EventHandler(handler), ev);
        }
    } else if (auto* handler = handlers.Find(ev); handler && !handler->IsNone()) {
        Invoke(EventHandler(*handler), ev);
    }
}

// The callbacks' result is dropped, so no return value can stop the handlers that follow.
void EventManager::Invoke(const EventHandler& handler, const Event& ev)
{
    if (!handler.IsNone())
        handler(ev);
}

void EventManager::LaterAction()
{
    // A call from inside a handler does nothing and leaves the queues for a later call.
    if (isDispatching > 0)
        return;
    {
        // Removals go before additions, so a handler both added and removed during one dispatch
        // ends up registered, whichever was asked first. The queue's lock is held while
        // handlersLock is taken; code needing both must keep that order to avoid a deadlock.
        std::lock_guard lock(handlersToRemoveLock);
        if (!handlersToRemove.Empty()) {
            engine::Log::Info("[EventManager] Execute remove later", this);
            for (std::size_t i = 0; i < handlersToRemove.Count(); ++i)
                RemoveEventListener(handlersToRemove.At(i).first, handlersToRemove.At(i).second);
            handlersToRemove.Clear();
        }
    }
    {
        std::lock_guard lock(handlersToAddLock);
        if (!handlersToAdd.Empty()) {
            engine::Log::Info("[EventManager] Execute add later", this);
            for (std::size_t i = 0; i < handlersToAdd.Count(); ++i)
                AddEventListener(handlersToAdd.At(i).first, handlersToAdd.At(i).second);
            handlersToAdd.Clear();
        }
    }
}

}
