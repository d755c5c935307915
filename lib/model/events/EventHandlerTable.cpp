/*
 * Keeps handlers in a vector in order of arrival, with a hash index from key to position.
 */
#include "lib/model/events/EventHandlerTable.h"

namespace Vardel::Lib::Model::EventManager {

EventHandler* EventHandlerTable::Find(const EventKey& key)
{
    auto it = index.find(key);
    return it == index.end() ? nullptr : &entries[it->second].second;
}

// The reference, like the pointer from Find, may dangle once another key is added, because the
// vector can move its entries.
EventHandler& EventHandlerTable::GetOrAdd(const EventKey& key)
{
    auto [it, added] = index.try_emplace(key, entries.size());
    if (added)
        entries.emplace_back(key, EventHandler {});
    return entries[it->second].second;
}

void EventHandlerTable::Clear()
{
    entries.clear();
    index.clear();
}

}
