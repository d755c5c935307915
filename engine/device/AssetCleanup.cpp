#include "engine/device/AssetCleanup.h"

#include <algorithm>

#include "engine/core/Guard.h"
#include "engine/gfx/PixelPool.h"

namespace engine {

AssetCleanup::~AssetCleanup() = default;

void AssetCleanup::Request(Pools pools)
{
    ++requests_;
    // Handlers may add or remove handlers; one removed by an earlier handler
    // does not run (its owner may be gone), one added waits for the next request.
    std::vector<int> ids;
    ids.reserve(handlers_.size());
    for (auto& entry : handlers_)
        ids.push_back(entry.first);
    for (int id : ids) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(), [id](auto& p) { return p.first == id; });
        if (it == handlers_.end() || !it->second)
            continue;
        Handler call = it->second; // it may remove itself
        RunGuarded(nullptr, call);
    }
    // The handlers have dropped what they no longer use: give the buffers
    // kept for reuse back too (after an edit, several photo-sized ones).
    if (pools == Pools::Trim)
        PixelPool::Trim();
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
