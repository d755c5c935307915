#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/device/CameraStream.h"

namespace engine {

// The camera devices and the streams opened on them. Streams are shared: the
// opener and a texture view may both hold one; the service advances every
// stream still alive once per frame.
class Cameras {
public:
    virtual ~Cameras();

    // Empty when the device has no camera.
    virtual std::vector<CameraDevice> Devices() = 0;

    // A stream on the named device, or on the first listed for an empty name.
    // Not playing yet. std::runtime_error when there is no such device.
    std::shared_ptr<CameraStream> Open(int requestedWidth, int requestedHeight, int requestedFrameRate,
        const std::string& deviceName = {});

    // Engine: start of each frame.
    void BeginFrame(std::uint64_t frame);
    std::size_t OpenStreamCount() const;
    // Streams alive and playing: frames to look for in every frame.
    std::size_t PlayingStreamCount() const;

protected:
    virtual std::shared_ptr<CameraStream> Create(const CameraDevice& device, int width, int height, int frameRate) = 0;

private:
    std::vector<std::weak_ptr<CameraStream>> streams_;
};

}
