/*
 * Sets up TLS contexts in which a peer is judged by its key's fingerprint instead of a certificate
 * chain. During the handshake OpenSSL calls VerifyPeer, which hashes the peer's key and asks the
 * context's check. PeerKey gives the same fingerprint afterwards, for code that decides who the
 * peer is.
 */
#include "base/secure/Tls.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace secure {

namespace {

int VerifyPeer(X509_STORE_CTX* store, void* arg)
{
    auto* check = static_cast<TlsContext::Check*>(arg);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf)
        return 0;
    try {
        // An empty check accepts any key, which is what Server relies on. Exceptions stop here
        // because they must not pass through OpenSSL's C code; they count as a refusal.
        if (!*check || (*check)(CertificateFingerprint(leaf)))
            return 1;
    } catch (...) {
    }
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

}

TlsContext::TlsContext(const Identity& own, Check check)
    : context_(asio::ssl::context::tls)
    , check_(std::move(check))
{
    SSL_CTX* ctx = context_.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    // AES-128-GCM first: as safe for this use and the cheapest on 12 MB sets.
    SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384");
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    context_.use_certificate_chain(asio::buffer(own.CertificatePem()));
    context_.use_private_key(asio::buffer(own.KeyPem()), asio::ssl::context::pem);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    // OpenSSL keeps the address of check_, so this object must stay in place and outlive the
    // connections made from it.
    SSL_CTX_set_cert_verify_callback(ctx, VerifyPeer, &check_);
}

std::unique_ptr<TlsContext> TlsContext::Client(const Identity& own, Check check)
{
    // An empty check would accept every server in VerifyPeer, so a client without one refuses all
    // instead.
    if (!check)
        check = [](const Fingerprint&) { return false; };
    return std::unique_ptr<TlsContext>(new TlsContext(own, std::move(check)));
}

std::unique_ptr<TlsContext> TlsContext::Server(const Identity& own)
{
    return std::unique_ptr<TlsContext>(new TlsContext(own, nullptr));
}

std::optional<Fingerprint> PeerKey(SSL* ssl)
{
    X509* peer = SSL_get0_peer_certificate(ssl);
    if (!peer)
        return std::nullopt;
    try {
        return CertificateFingerprint(peer);
    } catch (...) {
        return std::nullopt;
    }
}

}
