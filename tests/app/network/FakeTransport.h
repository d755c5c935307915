/*
 * Records what a session asks of its transport, so a test can check it with no socket involved.
 * SendData keeps the parts, Connect keeps the context it hands out, and the closing calls and
 * ReadAnswer set flags. SetITCPHandler has to come first, because Report goes through the gate
 * stored there.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/network/TcpContext.h"
#include "app/network/Transport.h"

namespace nettest {

// A transport that goes nowhere: the test plays the network threads'
// part by reporting through the gate the session gave it.
class FakeTransport : public Transport {
public:
    void SetITCPHandler(std::shared_ptr<Gate> handler) override { gate = std::move(handler); }
    std::shared_ptr<TcpContext> Connect(const std::string&, const std::string&) override
    {
        context = std::make_shared<TcpContext>();
        return context;
    }
    void SendData(const std::shared_ptr<TcpContext>&, Parts p) override
    {
        // A null part counts as 0 bytes. The sum grows over repeated calls, while parts holds just
        // the latest call's set.
        for (auto& part : p)
            total += part ? part->size() : 0;
        parts = std::move(p);
    }
    void HalfClose(const std::shared_ptr<TcpContext>&) override { halfClosed = true; }
    void ReadAnswer(const std::shared_ptr<TcpContext>&, std::size_t) override { reading = true; }
    void Disconnect(const std::shared_ptr<TcpContext>&) override { closed = true; }
    void Abort(const std::shared_ptr<TcpContext>&) override { aborted = true; }
    std::size_t Unacknowledged(const std::shared_ptr<TcpContext>&) override { return unacknowledged; }
    // Runs the job on the caller's thread, so it has finished when Run returns.
    void Run(std::function<void()> job) override { job(); }

    void Report(const std::function<void(ITCPHandler&)>& f) { gate->Call(f); }

    std::shared_ptr<Gate> gate;
    std::shared_ptr<TcpContext> context;
    Parts parts;
    std::size_t total { 0 };
    std::size_t unacknowledged { 0 };
    bool halfClosed { false };
    bool reading { false };
    bool aborted { false };
    bool closed { false };
};

}
