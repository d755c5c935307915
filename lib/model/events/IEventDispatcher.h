#pragma once

namespace Vardel::Lib::Model::EventManager {

// The declared type of an event's source.
class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
};

}
