/*
 * Checks how EventKey folds an event type and a group into one hash that is equal exactly when the
 * keys are. A table compares pairs of keys both ways and through an unordered_map; further tests
 * pin exact hash values and show that an Event compares equal to the key it is dispatched under.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <unordered_map>

#include "lib/model/events/Event.h"
#include "lib/model/events/EventKey.h"

using namespace Vardel::Lib::Model::EventManager;

namespace {

struct KeyPair {
    const char* name;
    EventType typeA;
    std::int32_t groupA;
    EventType typeB;
    std::int32_t groupB;
    bool equal;
};

void PrintTo(const KeyPair& c, std::ostream* os) { *os << c.name; }

class EventKeyEquality : public testing::TestWithParam<KeyPair> { };

TEST_P(EventKeyEquality, KeysAreEqualExactlyWhenTypeAndLow12GroupBitsMatch)
{
    const auto& c = GetParam();
    EventKey a(c.typeA, c.groupA);
    EventKey b(c.typeB, c.groupB);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(b == a, c.equal);
    // Unequal keys must also differ in hash, which is more than unordered_map asks for; type and
    // masked group share no bits.
    EXPECT_EQ(a.Hash() == b.Hash(), c.equal);
    std::unordered_map<EventKey, int> map { { a, 1 } };
    EXPECT_EQ(map.count(b), c.equal ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventKeyEquality,
    testing::Values(
        KeyPair { "SameTypeSameGroup", EventType::CLICKED, 3, EventType::CLICKED, 3, true },
        KeyPair { "NeighbourGroups", EventType::CLICKED, 3, EventType::CLICKED, 4, false },
        KeyPair { "GroupsDifferingBy4096", EventType::LANG_CHANGE, 5, EventType::LANG_CHANGE, 4101, true },
        KeyPair { "GroupsDifferingBy8192", EventType::LANG_CHANGE, 0, EventType::LANG_CHANGE, 8192, true },
        KeyPair { "MinusOneIsLow12Bits4095", EventType::SHAKE, -1, EventType::SHAKE, 4095, true },
        KeyPair { "OtherTypeSameGroup", EventType::START, 7, EventType::STOP, 7, false },
        KeyPair { "OtherTypeGroupAll", EventType::CLICKED, 0, EventType::FADE_ENDED, 0, false }),
    [](const auto& info) { return info.param.name; });

TEST(EventKey, HashPutsTheTypeAboveTheLow12GroupBits)
{
    // Type 20 moves up 12 bits: 20 * 4096 + 0 = 81920.
    EXPECT_EQ(EventKey(EventType::LANG_CHANGE, EventGroup::ALL).Hash(), 20 << 12);
    EXPECT_EQ(EventKey(EventType::GYROSCOPE_MOVE, EventGroup::TRANSITION_AND_SOUND).Hash(), (32 << 12) | 120);
    // 4113 & 0xFFF is 17 and CLICKED adds nothing, so its value is 0; -1 has its low 12 bits set,
    // giving 4095.
    EXPECT_EQ(EventKey(EventType::CLICKED, 4096 + 17).Hash(), 17);
    EXPECT_EQ(EventKey(EventType::CLICKED, -1).Hash(), 0xFFF);
}

TEST(EventKey, AnEventIsTheKeyItIsDispatchedUnder)
{
    Event ev(nullptr, EventType::VALUE_CHANGE, {}, EventGroup::FORM);
    EXPECT_EQ(ev, EventKey(EventType::VALUE_CHANGE, 101));
    // 101 + 4096 = 4197 keeps 101 in its low 12 bits, the same as FORM; ALL is 0 and so is another
    // key.
    EXPECT_EQ(EventKey(EventType::VALUE_CHANGE, 101 + 4096), ev);
    EXPECT_FALSE(ev == EventKey(EventType::VALUE_CHANGE, EventGroup::ALL));
}

}
