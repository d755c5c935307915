#pragma once

#include <cstdint>
#include <memory>

class TcpContext;

// Receives the steps of a transfer connection, on a network thread.
class ITCPHandler {
public:
    virtual ~ITCPHandler() = default;
    // The connect attempt has ended, made or not (TcpContext::Error tells).
    virtual void ConnectCallback(std::shared_ptr<TcpContext> tcpContext) = 0;
    // The whole array has been written.
    virtual void FinishSend(std::shared_ptr<TcpContext> tcpContext, std::int32_t bytesSent) = 0;
};
