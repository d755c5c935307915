#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// Base of everything the scene owns. Each object carries a life token that
// refs observe weakly, so a ref reads none once its target is gone.
class Object {
public:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    std::uint64_t InstanceId() const { return id_; }
    std::weak_ptr<void> LifeToken() const { return life_; }

    // "name (Kind)", the text form used in log messages.
    virtual std::string ToString() const = 0;

protected:
    // Refs read none from here on, even while the memory is still kept.
    void EndLife() { life_.reset(); }

private:
    std::shared_ptr<char> life_;
    std::uint64_t id_;
};

}
