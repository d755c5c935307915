#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "lib/model/events/EventGroup.h"
#include "lib/model/events/EventType.h"

namespace Vardel::Lib::Model::EventManager {

// The key a handler is registered under. Only the low 12 bits of the group
// take part in the hash, and keys with equal hashes are equal, so groups
// that differ by a multiple of 4096 address the same handlers.
class EventKey {
public:
    EventKey(EventType type, std::int32_t group)
        : type(type)
        , group(group)
    {
    }
    EventKey(EventType type, EventGroup group)
        : EventKey(type, static_cast<std::int32_t>(group))
    {
    }

    EventType Type() const { return type; }
    std::int32_t Group() const { return group; }

    std::int32_t Hash() const;
    bool operator==(const EventKey& other) const { return Hash() == other.Hash(); }

private:
    EventType type;
    std::int32_t group;
};

}

template<>
struct std::hash<Vardel::Lib::Model::EventManager::EventKey> {
    std::size_t operator()(const Vardel::Lib::Model::EventManager::EventKey& key) const noexcept
    {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(key.Hash()));
    }
};
