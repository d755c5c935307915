#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/network/HandlerGate.h"
#include "app/network/IUDPHandler.h"
#include "app/network/Server.h"
#include "app/network/Udp.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Label;
class SceneObject;
}

// Finds the stations on the network and lets the user choose one: a search
// broadcasts the request, takes answers for 2 seconds, and each frame the
// stations found are mirrored into one toggle item per distinct name.
class SearchServer : public engine::Component, public IUDPHandler {
public:
    SearchServer();
    ~SearchServer() override;

    // Scene values.
    engine::Ref<engine::Label> noResult;
    std::string dataBegin { "QuorvantelisStation" };
    std::string dataSend { "QuorvantelisSearch" };
    engine::Ref<engine::SceneObject> objectList;
    engine::Ref<engine::SceneObject> itemServerTemplate;
    engine::Ref<engine::SceneObject> buttonActualize;
    std::string discoveryAddress { Udp::DEFAULT_ADDRESS };
    std::uint16_t discoveryPort { Udp::DEFAULT_PORT };
    float searchSeconds { 2.0f };

    void InitServer();
    void StartSearchServer();
    void ClearListServer();
    std::optional<Server> GetServerActive() const;
    void ReceiveData(std::vector<std::uint8_t> data, std::string remoteAddress) override;

    // A copy of the stations found, in order of arrival.
    std::vector<Server> ListServer() const;
    Udp* GetUdp() const { return udp.get(); }

    // The index of the first zero byte, or the length when there is none.
    static std::size_t Get0Index(std::span<const std::uint8_t> tab);
    // The text of a datagram: UTF-8 up to its first zero byte, each
    // ill-formed sequence read as U+FFFD.
    static std::string DecodeText(std::span<const std::uint8_t> data);
    // The station name an answer carries, or none when it is not one.
    static std::optional<std::string> ReadAnswer(std::string_view text, std::string_view dataBegin);

protected:
    void OnUpdate() override;
    void OnQuit() override;
    void OnDestroy() override;

private:
    engine::Routine Wait(float second);
    void CreateListServer();
    void InstantiateItemServer(const std::string& name);

    mutable std::mutex listMutex_;
    std::vector<Server> listServer;
    std::unique_ptr<Udp> udp;
    std::shared_ptr<Udp::Gate> gate_;
    engine::RoutineHandle waiting_;
};
