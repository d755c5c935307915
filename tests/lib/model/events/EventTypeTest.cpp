/*
 * Checks that event types print as their enumerator names, and that a value without a name, here
 * 33, prints as its digits.
 */
#include <gtest/gtest.h>

#include "lib/model/events/EventType.h"

using namespace Vardel::Lib::Model::EventManager;

namespace {

TEST(EventType, NamesRunFromFirstToLastValue)
{
    EXPECT_EQ(ToString(EventType::CLICKED), "CLICKED");
    EXPECT_EQ(ToString(EventType::LANG_CHANGE), "LANG_CHANGE");
    EXPECT_EQ(ToString(EventType::GYROSCOPE_MOVE), "GYROSCOPE_MOVE");
    EXPECT_EQ(ToString(static_cast<EventType>(33)), "33");
}

}
