#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// Requests to release assets nothing refers to any more. Textures are shared
// pointers and go by themselves; the request lets caches (pixel pools and the
// like) drop what they hold, and counts so tests can see the requests.
class AssetCleanup {
public:
    using Handler = std::function<void()>;
    // Keep: the pixel buffers kept for reuse stay, for a clean-up between
    // two slider steps, the next of which needs a buffer of the same size at
    // once (a fresh one costs its pages zeroed). Trim: they go back too.
    enum class Pools { Trim, Keep };
    static constexpr const char* PoolsName(Pools p) { return p == Pools::Trim ? "Trim" : "Keep"; }

    virtual ~AssetCleanup();

    // Runs every handler at once, in the order they were added.
    virtual void Request(Pools pools = Pools::Trim);
    std::size_t RequestCount() const { return requests_; }

    int AddHandler(Handler handler);
    void RemoveHandler(int id);

private:
    std::vector<std::pair<int, Handler>> handlers_;
    std::size_t requests_ { 0 };
    int nextId_ { 1 };
};

}
