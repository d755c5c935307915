#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/model/events/EventHandler.h"
#include "lib/model/events/EventKey.h"

namespace Vardel::Lib::Model::EventManager {

// A hash map EventKey -> EventHandler that walks its entries in the order in
// which their keys were first added.
class EventHandlerTable {
public:
    using Entry = std::pair<EventKey, EventHandler>;

    EventHandler* Find(const EventKey& key);
    // The entry of the key, added with a none handler when absent.
    EventHandler& GetOrAdd(const EventKey& key);

    std::size_t Count() const { return entries.size(); }
    bool Empty() const { return entries.empty(); }
    const Entry& At(std::size_t i) const { return entries[i]; }
    void Clear();

private:
    std::vector<Entry> entries;
    std::unordered_map<EventKey, std::size_t> index;
};

}
