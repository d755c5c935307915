/*
 * Writes an event as text, with its group always as a number.
 */
#include "lib/model/events/Event.h"

namespace Vardel::Lib::Model::EventManager {

std::string Event::ToString() const
{
    // The qualified call is needed because the member ToString hides the namespace function.
    return "Event[" + ::Vardel::Lib::Model::EventManager::ToString(Type()) + "," + std::to_string(Group()) + "]";
}

}
