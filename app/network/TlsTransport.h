#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <asio/io_context.hpp>

#include "app/network/PairedStations.h"
#include "app/network/Transport.h"
#include "base/secure/Identity.h"

class TlsTcpContext;

// The send's transport to a paired station: the same conversation as Tcp's,
// inside TLS 1.3 with the tablet's certificate, to the station's TLS port,
// going on only when the station shows the pinned key. A station with
// another key fails the handshake before one byte of the message is
// written: the connect reports an error and IdentityChanged says why. The
// end of the message is its own sizes, so HalfClose writes nothing.
class TlsTransport : public Transport {
public:
    TlsTransport(asio::io_context& context, secure::Identity tablet, PairedStations::Station station);

    void SetITCPHandler(std::shared_ptr<Gate> handler) override { handler_ = std::move(handler); }
    // The port given is ignored: a paired station is reached on its TLS port.
    std::shared_ptr<TcpContext> Connect(const std::string& remoteAddress, const std::string& remotePort) override;
    void SendData(const std::shared_ptr<TcpContext>& tcpContext, Parts parts) override;
    void HalfClose(const std::shared_ptr<TcpContext>& tcpContext) override;
    void ReadAnswer(const std::shared_ptr<TcpContext>& tcpContext, std::size_t maxBytes) override;
    void Disconnect(const std::shared_ptr<TcpContext>& tcpContext) override;
    void Abort(const std::shared_ptr<TcpContext>& tcpContext) override;
    std::size_t Unacknowledged(const std::shared_ptr<TcpContext>& tcpContext) override;
    void Run(std::function<void()> job) override;

    // The connection (one of this transport's) failed because the station's
    // key is not the pinned one.
    bool IdentityChanged(const std::shared_ptr<TcpContext>& tcpContext) const;
    // The same for the last connect this transport made. Any thread.
    bool IdentityChanged() const { return *identityChanged_; }

private:
    asio::io_context& context_;
    secure::Identity tablet_;
    PairedStations::Station station_;
    std::shared_ptr<Gate> handler_;
    std::shared_ptr<std::atomic<bool>> identityChanged_ = std::make_shared<std::atomic<bool>>(false);
};
