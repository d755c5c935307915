#pragma once

namespace Vardel::Lib::Model::EventManager {

// Objects that register handlers with the event manager.
class IEventListener {
public:
    virtual ~IEventListener() = default;
    virtual void RegisterListener() = 0;
    virtual void UnregisterListener() = 0;
};

}
