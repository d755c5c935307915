/*
 * Binds a UDP socket on construction and, from Start until Stop, receives one datagram after
 * another, replying to the sender when the bytes equal the request and canStore_ agrees. A receive
 * is started only once the last is handled, since they share one buffer and one sender endpoint.
 */
#include "tools/station/DiscoveryResponder.h"

#include <asio/buffer.hpp>

#include "tools/station/StationLog.h"

namespace station {

using asio::ip::udp;

DiscoveryResponder::DiscoveryResponder(asio::io_context& context, const asio::ip::address_v4& listen, std::uint16_t port,
    std::string request, std::string answer, StationLog& log, std::function<bool()> canStore)
    : socket_(context)
    , request_(std::move(request))
    , answer_(std::move(answer))
    , log_(log)
    , canStore_(std::move(canStore))
{
    socket_.open(udp::v4());
    socket_.set_option(asio::socket_base::reuse_address(true));
    socket_.bind(udp::endpoint(listen, port));
    port_ = socket_.local_endpoint().port();
}

void DiscoveryResponder::Start() { Receive(); }

void DiscoveryResponder::Stop()
{
    stopped_ = true;
    asio::error_code ignored;
    socket_.close(ignored);
}

void DiscoveryResponder::Receive()
{
    socket_.async_receive_from(asio::buffer(datagram_), from_, [this](const asio::error_code& ec, std::size_t n) {
        // stopped_ catches a receive that completed before the close but whose handler runs after
        // it.
        if (ec == asio::error::operation_aborted || stopped_)
            return;
        try {
            if (!ec && std::string_view(reinterpret_cast<const char*>(datagram_.data()), n) == request_ && canStore_()) {
                asio::error_code ignored;
                socket_.send_to(asio::buffer(answer_), from_, 0, ignored);
            }
        } catch (const std::exception& e) {
            log_.Refused(std::string("discovery: ") + e.what());
        }
        // Reached after a receive error or a caught exception too, so neither ends discovery.
        Receive();
    });
}

}
