/*
 * Joins, subtracts and calls ordered callback lists, in which the same callback may occur more
 * than once.
 */
#include "lib/model/events/EventHandler.h"

#include <algorithm>

namespace Vardel::Lib::Model::EventManager {

EventHandler& EventHandler::operator+=(const EventHandler& other)
{
    // A copy first: other may be this handler.
    auto added = other.callbacks;
    callbacks.insert(callbacks.end(), added.begin(), added.end());
    return *this;
}

EventHandler& EventHandler::operator-=(const EventHandler& other)
{
    // Copied so that subtracting a handler from itself does not change the list being walked.
    auto removed = other.callbacks;
    for (auto& cb : removed) {
        // Searching from the back, taking one X from X, Y, X leaves X, Y.
        auto last = std::find(callbacks.rbegin(), callbacks.rend(), cb);
        if (last != callbacks.rend())
            callbacks.erase(std::next(last).base());
    }
    return *this;
}

bool EventHandler::operator()(const Event& ev) const
{
    bool result = false;
    // Each target is checked just before its call, so one destroyed by an earlier callback is
    // skipped.
    for (auto& cb : callbacks)
        if (cb.TargetAlive())
            result = cb(ev);
    return result;
}

}
