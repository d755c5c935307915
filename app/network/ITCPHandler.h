#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TcpContext;

// Receives the steps of a transfer connection, on a network thread.
class ITCPHandler {
public:
    virtual ~ITCPHandler() = default;
    // The connect attempt has ended, made or not (TcpContext::Error tells).
    virtual void ConnectCallback(std::shared_ptr<TcpContext> tcpContext) = 0;
    // The whole array has been written.
    virtual void FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent) = 0;
    // The kernel has taken this many bytes of the array so far.
    virtual void SendProgress(std::shared_ptr<TcpContext>, std::size_t /*bytesAccepted*/) { }
    // The write ended early; the socket stays open so the peer's answer can
    // still be read.
    virtual void SendFailed(std::shared_ptr<TcpContext>, const std::string& /*why*/) { }
    // What the peer wrote before it closed (or before the limit, a line end
    // or a failure ended the read); closedByPeer says it ended in a clean close.
    virtual void AnswerReceived(std::shared_ptr<TcpContext>, const std::string& /*answer*/, bool /*closedByPeer*/) { }
};
