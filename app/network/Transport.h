#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/network/HandlerGate.h"
#include "app/network/ITCPHandler.h"

class TcpContext;

// What a send asks of the connection that carries its message: connect,
// write the parts, end the sending side, read the verdict, cut. Each step
// reports to the handler on a network thread. The plaintext Tcp is one
// transport; another may carry the same conversation inside TLS, its
// TcpContext holding what it needs beside the socket.
class Transport {
public:
    using Gate = HandlerGate<::ITCPHandler>;
    using Parts = std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>;

    virtual ~Transport() = default;

    virtual void SetITCPHandler(std::shared_ptr<Gate> handler) = 0;
    // Returns the connection's context at once, so it can be cut before the
    // connect has ended; throws on the caller's thread when the address or
    // the port does not parse.
    virtual std::shared_ptr<TcpContext> Connect(const std::string& remoteAddress, const std::string& remotePort) = 0;
    // Writes the parts back to back, reporting SendProgress, then FinishSend
    // or SendFailed.
    virtual void SendData(const std::shared_ptr<TcpContext>& tcpContext, Parts parts) = 0;
    virtual void HalfClose(const std::shared_ptr<TcpContext>& tcpContext) = 0;
    // Reads until the peer closes, a line end, maxBytes or a failure, then
    // reports AnswerReceived once.
    virtual void ReadAnswer(const std::shared_ptr<TcpContext>& tcpContext, std::size_t maxBytes) = 0;
    // Closes the connection the ordinary way: what the peer has not read yet
    // still reaches it.
    virtual void Disconnect(const std::shared_ptr<TcpContext>& tcpContext) = 0;
    // Cuts the connection at once, so the peer sees a broken message; safe
    // from any thread.
    virtual void Abort(const std::shared_ptr<TcpContext>& tcpContext) = 0;
    // Bytes written that the peer has not taken yet.
    virtual std::size_t Unacknowledged(const std::shared_ptr<TcpContext>& tcpContext) = 0;
    // Runs a job on the network threads, beside the connections.
    virtual void Run(std::function<void()> job) = 0;
};
