#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "app/network/HandlerGate.h"
#include "app/network/IUDPHandler.h"
#include "base/Wire.h"

// The discovery transport: each search opens a fresh IPv4 socket with
// broadcast on, arms one receive, sends the request and hands every datagram
// that arrives on that socket to the handler until the search is stopped.
//
// Completions run on the network threads and hold the socket they were
// started on and a shared core, never this object, which may go first.
class Udp {
public:
    static constexpr const char* DEFAULT_ADDRESS = "255.255.255.255";
    static constexpr std::uint16_t DEFAULT_PORT = base::Wire::DEFAULT_DISCOVERY_PORT;
    // An answer is at most 1 KB: a longer one arrives cut and is ignored.
    static constexpr std::size_t RECEIVE_BUFFER = 2048;

    // On the current engine's network threads.
    Udp();
    explicit Udp(asio::io_context& context);
    ~Udp();
    Udp(const Udp&) = delete;
    Udp& operator=(const Udp&) = delete;

    using Gate = HandlerGate<::IUDPHandler>;
    std::shared_ptr<Gate> IUDPHandler() const;
    void SetIUDPHandler(std::shared_ptr<Gate> handler);

    // Where requests go (255.255.255.255:7777 unless set).
    void SetDestination(const std::string& address, std::uint16_t port);

    // Stops a running search first, then: new socket, receive armed, request
    // sent, isSearch set. A request that cannot be sent closes the new
    // socket and the failure (asio::system_error) goes to the caller.
    void SendMessageAndWaitAnswer(const std::string& data);
    // The request once more on the search's socket, if a search runs.
    void Repeat(const std::string& data);
    void StopSearch();
    // Closes the current socket; isSearch is left as it is.
    void Close();
    bool IsSearch() const;

    struct AddressInfo {
        std::string address;
        bool ipv4 { false };
        bool loopback { false };
    };
    struct InterfaceInfo {
        std::string name;
        bool up { false };
        std::uint64_t receivedBytes { 0 };
        std::vector<AddressInfo> addresses;
    };
    // The device's IPv4 address on the network it receives most from.
    static std::optional<std::string> GetIPAddress();
    // The choice itself, over interfaces in the order the system lists them.
    static std::optional<std::string> GetIPAddress(const std::vector<InterfaceInfo>& interfaces);
    static bool IPIsValid(const AddressInfo& address);
    // The system's interfaces, their state and received-byte counts.
    static std::vector<InterfaceInfo> ListInterfaces();

    struct Core;

private:
    void InitUdp();
    void SendMessage(const std::string& data);
    static void StartReceive(const std::shared_ptr<Core>& core, const std::shared_ptr<asio::ip::udp::socket>& socket);

    std::shared_ptr<Core> core_;
};
