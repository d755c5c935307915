#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>

#include "tools/station/SetStore.h"
#include "tools/station/StationOptions.h"

namespace station {

// The receiving station: answers discovery requests with "<prefix>;<name>",
// receives each transfer until its sender closes, checks it and stores it.
// All its work runs on the one thread that runs its io_context.
class Station {
public:
    struct Reports {
        // One line per stored set (time, sender, kinds, sizes, folder).
        std::function<void(const std::string&)> stored;
        // One line per refused message or connection (reason and sender).
        std::function<void(const std::string&)> refused;
    };

    Station(asio::io_context& context, StationOptions options, Reports reports = {});
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The ports really bound (a port of 0 in the options picks a free one).
    std::uint16_t DiscoveryPort() const { return discoveryPort_; }
    std::uint16_t TransferPort() const { return transferPort_; }

    // Closes everything; a transfer under way stores nothing. Any thread.
    void Stop();

    std::size_t StoredCount() const { return stored_; }
    std::size_t RefusedCount() const { return refused_; }
    std::size_t OpenConnections() const { return open_; }

    struct Connection;

private:
    void ReceiveDiscovery();
    void Accept();
    void Read(const std::shared_ptr<Connection>& c);
    void ArmIdle(const std::shared_ptr<Connection>& c);
    void Finish(const std::shared_ptr<Connection>& c);
    void Refuse(const std::shared_ptr<Connection>& c, const std::string& reason);
    void Close(const std::shared_ptr<Connection>& c);

    asio::io_context& context_;
    StationOptions options_;
    Reports reports_;
    SetStore store_;
    asio::ip::udp::socket discovery_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t discoveryPort_ { 0 };
    std::uint16_t transferPort_ { 0 };
    std::array<std::uint8_t, 65536> datagram_ {};
    asio::ip::udp::endpoint datagramSender_;
    std::set<std::shared_ptr<Connection>> connections_;
    bool stopped_ { false };
    std::atomic<std::size_t> stored_ { 0 };
    std::atomic<std::size_t> refused_ { 0 };
    std::atomic<std::size_t> open_ { 0 };
};

}
