#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/network/IUDPHandler.h"
#include "app/network/Server.h"
#include "app/network/StationDiscovery.h"
#include "base/Wire.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Label;
class SceneObject;
}
class Udp;

// The send screen's station list: a StationDiscovery finds the stations,
// and each frame the new ones are mirrored into one toggle item per
// distinct name. A search starts from an empty list, so only stations that
// answer it are shown; when exactly one answers, it is chosen.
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
    // Whether a station that answered gets a row (all unless set).
    std::function<bool(const Server&)> showStation;
    // Called for each new row with its station, to show what it is.
    std::function<void(engine::SceneObject& row, const Server&)> onRow;

    static constexpr std::size_t MAX_ANSWER = StationDiscovery::MAX_ANSWER;
    static constexpr std::size_t MAX_STATIONS = StationDiscovery::MAX_STATIONS;
    // Characters of a station's name shown in its row before the ellipsis.
    static constexpr std::size_t NAME_SHOWN = 30;

    void InitServer();
    void StartSearchServer();
    void ClearListServer();
    std::optional<Server> GetServerActive() const;
    // An answer, handed to the discovery.
    void ReceiveData(std::vector<std::uint8_t> data, std::string remoteAddress) override;

    // A copy of the stations found, in order of arrival.
    std::vector<Server> ListServer() const { return discovery_.Stations(); }
    Udp* GetUdp() const { return discovery_.GetUdp(); }
    bool IsSearching() const { return discovery_.IsSearching(); }
    StationDiscovery& Discovery() { return discovery_; }

    // A name as its row shows it: control, bidirectional and zero-width
    // characters as visible marks, an empty name as one mark, a long one
    // cut with an ellipsis.
    static std::string DisplayName(std::string_view name);

    static std::size_t Get0Index(std::span<const std::uint8_t> tab) { return StationDiscovery::Get0Index(tab); }
    static std::string DecodeText(std::span<const std::uint8_t> data) { return StationDiscovery::DecodeText(data); }
    static std::optional<std::string> ReadAnswer(std::string_view text, std::string_view dataBegin)
    {
        return StationDiscovery::ReadAnswer(text, dataBegin);
    }

protected:
    void OnUpdate() override;
    void OnQuit() override;
    void OnDestroy() override;

private:
    void CreateListServer();
    void InstantiateItemServer(const std::string& name);
    void InstantiateItemServer(const std::string& rowId, const Server& server);
    void EndSearch();
    // The scene values, handed to the discovery.
    void Configure();
    double Now() const;

    StationDiscovery discovery_;
    bool chooseSingle_ { false };
    std::string chosenBefore_; // the name chosen when the search began
    std::set<std::string> shownNames_; // row ids
    // Each row's station: the first under a name has the name as its id,
    // another key under the same name its own row.
    std::map<std::string, Server> rows_;
};
