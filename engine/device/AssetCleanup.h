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

    virtual ~AssetCleanup();

    // Runs every handler at once, in the order they were added.
    virtual void Request();
    std::size_t RequestCount() const { return requests_; }

    int AddHandler(Handler handler);
    void RemoveHandler(int id);

private:
    std::vector<std::pair<int, Handler>> handlers_;
    std::size_t requests_ { 0 };
    int nextId_ { 1 };
};

}
