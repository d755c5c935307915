#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

namespace station {

class StationLog;

// Answers each datagram that is exactly the discovery request with
// "<prefix>;<name>", as long as the station can store (a station whose
// folder is full or gone is better not found).
class DiscoveryResponder {
public:
    // std::system_error when the port cannot be bound.
    DiscoveryResponder(asio::io_context& context, const asio::ip::address_v4& listen, std::uint16_t port,
        std::string request, std::string answer, StationLog& log, std::function<bool()> canStore);

    void Start();
    // Any further datagram is left unanswered. On the io_context's thread.
    void Stop();

    // The port really bound (0 asked for any free one).
    std::uint16_t Port() const { return port_; }

private:
    void Receive();

    asio::ip::udp::socket socket_;
    std::string request_;
    std::string answer_;
    StationLog& log_;
    std::function<bool()> canStore_;
    std::uint16_t port_ { 0 };
    bool stopped_ { false };
    std::array<std::uint8_t, 2048> datagram_ {};
    asio::ip::udp::endpoint from_;
};

}
