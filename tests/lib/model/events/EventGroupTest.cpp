/*
 * Checks that ToString turns EventGroup values into the names of their numbered ranges, and values
 * without a name, such as 111 or -1, into their decimal digits.
 */
#include <gtest/gtest.h>

#include "lib/model/events/EventGroup.h"

using namespace Vardel::Lib::Model::EventManager;

namespace {

TEST(EventGroup, NamesFollowTheirNumberedRanges)
{
    struct Case {
        std::int32_t value;
        const char* name;
    };
    const Case cases[] {
        { 0, "ALL" },
        { 1, "USER_1" },
        { 99, "USER_99" },
        { 100, "DIALOG_1" },
        { 108, "LANG" },
        { 110, "SHAKE" },
        { 111, "111" },
        { 112, "DIALOG_2" },
        { 119, "DIALOG_9" },
        { 120, "TRANSITION_AND_SOUND" },
        { 121, "121" },
        { -1, "-1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToString(static_cast<EventGroup>(c.value)), c.name) << c.value;
    EXPECT_EQ(static_cast<std::int32_t>(EventGroup::USER_42), 42);
    // DIALOG_1 stands apart at 100; DIALOG_2 is 112, so DIALOG_5 is 112 + 3 = 115.
    EXPECT_EQ(static_cast<std::int32_t>(EventGroup::DIALOG_5), 115);
}

}
