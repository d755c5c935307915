#include "engine/device/AssetCleanup.h"

#include <algorithm>

#include "engine/core/Guard.h"

namespace engine {

AssetCleanup::~AssetCleanup() = default;

void AssetCleanup::Request()
{
    ++requests_;
    auto handlers = handlers_; // a handler may remove itself
    for (auto& [id, h] : handlers)
        RunGuarded(nullptr, h);
}

int AssetCleanup::AddHandler(Handler handler)
{
    int id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
}

void AssetCleanup::RemoveHandler(int id)
{
    std::erase_if(handlers_, [&](auto& p) { return p.first == id; });
}

}
