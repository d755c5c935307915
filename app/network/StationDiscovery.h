#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
#include "base/Wire.h"

namespace asio {
class io_context;
}
class Udp;

// Finding the stations, without anything of the screen: a search
// broadcasts the request every repeatSeconds for searchSeconds (on the
// monotonic clock) and keeps each station (name and address) that answers
// once, MAX_STATIONS at most, in order of arrival. Answers arrive on a
// network thread; everything else runs on the frame loop.
class StationDiscovery : public IUDPHandler {
public:
    static constexpr std::size_t MAX_ANSWER = 1024;
    static constexpr std::size_t MAX_STATIONS = 64;
    // One address answering under many names or keys fills no list.
    static constexpr std::size_t MAX_PER_ADDRESS = 4;

    // Seconds on a clock that never jumps; steady_clock when none is given.
    explicit StationDiscovery(std::function<double()> monotonic = {});
    ~StationDiscovery() override;
    StationDiscovery(const StationDiscovery&) = delete;
    StationDiscovery& operator=(const StationDiscovery&) = delete;

    std::string request { base::Wire::DEFAULT_DISCOVERY_REQUEST };
    std::string address { "255.255.255.255" };
    std::uint16_t port { base::Wire::DEFAULT_DISCOVERY_PORT };
    float searchSeconds { 2.0f };
    double repeatSeconds { 0.25 };

    // Answers are read on a network thread, so the prefix they must start
    // with changes under the list's lock.
    void SetAnswerPrefix(std::string prefix);
    std::string AnswerPrefix() const;

    // A fresh socket for the searches to come, on these network threads.
    void Open(asio::io_context& context);
    bool IsOpen() const { return udp_ != nullptr; }
    // Forgets the stations found and sends the request; std::logic_error
    // before Open, and the transport's failure when the request cannot be
    // sent (no search runs then, so none ends either).
    void Start();
    // Frame loop: repeats the request, and ends the search once its time is
    // up; true in the call that ended it.
    bool Poll();
    // Ends the search now: later answers are lost.
    void Stop();
    // The socket goes for good (the application quits).
    void Close();
    void Clear();
    bool IsSearching() const { return searching_; }

    // A copy of the stations found, in order of arrival.
    std::vector<Server> Stations() const;
    // The stations that arrived since the last call, in order.
    std::vector<Server> TakeNew();
    std::optional<Server> Find(const std::string& name) const;
    Udp* GetUdp() const { return udp_.get(); }

    // IUDPHandler, on a network thread.
    void ReceiveData(std::vector<std::uint8_t> data, std::string remoteAddress) override;

    // The index of the first zero byte, or the length when there is none.
    static std::size_t Get0Index(std::span<const std::uint8_t> tab);
    // The text of a datagram: UTF-8 up to its first zero byte, each
    // ill-formed sequence read as U+FFFD.
    static std::string DecodeText(std::span<const std::uint8_t> data);
    // The station name an answer carries, or none when it is not one.
    static std::optional<std::string> ReadAnswer(std::string_view text, std::string_view answerPrefix);

private:
    double Now() const;

    std::function<double()> monotonic_;
    std::unique_ptr<Udp> udp_;
    std::shared_ptr<HandlerGate<IUDPHandler>> gate_;
    mutable std::mutex listMutex_;
    std::vector<Server> stations_;
    std::string answerPrefix_ { base::Wire::DEFAULT_DISCOVERY_ANSWER_PREFIX };
    std::size_t taken_ { 0 };
    bool searching_ { false };
    double startedAt_ { 0 };
    double lastRequestAt_ { 0 };
};
