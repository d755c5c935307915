/*
 * Checks the bracketed text form of an event, its type name followed by its group number, and what
 * the constructor fills in when no group is given.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/model/events/Event.h"

using namespace Vardel::Lib::Model::EventManager;

namespace {

TEST(Event, TextFormNamesTheTypeAndGivesTheGroupAsANumber)
{
    struct Case {
        Event ev;
        const char* text;
    };
    // Without a group the number printed is 0. A group given as a plain number is printed as it
    // stands, even below zero, so -3 gives Event[PAUSE,-3].
    const Case cases[] {
        { Event(nullptr, EventType::LANG_CHANGE, std::string("French")), "Event[LANG_CHANGE,0]" },
        { Event(nullptr, EventType::CLICKED, {}, EventGroup::LANG), "Event[CLICKED,108]" },
        { Event(nullptr, EventType::GYROSCOPE_MOVE, {}, 4101), "Event[GYROSCOPE_MOVE,4101]" },
        { Event(nullptr, EventType::PAUSE, {}, -3), "Event[PAUSE,-3]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ev.ToString(), c.text);
}

TEST(Event, ConstructorWithoutGroupDispatchesUnderAll)
{
    Event ev(nullptr, EventType::LANG_CHANGE, std::string("German"));
    EXPECT_EQ(ev.Group(), 0);
    EXPECT_EQ(std::any_cast<std::string>(ev.Data()), "German");
    EXPECT_EQ(ev.Source(), nullptr);
}

}
