#include "engine/core/Object.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::uint64_t> nextId { 1 };
}

Object::Object()
    : life_(std::make_shared<char>(0))
    , id_(nextId++)
{
}

// A copy is a new object: it gets its own token and id.
Object::Object(const Object&)
    : Object()
{
}

Object::~Object() = default;

}
