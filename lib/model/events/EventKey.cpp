/*
 * Packs an event type and the low 12 bits of a group into the number that decides key equality.
 */
#include "lib/model/events/EventKey.h"

namespace Vardel::Lib::Model::EventManager {

std::int32_t EventKey::Hash() const
{
    auto t = static_cast<std::uint32_t>(type);
    auto g = static_cast<std::uint32_t>(group);
    // Type 3 with group 5 gives 3 * 4096 + 5 = 12293; group -1 counts as 4095.
    return static_cast<std::int32_t>((t << 12) | (g & 0xFFFu));
}

}
