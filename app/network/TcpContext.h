#pragma once

#include <memory>
#include <mutex>

#include <asio/error_code.hpp>
#include <asio/ip/tcp.hpp>

// Carries a connection's socket from one step of a transfer to the next.
// Starting an operation on the socket and closing it happen under Lock(),
// so the frame loop can cut a connection while a network thread goes on
// with it.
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

    // Bytes the peer had not acknowledged when the answer's read ended.
    std::size_t UnacknowledgedAtEnd() const { return unacknowledgedAtEnd_; }
    void SetUnacknowledgedAtEnd(std::size_t n) { unacknowledgedAtEnd_ = n; }

    std::unique_lock<std::mutex> Lock() const { return std::unique_lock(*mutex_); }

private:
    SocketPtr socket;
    asio::error_code error;
    // Shared by the contexts of one connection.
    std::shared_ptr<std::mutex> mutex_ { std::make_shared<std::mutex>() };
    std::size_t unacknowledgedAtEnd_ { 0 };

    friend class Tcp;
};
