// The top of the engine: the one place that puts the core together with
// the UI, the device services and the network threads.
#include "engine/core/EngineParts.h"

#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "engine/net/NetworkThreads.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

class RealParts final : public EngineParts {
public:
    explicit RealParts(Engine& engine)
        : ui_(std::make_unique<UiSystem>(engine))
        , network_(std::make_unique<NetworkThreads>())
        , device_(MakeDefaultDeviceServices(engine))
    {
        // Started in the body, once all three members exist: if building one of them throws, no
        // network thread has been started here.
        network_->Start();
    }
    ~RealParts() override
    {
        // Device services go first, then the UI, and the network threads last, through their
        // member's destructor. Left to the default reverse order of declaration, the network
        // threads would go before the UI.
        device_.reset();
        ui_.reset();
    }

    UiSystem& Ui() override { return *ui_; }
    DeviceServices& Device() override { return *device_; }
    NetworkThreads& Network() override { return *network_; }
    void BeginFrame(std::uint64_t frame) override { device_->BeginFrame(frame); }
    void Deliver(std::vector<InputEvent>& events) override { ui_->Deliver(events); }
    void SaveSettings() override
    {
        // The settings pointer may be null, and settings without unsaved changes are not written
        // again.
        if (auto& settings = device_->settings; settings && settings->HasUnsavedChanges())
            settings->Save();
    }
    void StopNetwork() override { network_->Stop(); }

private:
    std::unique_ptr<UiSystem> ui_;
    std::unique_ptr<NetworkThreads> network_;
    std::unique_ptr<DeviceServices> device_;
};

}

std::unique_ptr<EngineParts> MakeEngineParts(Engine& engine) { return std::make_unique<RealParts>(engine); }

}
