#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <functional>
#include <set>
#include <utility>

#include "app/network/HandlerGate.h"
#include "app/network/IUDPHandler.h"
#include "app/network/Server.h"
#include "base/Wire.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Label;
class SceneObject;
}
class Udp;

// Finds the stations on the network and lets the user choose one: a search
// broadcasts the request every 250 ms for 2 seconds (on the monotonic
// clock) and keeps each station (name and address) once, 64 at most; each
// frame the new ones are mirrored into one toggle item per distinct name.
// A search starts from an empty list, so only stations that answer it are
// shown; when exactly one answers, it is chosen.
class SearchServer : public engine::Component, public IUDPHandler {
public:
    SearchServer();
    ~SearchServer() override;

    // Scene values.
    engine::Ref<engine::Label> noResult;
    engine::Ref<engine::Label> searching; // shown while a search runs and nothing answered yet
    std::string dataBegin { base::Wire::DEFAULT_DISCOVERY_ANSWER_PREFIX };
    std::string dataSend { base::Wire::DEFAULT_DISCOVERY_REQUEST };
    engine::Ref<engine::SceneObject> objectList;
    engine::Ref<engine::SceneObject> itemServerTemplate;
    engine::Ref<engine::SceneObject> buttonActualize;
    std::string discoveryAddress { "255.255.255.255" };
    std::uint16_t discoveryPort { base::Wire::DEFAULT_DISCOVERY_PORT };
    float searchSeconds { 2.0f };
    double repeatSeconds { 0.25 };
    // Seconds on a clock that never jumps; steady_clock unless a test sets it.
    std::function<double()> monotonic;

    static constexpr std::size_t MAX_ANSWER = 1024;
    static constexpr std::size_t MAX_STATIONS = 64;
    // Characters of a station's name shown in its row before the ellipsis.
    static constexpr std::size_t NAME_SHOWN = 30;

    void InitServer();
    void StartSearchServer();
    void ClearListServer();
    std::optional<Server> GetServerActive() const;
    void ReceiveData(std::vector<std::uint8_t> data, std::string remoteAddress) override;

    // A copy of the stations found, in order of arrival.
    std::vector<Server> ListServer() const;
    Udp* GetUdp() const { return udp.get(); }
    bool IsSearching() const { return searchRunning_; }

    // A name as its row shows it: control, bidirectional and zero-width
    // characters as visible marks, an empty name as one mark, a long one
    // cut with an ellipsis.
    static std::string DisplayName(std::string_view name);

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
    void CreateListServer();
    void InstantiateItemServer(const std::string& name);
    void EndSearch();
    double Now() const;

    mutable std::mutex listMutex_;
    std::vector<Server> listServer;
    std::unique_ptr<Udp> udp;
    std::shared_ptr<HandlerGate<IUDPHandler>> gate_;
    bool searchRunning_ { false };
    double searchStartedAt_ { 0 };
    double lastRequestAt_ { 0 };
    bool chooseSingle_ { false };
    std::string chosenBefore_; // the name chosen when the search began
    // The mirror: how many of listServer have been looked at, and the names shown.
    std::size_t mirrored_ { 0 };
    std::set<std::string> shownNames_;
};
