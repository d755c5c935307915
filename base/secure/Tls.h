#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <asio/ssl/context.hpp>

#include "base/secure/Fingerprint.h"
#include "base/secure/Identity.h"

typedef struct ssl_st SSL;

namespace secure {

// TLS 1.3 only, with our own certificate and no certificate authority: a
// peer is who its key's fingerprint says.
class TlsContext {
public:
    using Check = std::function<bool(const Fingerprint&)>;

    // Goes on only with a server whose key passes `check` (a pin): otherwise
    // the handshake fails before a byte of ours is sent.
    static std::unique_ptr<TlsContext> Client(const Identity& own, Check check);
    // Asks every client for its certificate and takes any that proves its
    // key; who it is (paired or not) is decided after the handshake.
    static std::unique_ptr<TlsContext> Server(const Identity& own);

    asio::ssl::context& Context() { return context_; }

private:
    TlsContext(const Identity& own, Check check);

    asio::ssl::context context_;
    Check check_;
};

// The fingerprint of the key the peer proved in the handshake.
std::optional<Fingerprint> PeerKey(SSL* ssl);

}
