#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "app/network/HandlerGate.h"
#include "app/network/ITCPHandler.h"
#include "app/network/TcpContext.h"
#include "app/network/Transport.h"

// The transfer's TCP client: connect, write one array, disconnect, each step
// asynchronous with its completion on a network thread. Every connection's
// socket travels in its TcpContext and is closed once its disconnect has
// ended; a connection that never gets that far closes when its last
// completion lets go of it.
class Tcp : public Transport {
public:

    // On the current engine's network threads.
    Tcp();
    explicit Tcp(asio::io_context& context);

    std::shared_ptr<Gate> ITCPHandler() const { return handler_; }
    void SetITCPHandler(std::shared_ptr<Gate> handler) override { handler_ = std::move(handler); }

    // Address text and decimal port text; std::invalid_argument (or
    // asio::system_error for the address) on the caller's thread when
    // either does not parse.
    // The connection's context is returned at once, so the caller can cut
    // it (Abort) before the connect has ended.
    std::shared_ptr<TcpContext> Connect(const std::string& remoteAddress, const std::string& remotePort) override;
    std::shared_ptr<TcpContext> Connect(const asio::ip::tcp::endpoint& ipEndPoint);
    // Writes the whole array, in steps that each report SendProgress. On a
    // connection that was not made it writes nothing. A failed write is
    // logged and reported by SendFailed; FinishSend is not called then.
    void SendData(const std::shared_ptr<TcpContext>& tcpContext, std::shared_ptr<const std::vector<std::uint8_t>> data);
    // The same for an array given in parts, written back to back in one
    // gathering write: the bytes on the wire are those of the parts joined.
    void SendData(const std::shared_ptr<TcpContext>& tcpContext, Parts parts) override;
    void Disconnect(const std::shared_ptr<TcpContext>& tcpContext) override;
    // Ends the sending side only (the peer reads the end of the message).
    void HalfClose(const std::shared_ptr<TcpContext>& tcpContext) override;
    // Reads until the peer closes, a line end, maxBytes or a failure, then
    // reports AnswerReceived once and closes the socket.
    void ReadAnswer(const std::shared_ptr<TcpContext>& tcpContext, std::size_t maxBytes = 1024) override;
    // Cuts the connection at once with a reset, so the peer sees a broken
    // message rather than a finished one; safe from any thread.
    void Abort(const std::shared_ptr<TcpContext>& tcpContext) override;
    // Bytes written to the connection that the peer has not acknowledged
    // yet (the kernel's send queue); 0 on a closed connection.
    std::size_t Unacknowledged(const std::shared_ptr<TcpContext>& tcpContext) override;
    // Abort and Unacknowledged on the plain socket under any transport's
    // connection.
    static void ResetSocket(const std::shared_ptr<TcpContext>& tcpContext);
    static std::size_t SendQueue(const std::shared_ptr<TcpContext>& tcpContext);
    // With the connection's lock held, once the answer is read: keeps what
    // the peer never acknowledged and closes the socket.
    static void CloseAfterAnswer(TcpContext& tcpContext);

    // Runs a job on the network threads, beside the connections.
    void Run(std::function<void()> job) override;

    static std::int32_t ParsePort(const std::string& text);
    // The largest step of a write: small enough that progress moves on a
    // slow link, large enough to cost nothing on a fast one.
    static constexpr std::size_t WRITE_STEP = 256 * 1024;

private:
    asio::io_context& context_;
    std::shared_ptr<Gate> handler_;
};
