#pragma once

#include <memory>

#include <asio/error_code.hpp>
#include <asio/ip/tcp.hpp>

// Carries a connection's socket from one step of a transfer to the next.
class TcpContext {
public:
    using SocketPtr = std::shared_ptr<asio::ip::tcp::socket>;

    TcpContext() = default;
    explicit TcpContext(SocketPtr socket)
        : socket(std::move(socket))
    {
    }
    const SocketPtr& Socket() const { return socket; }
    void SetSocket(SocketPtr s) { socket = std::move(s); }

    // How the connect ended (set before ConnectCallback).
    const asio::error_code& Error() const { return error; }
    void SetError(asio::error_code ec) { error = ec; }

private:
    SocketPtr socket;
    asio::error_code error;
};
