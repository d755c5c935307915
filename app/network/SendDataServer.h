#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/network/HandlerGate.h"
#include "app/network/ITCPHandler.h"
#include "app/network/Tcp.h"
#include "base/PhotoKinds.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/gfx/Texture.h"

namespace engine {
class Button;
class SceneObject;
class TextField;
}
class SearchServer;

// The send screen's transfer: collects the filled photo slots, connects to
// the chosen station, writes the message once the connection is open and
// shows the finished pop-up (never before the uploading one has been up for
// its shortest time), or the error pop-up when the send has not finished
// within sendTimeout seconds.
class SendDataServer : public engine::Component, public ITCPHandler {
public:
    static constexpr const char* TAG = "QuorvantelisSendData";
    // The photo kinds in the order they are sent; also the slots' tags.
    static constexpr auto KINDS = [] {
        std::array<const char*, base::PHOTO_KINDS.size()> kinds {};
        for (std::size_t i = 0; i < kinds.size(); ++i)
            kinds[i] = base::PHOTO_KINDS[i].data();
        return kinds;
    }();

    // One photo of the current send.
    struct Photo {
        std::string kind;
        std::shared_ptr<const std::vector<std::uint8_t>> dataImage;
        engine::TexturePtr texture; // the texture the bytes encode
    };

    SendDataServer();
    ~SendDataServer() override;

    // Scene values.
    engine::Ref<engine::TextField> inputName;
    engine::Ref<engine::Button> buttonSend;
    engine::Ref<engine::SceneObject> popUpFinish;
    engine::Ref<engine::SceneObject> popUpUploading;
    engine::Ref<engine::SceneObject> popUpError;
    engine::Ref<SearchServer> searchServer;
    engine::Ref<engine::SceneObject> canvasHome;
    std::int32_t sendTimeout { 3 };
    std::string transferPort { "7778" };

    void SendImg();
    void InitServer();
    void ConnectCallback(std::shared_ptr<TcpContext> tcpContext) override;
    void FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent) override;

    const std::vector<Photo>& ListView() const { return listView; }
    const std::string& DefaultTextName() const { return defaultTextName; }
    bool OpenPopUpFinish() const { return openPopUpFinish; }
    bool SendDataFinished() const { return sendDataFinished; }
    bool WaitSecondForPopupFinished() const { return waitSecondForPopupFinished; }

    // The message: header, then each photo's bytes; each photo copied once.
    static std::vector<std::uint8_t> BuildMessage(std::string_view name, std::span<const Photo> photos);
    static std::string Header(std::string_view name, std::span<const Photo> photos);
    // The header as it goes to the log: the name replaced by its length.
    static std::string MaskedHeader(std::string_view name, std::span<const Photo> photos);
    static std::vector<std::uint8_t> Combine(std::span<const std::vector<std::uint8_t>> listBytes);
    static std::vector<std::uint8_t> Combine(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

protected:
    // Before the first frame, once the scene has set the name field.
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    void SendImages(const std::shared_ptr<TcpContext>& tcpContext);
    std::vector<std::uint8_t> PrepareData();
    void ResearchImages();
    void CheckActivateSend();
    engine::Routine WaitFOrPopUp();
    engine::Routine TimeoutRoutine();
    std::string NameCopy() const;
    // The photos of the send under way (none before the first), for the
    // network thread.
    std::shared_ptr<const std::vector<Photo>> SendingPhotos();
    std::shared_ptr<Tcp> CurrentTcp();

    const std::int32_t minDelayPopUpUploading { 1 };
    std::shared_ptr<Tcp> tcp;
    std::vector<Photo> listView;
    std::string defaultTextName;
    std::atomic<bool> openPopUpFinish { false };
    std::atomic<bool> sendDataFinished { false };
    std::atomic<bool> waitSecondForPopupFinished { false };

    // The name as the frame loop last saw it; the message is built from it
    // on a network thread, never from the live field.
    mutable std::mutex nameMutex_;
    std::string nameCopy_;
    // Guards tcp and sending_, the photo list the network thread reads,
    // handed over whole per send.
    std::mutex photosMutex_;
    std::shared_ptr<const std::vector<Photo>> sending_;
    // Per kind, the last texture encoded and its bytes: a texture never
    // changes once shown, so the same texture means the same bytes.
    std::array<Photo, 4> encoded_ {};
    std::shared_ptr<Tcp::Gate> gate_;
};
