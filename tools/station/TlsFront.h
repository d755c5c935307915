#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/generic/stream_protocol.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "base/secure/Identity.h"
#include "base/secure/Tls.h"
#include "tools/station/PairedDevices.h"
#include "tools/station/PairingWindow.h"
#include "tools/station/SetStore.h"
#include "tools/station/StationOptions.h"

namespace station {

// The station's TLS port. Each connection's handshake asks for the tablet's
// certificate; then the first bytes say what it wants:
// - a pairing request, checked against the open pairing window, answered here;
// - a transfer: from a paired tablet, the decrypted bytes go to the station's
//   own connection handling through a socket pair and its verdict comes back
//   the same way (so the conversation inside TLS is the plaintext one byte for
//   byte); from any other, "not-paired" and one log line.
// The front runs on a thread of its own (decrypting is its work, not the
// station's); admitted connections are handed to the station's context.
class TlsFront {
public:
    using Admit = std::function<void(asio::generic::stream_protocol::socket, std::string sender, SendingDevice)>;

    // `station`: the context the admitted connections' sockets belong to,
    // and where `admit` is run.
    TlsFront(asio::io_context& station, const StationOptions& options, const secure::Identity& identity,
        Admit admit, std::function<void(const std::string&)> report);
    ~TlsFront();

    std::uint16_t Port() const { return port_; }
    // Closes the port and every connection; any thread.
    void Stop();

    struct Session;

private:
    void Accept();

    asio::io_context& station_;
    asio::io_context context_;
    const StationOptions& options_;
    std::shared_ptr<secure::TlsContext> tls_;
    Admit admit_;
    std::function<void(const std::string&)> report_;
    PairedDevices devices_;
    PairingWindow window_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ { 0 };
    std::vector<std::weak_ptr<Session>> sessions_;
    std::shared_ptr<bool> stopped_ = std::make_shared<bool>(false);
    std::thread thread_;
};

}
