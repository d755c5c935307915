#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "app/network/HandlerGate.h"
#include "app/network/ITCPHandler.h"
#include "app/network/TcpContext.h"

// The transfer's TCP client: connect, write one array, disconnect, each step
// asynchronous with its completion on a network thread. Every connection's
// socket travels in its TcpContext and is closed once its disconnect has
// ended; a connection that never gets that far closes when its last
// completion lets go of it.
class Tcp {
public:
    using Gate = HandlerGate<::ITCPHandler>;

    // On the current engine's network threads.
    Tcp();
    explicit Tcp(asio::io_context& context);

    std::shared_ptr<Gate> ITCPHandler() const { return handler_; }
    void SetITCPHandler(std::shared_ptr<Gate> handler) { handler_ = std::move(handler); }

    // Address text and decimal port text; std::invalid_argument (or
    // asio::system_error for the address) on the caller's thread when
    // either does not parse.
    void Connect(const std::string& remoteAddress, const std::string& remotePort);
    void Connect(const asio::ip::tcp::endpoint& ipEndPoint);
    // Writes the whole array. On a connection that was not made it writes
    // nothing: the failure is logged and FinishSend is not called.
    void SendData(const std::shared_ptr<TcpContext>& tcpContext, std::shared_ptr<const std::vector<std::uint8_t>> data);
    void Disconnect(const std::shared_ptr<TcpContext>& tcpContext);

    static std::int32_t ParsePort(const std::string& text);

private:
    asio::io_context& context_;
    std::shared_ptr<Gate> handler_;
};
