/*
 * Opens camera streams and steps them once per frame, holding them only weakly, so a stream ends
 * when its last outside holder lets go. Open lists the devices afresh, picks one and remembers the
 * stream; BeginFrame updates the ones still alive. Both sweep out expired entries, and the two
 * counts skip them.
 */
#include "engine/device/Cameras.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Guard.h"

namespace engine {

Cameras::~Cameras() = default;

std::shared_ptr<CameraStream> Cameras::Open(int width, int height, int frameRate, const std::string& deviceName)
{
    auto devices = Devices();
    auto it = deviceName.empty()
        ? devices.begin()
        : std::find_if(devices.begin(), devices.end(), [&](auto& d) { return d.name == deviceName; });
    if (it == devices.end())
        throw std::runtime_error(deviceName.empty() ? "There is no camera device" : "No camera device named '" + deviceName + "'");
    auto stream = Create(*it, width, height, frameRate);
    std::erase_if(streams_, [](auto& w) { return w.expired(); });
    streams_.push_back(stream);
    return stream;
}

void Cameras::BeginFrame(std::uint64_t frame)
{
    std::erase_if(streams_, [](auto& w) { return w.expired(); });
    // A copy, since an Update that opened another stream would change streams_ under the loop.
    auto streams = streams_;
    for (auto& w : streams)
        if (auto s = w.lock())
            RunGuarded(nullptr, [&] { s->Update(frame); });
}

std::size_t Cameras::OpenStreamCount() const
{
    return std::count_if(streams_.begin(), streams_.end(), [](auto& w) { return !w.expired(); });
}

std::size_t Cameras::PlayingStreamCount() const
{
    std::size_t n = 0;
    for (auto& w : streams_)
        if (auto s = w.lock(); s && s->IsPlaying())
            ++n;
    return n;
}

}
