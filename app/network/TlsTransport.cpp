/*
 * Carries a transfer over TLS and reports each step to the handler through the gate. Connect makes
 * the context, connects the socket and handshakes; SendData and ReadAnswer each create a small
 * self-owning object that starts its next operation from the completion of the last. Operations
 * start, and the socket closes, under the context's lock, because another thread may cut the
 * connection meanwhile. That mutex is not recursive, so the handler is called after the lock is
 * released: it may well call back into the transport.
 */
#include "app/network/TlsTransport.h"


#include <array>
#include <atomic>

#include <asio/post.hpp>
#include <asio/ssl/error.hpp>
#include <asio/ssl/stream.hpp>

#include "app/network/Tcp.h"
#include "app/network/TcpContext.h"
#include "base/secure/Tls.h"
#include "engine/core/Log.h"

using asio::ip::tcp;

// A connection's context with the TLS stream beside the socket. The stream refers to the socket
// the base class owns, so that socket must not be replaced by SetSocket while the stream is in
// use.
class TlsTcpContext : public TcpContext {
public:
    // The pointer is copied into the base, not moved, because the stream's initializer still
    // dereferences it.
    TlsTcpContext(SocketPtr socket, std::shared_ptr<secure::TlsContext> tls)
        : TcpContext(socket)
        , tls_(std::move(tls))
        , stream(*socket, tls_->Context())
    {
    }
    std::shared_ptr<secure::TlsContext> tls_;
    asio::ssl::stream<tcp::socket&> stream;
    std::atomic<bool> wrongKey { false };
};

namespace {

// An unchecked cast: the context must come from this transport's Connect.
std::shared_ptr<TlsTcpContext> Tls(const std::shared_ptr<TcpContext>& c) { return std::static_pointer_cast<TlsTcpContext>(c); }

// Keeps a std::exception thrown by a handler or a job from leaving through the io_context's run
// loop on a network thread; it is logged instead.
template <class F> void Guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("TLS transfer: ") + e.what());
    }
}

void CloseQuietly(tcp::socket& s)
{
    asio::error_code ignored;
    s.close(ignored);
}

}

// The io_context is kept by reference and must outlive the transport and its connections.
TlsTransport::TlsTransport(asio::io_context& context, secure::Identity tablet, PairedStations::Station station)
    : context_(context)
    , tablet_(std::move(tablet))
    , station_(std::move(station))
{
}

bool TlsTransport::IdentityChanged(const std::shared_ptr<TcpContext>& tcpContext) const
{
    return tcpContext && Tls(tcpContext)->wrongKey;
}

std::shared_ptr<TcpContext> TlsTransport::Connect(const std::string& remoteAddress, const std::string&)
{
    tcp::endpoint at(asio::ip::make_address(remoteAddress), station_.tlsPort);
    auto socket = std::make_shared<tcp::socket>(context_);
    auto pinned = station_.key;
    // A flag of its own, since the check is built before the context exists. The report copies it
    // into the context.
    auto wrong = std::make_shared<std::atomic<bool>>(false);
    auto tls = std::shared_ptr<secure::TlsContext>(secure::TlsContext::Client(tablet_, [pinned, wrong](const secure::Fingerprint& k) {
        *wrong = k != pinned;
        return !*wrong;
    }));
    auto context = std::make_shared<TlsTcpContext>(socket, tls);
    // Held until Connect returns, so a completion on a network thread waits at its own lock until
    // the setup here is finished.
    auto lock = context->Lock();
    *identityChanged_ = false;
    // The gate is captured now: a handler set later does not receive this connection's
    // ConnectCallback.
    socket->async_connect(at, [context, wrong, gate = handler_, last = identityChanged_](const asio::error_code& ec) {
        // Shared by both outcomes, a failed connect and an ended handshake. The error is stored
        // before the callback, and on failure the socket is closed, so a later SendData finds the
        // connection not made.
        auto report = [context, wrong, gate, last](const asio::error_code& e) {
            {
                auto lock = context->Lock();
                context->SetError(e);
                context->wrongKey = wrong->load();
                *last = e && wrong->load();
                if (e)
                    CloseQuietly(*context->Socket());
            }
            if (gate)
                Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.ConnectCallback(context); }); });
        };
        if (ec) {
            report(ec);
            return;
        }
        // The connection may have been cut since the connect ended; the handshake then fails on
        // the closed socket and is reported like any other failure.
        auto lock = context->Lock();
        asio::error_code ignored;
        context->Socket()->set_option(tcp::no_delay(true), ignored);
        context->stream.async_handshake(asio::ssl::stream_base::client, [report](const asio::error_code& e) { report(e); });
    });
    return context;
}

namespace {

// One SendData under way. Each pending write holds a shared_ptr to it, which keeps the parts alive
// while asio reads from them.
struct TlsWriting : std::enable_shared_from_this<TlsWriting> {
    std::shared_ptr<TlsTcpContext> context;
    std::shared_ptr<Transport::Gate> gate;
    Transport::Parts parts;
    std::size_t part { 0 };
    std::size_t offset { 0 };
    std::size_t written { 0 };

    void Failed(const asio::error_code& ec)
    {
        engine::Log::Info("SendData: " + ec.message());
        if (gate)
            Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.SendFailed(context, ec.message()); }); });
    }
    void Next()
    {
        // Steps over null and empty parts as well as finished ones, so each write below has at
        // least one byte.
        while (part < parts.size() && (!parts[part] || offset >= parts[part]->size()))
            ++part, offset = 0;
        if (part == parts.size()) {
            if (gate)
                Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.FinishSend(context, static_cast<std::int32_t>(written)); }); });
            return;
        }
        auto lock = context->Lock();
        if (!context->Socket()->is_open()) {
            // Released first, as the handler behind Failed may take the same lock.
            lock.unlock();
            Failed(asio::error::operation_aborted);
            return;
        }
        auto& p = *parts[part];
        // A step does not cross a part's end: with parts of 307200 and 10 bytes the writes are
        // 262144, 45056 and 10, and SendProgress reports 262144, 307200 and 307210.
        std::size_t n = std::min(p.size() - offset, Tcp::WRITE_STEP);
        asio::async_write(context->stream, asio::buffer(p.data() + offset, n), [self = shared_from_this()](const asio::error_code& ec, std::size_t done) {
            if (ec) {
                self->Failed(ec);
                return;
            }
            self->offset += done;
            self->written += done;
            if (self->gate)
                Guarded([&] { self->gate->Call([&](::ITCPHandler& h) { h.SendProgress(self->context, self->written); }); });
            self->Next();
        });
    }
};

// One ReadAnswer under way, kept alive by its pending read. Each way out goes through Done and
// starts no further read, so the answer is reported once.
struct TlsReading : std::enable_shared_from_this<TlsReading> {
    std::shared_ptr<TlsTcpContext> context;
    std::shared_ptr<Transport::Gate> gate;
    std::size_t maxBytes { 1024 };
    std::string answer;
    std::array<char, 512> buffer {};

    void Done(bool closedByPeer)
    {
        {
            // CloseAfterAnswer needs the lock held; the block ends before the handler is called.
            auto lock = context->Lock();
            Tcp::CloseAfterAnswer(*context);
        }
        if (gate)
            Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.AnswerReceived(context, answer, closedByPeer); }); });
    }
    void Next()
    {
        auto lock = context->Lock();
        if (!context->Socket()->is_open()) {
            lock.unlock();
            Done(false);
            return;
        }
        // Does not underflow or reach zero, because reading stops once the answer holds maxBytes
        // and the limit is at least 1. With a limit of 600 and 512 bytes held, room is 88.
        std::size_t room = std::min(buffer.size(), maxBytes - answer.size());
        context->stream.async_read_some(asio::buffer(buffer.data(), room), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
            self->answer.append(self->buffer.data(), n);
            if (ec) {
                // The station's close_notify, or its close after a whole line.
                bool clean = ec == asio::error::eof
                    || (ec == asio::ssl::error::stream_truncated && self->answer.ends_with("\n"));
                self->Done(clean);
                return;
            }
            // The line or the limit ended the read, not the peer, hence false.
            if (self->answer.find('\n') != std::string::npos || self->answer.size() >= self->maxBytes) {
                self->Done(false);
                return;
            }
            self->Next();
        });
    }
};

}

void TlsTransport::SendData(const std::shared_ptr<TcpContext>& tcpContext, Parts parts)
{
    auto w = std::make_shared<TlsWriting>();
    w->context = Tls(tcpContext);
    w->gate = handler_;
    w->parts = std::move(parts);
    bool made;
    {
        auto lock = tcpContext->Lock();
        // An open socket alone does not prove a connection, since async_connect opens it at the
        // start and the error stays empty until the end. SendData therefore belongs after
        // ConnectCallback.
        made = tcpContext->Socket() && tcpContext->Socket()->is_open() && !tcpContext->Error();
    }
    if (!made) {
        // The connect's own error is passed on when there is one, so the handler learns the real
        // cause.
        auto ec = tcpContext->Error() ? tcpContext->Error() : asio::error::not_connected;
        asio::post(context_, [w, ec] { w->Failed(ec); });
        return;
    }
    w->Next();
}

void TlsTransport::HalfClose(const std::shared_ptr<TcpContext>&) { }

void TlsTransport::ReadAnswer(const std::shared_ptr<TcpContext>& tcpContext, std::size_t maxBytes)
{
    auto r = std::make_shared<TlsReading>();
    r->context = Tls(tcpContext);
    r->gate = handler_;
    // A limit of 0 would leave no room for even one byte.
    r->maxBytes = std::max<std::size_t>(maxBytes, 1);
    r->Next();
}

void TlsTransport::Disconnect(const std::shared_ptr<TcpContext>& tcpContext)
{
    if (!tcpContext)
        return;
    // The end of the TCP stream, not a TLS shutdown: a read of the verdict
    // may still be under way on the TLS stream. What was written still
    // reaches the station.
    asio::post(context_, [tcpContext] {
        auto lock = tcpContext->Lock();
        auto& socket = tcpContext->Socket();
        // Already closed, by Abort or by the end of the answer.
        if (!socket || !socket->is_open())
            return;
        asio::error_code ignored;
        socket->shutdown(tcp::socket::shutdown_send, ignored);
        socket->close(ignored);
    });
}

void TlsTransport::Abort(const std::shared_ptr<TcpContext>& tcpContext) { Tcp::ResetSocket(tcpContext); }

std::size_t TlsTransport::Unacknowledged(const std::shared_ptr<TcpContext>& tcpContext)
{
    return Tcp::SendQueue(tcpContext);
}

void TlsTransport::Run(std::function<void()> job)
{
    // An empty job throws std::bad_function_call, which Guarded logs too.
    asio::post(context_, [job = std::move(job)] { Guarded(job); });
}
