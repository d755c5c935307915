/*
 * Runs a plain TCP exchange on the io_context's threads: Connect, then SendData in steps,
 * HalfClose and ReadAnswer, each asynchronous stage reporting to the handler through its gate. The
 * socket lives in a TcpContext, whose lock is taken around the work on the socket, because another
 * thread may close it between two steps. Reports to the handler are made after that lock is
 * released. Writing and Reading are the objects that keep one send or one read alive from step to
 * step.
 */
#include "app/network/Tcp.h"

#include <cxxabi.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cctype>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <stdexcept>
#include <typeinfo>

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/NetworkThreads.h"

using asio::ip::tcp;

namespace {

asio::io_context& CurrentContext()
{
    auto* e = engine::Engine::Current();
    if (!e)
        throw std::logic_error("Tcp: no engine to run the network on");
    return e->Network().Context();
}

// The failure's full text: its kind and its message.
void LogFailure(const std::exception& e)
{
    // The demangled name is allocated with malloc and so is released with free, which accepts the
    // null of a failed demangling.
    int status = 0;
    char* kind = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string text = (status == 0 && kind) ? kind : typeid(e).name();
    std::free(kind);
    engine::Log::Info("A connection step failed (" + text + "): " + e.what());
}

// An exception leaving a completion handler would come out of io_context::run and could end the
// network thread, so it is logged and dropped here.
template<class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        LogFailure(e);
    } catch (...) {
        engine::Log::Info("A connection step failed for an unknown reason");
    }
}

void CloseQuietly(tcp::socket& s)
{
    // The overload with an error code does not throw, so a failed close cannot disturb the caller.
    asio::error_code ignored;
    s.close(ignored);
}

}

Tcp::Tcp()
    : Tcp(CurrentContext())
{
}

Tcp::Tcp(asio::io_context& context)
    : context_(context)
{
}

// Accepts blanks around the number and one sign: " +8080 " gives 8080 and "-0" gives 0, while an
// empty text or a sign alone is not a number.
std::int32_t Tcp::ParsePort(const std::string& text)
{
    std::size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == end)
        throw std::invalid_argument("Connect: the port '" + text + "' is not a number");
    long long v = 0;
    for (; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            throw std::invalid_argument("Connect: the port '" + text + "' is not a number");
        v = v * 10 + (text[i] - '0');
        // Tested after each digit, so v stays far from overflowing. The extra 1 lets "-2147483648"
        // through to the range check below, while 2147483649 is already too large.
        if (v > std::numeric_limits<std::int32_t>::max() + 1LL)
            throw std::invalid_argument("Connect: the port '" + text + "' is too large");
    }
    v = negative ? -v : v;
    if (v < 0 || v > 65535)
        throw std::invalid_argument("Connect: the port '" + text + "' is outside 0..65535");
    return static_cast<std::int32_t>(v);
}

std::shared_ptr<TcpContext> Tcp::Connect(const std::string& remoteAddress, const std::string& remotePort)
{
    // Takes a numeric address; a host name is not looked up but throws, as a bad port does, before
    // any socket is made.
    auto address = asio::ip::make_address(remoteAddress);
    auto port = ParsePort(remotePort);
    return Connect(tcp::endpoint(address, static_cast<unsigned short>(port)));
}

std::shared_ptr<TcpContext> Tcp::Connect(const tcp::endpoint& ipEndPoint)
{
    auto socket = std::make_shared<tcp::socket>(context_);
    auto context = std::make_shared<TcpContext>(socket);
    // Held until Connect returns: the completion takes the same lock and so waits. Its callback
    // may still run before the caller has stored the returned context.
    auto lock = context->Lock();
    socket->async_connect(ipEndPoint, [context, gate = handler_](const asio::error_code& ec) {
        {
            auto lock = context->Lock();
            // The result is stored, and a failed socket closed, before the handler is told.
            // ConnectCallback comes for success and failure alike; the context's error tells them
            // apart.
            context->SetError(ec);
            if (ec)
                CloseQuietly(*context->Socket());
        }
        if (gate)
            Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.ConnectCallback(context); }); });
    });
    return context;
}

void Tcp::SendData(const std::shared_ptr<TcpContext>& tcpContext, std::shared_ptr<const std::vector<std::uint8_t>> data)
{
    SendData(tcpContext, Parts { std::move(data) });
}

namespace {

// One write of a message in parts, step by step.
struct Writing : std::enable_shared_from_this<Writing> {
    std::shared_ptr<TcpContext> context;
    std::shared_ptr<Tcp::Gate> gate;
    Tcp::Parts parts;
    // A null part counts as 0 here and is passed over in Step; the two must agree, or written
    // would never reach total.
    std::size_t total { 0 };
    // Bytes the local socket has accepted, which the station may not have received yet.
    std::size_t written { 0 };

    // The next step's buffers: at most WRITE_STEP bytes from `written` on.
    std::vector<asio::const_buffer> Step() const
    {
        std::vector<asio::const_buffer> out;
        // With parts of 10 and 20 bytes and 15 written, the first part is passed over and skip
        // drops to 5; the step then starts at byte 5 of the second part, with up to 15 bytes as
        // far as room allows.
        std::size_t skip = written, room = Tcp::WRITE_STEP;
        for (auto& p : parts) {
            if (!p || room == 0)
                continue;
            if (skip >= p->size()) {
                skip -= p->size();
                continue;
            }
            std::size_t n = std::min(p->size() - skip, room);
            out.push_back(asio::buffer(p->data() + skip, n));
            room -= n;
            skip = 0;
        }
        return out;
    }

    // Ends the write: no further step is started, and the socket is left as it is.
    void Failed(const asio::error_code& ec)
    {
        engine::Log::Info("Writing to the station failed: " + ec.message());
        if (gate)
            Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.SendFailed(context, ec.message()); }); });
    }

    void Next()
    {
        // An empty message arrives here at once, so its FinishSend is called from within SendData.
        if (written == total) {
            // A new context for the next step, holding the same socket.
            auto next = std::make_shared<TcpContext>(*context);
            if (gate)
                Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.FinishSend(next, static_cast<std::int32_t>(written)); }); });
            return;
        }
        auto lock = context->Lock();
        auto& socket = *context->Socket();
        if (!socket.is_open()) {
            // Released first, so that the handler is not called with the lock held.
            lock.unlock();
            Failed(asio::error::operation_aborted);
            return;
        }
        // self keeps this object and with it the parts alive, as the buffers point into their
        // bytes. The socket may take fewer bytes than offered, hence the next step is worked out
        // anew from written.
        socket.async_write_some(Step(), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
            if (ec) {
                self->Failed(ec);
                return;
            }
            self->written += n;
            // Reported before the next step, so the last progress comes ahead of FinishSend.
            if (self->gate)
                Guarded([&] { self->gate->Call([&](::ITCPHandler& h) { h.SendProgress(self->context, self->written); }); });
            self->Next();
        });
    }
};

}

void Tcp::SendData(const std::shared_ptr<TcpContext>& tcpContext, Parts parts)
{
    auto w = std::make_shared<Writing>();
    w->context = tcpContext;
    w->gate = handler_;
    w->parts = std::move(parts);
    for (auto& p : w->parts)
        w->total += p ? p->size() : 0;
    bool made;
    {
        auto lock = tcpContext->Lock();
        auto& socket = tcpContext->Socket();
        made = socket && socket->is_open() && !tcpContext->Error();
    }
    if (!made) {
        // A connection that was not made: report as a failed write would.
        auto ec = tcpContext->Error() ? tcpContext->Error() : asio::error::not_connected;
        // Posted, so the failure reaches the handler from a network thread and not in the middle
        // of the caller's SendData.
        asio::post(context_, [w, ec] { w->Failed(ec); });
        return;
    }
    w->Next();
}

void Tcp::Disconnect(const std::shared_ptr<TcpContext>& tcpContext)
{
    auto socket = tcpContext->Socket();
    if (!socket)
        return;
    asio::post(context_, [tcpContext, socket] {
        auto lock = tcpContext->Lock();
        // This shutdown throws when the socket is no longer connected; the guard logs that, and
        // the close below still runs.
        Guarded([&] {
            socket->shutdown(tcp::socket::shutdown_both);
            engine::Log::Info("Disconnect");
        });
        // Once the disconnect has ended, made or failed, the descriptor goes.
        CloseQuietly(*socket);
    });
}

// The station sees the end of the message while its answer can still be read. Nothing can be
// written afterwards, so this belongs after FinishSend.
void Tcp::HalfClose(const std::shared_ptr<TcpContext>& tcpContext)
{
    auto lock = tcpContext->Lock();
    if (auto& socket = tcpContext->Socket(); socket && socket->is_open()) {
        asio::error_code ec;
        socket->shutdown(tcp::socket::shutdown_send, ec);
        if (ec)
            engine::Log::Info("Closing the connection's sending side failed: " + ec.message());
    }
}

namespace {

// Collects the answer until a newline, maxBytes bytes, the end of the stream or an error,
// whichever comes first.
struct Reading : std::enable_shared_from_this<Reading> {
    std::shared_ptr<TcpContext> context;
    std::shared_ptr<Tcp::Gate> gate;
    std::size_t maxBytes { 1024 };
    std::string answer;
    std::array<char, 512> buffer {};

    // The socket is closed before the report, so the handler receives a finished connection and
    // cannot send on it any more.
    void Done(bool closedByPeer)
    {
        {
            auto lock = context->Lock();
            Tcp::CloseAfterAnswer(*context);
        }
        if (gate)
            Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.AnswerReceived(context, answer, closedByPeer); }); });
    }

    void Next()
    {
        auto lock = context->Lock();
        auto& socket = *context->Socket();
        if (!socket.is_open()) {
            lock.unlock();
            Done(false);
            return;
        }
        // Never 0, since Next runs only while the answer is shorter than maxBytes: with a limit of
        // 600 and 512 bytes read, 88 remain. An empty read would complete without bringing
        // anything.
        std::size_t room = std::min(buffer.size(), maxBytes - answer.size());
        socket.async_read_some(asio::buffer(buffer.data(), room), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
            // Appended before the error is looked at, so what arrived earlier is still reported
            // when the connection ends. Bytes after the newline in the same read stay in the
            // answer too.
            self->answer.append(self->buffer.data(), n);
            if (ec) {
                // True for an orderly end by the station; a reset or an abort gives false, as a
                // complete answer does.
                self->Done(ec == asio::error::eof);
                return;
            }
            if (self->answer.find('\n') != std::string::npos || self->answer.size() >= self->maxBytes) {
                self->Done(false);
                return;
            }
            self->Next();
        });
    }
};

}

void Tcp::ReadAnswer(const std::shared_ptr<TcpContext>& tcpContext, std::size_t maxBytes)
{
    auto r = std::make_shared<Reading>();
    r->context = tcpContext;
    r->gate = handler_;
    // At least 1, or the first read would have no room.
    r->maxBytes = std::max<std::size_t>(maxBytes, 1);
    r->Next();
}

void Tcp::Abort(const std::shared_ptr<TcpContext>& tcpContext) { ResetSocket(tcpContext); }

std::size_t Tcp::Unacknowledged(const std::shared_ptr<TcpContext>& tcpContext) { return SendQueue(tcpContext); }

void Tcp::ResetSocket(const std::shared_ptr<TcpContext>& tcpContext)
{
    if (!tcpContext)
        return;
    auto lock = tcpContext->Lock();
    auto& socket = tcpContext->Socket();
    if (!socket || !socket->is_open())
        return;
    asio::error_code ignored;
    // Lingering for zero seconds makes the close drop unsent bytes and reset the connection.
    // Pending reads and writes then complete with an error, which ends their Reading or Writing.
    socket->set_option(asio::socket_base::linger(true, 0), ignored);
    socket->close(ignored);
}

std::size_t Tcp::SendQueue(const std::shared_ptr<TcpContext>& tcpContext)
{
    if (!tcpContext)
        return 0;
    auto lock = tcpContext->Lock();
    auto& socket = tcpContext->Socket();
    if (!socket || !socket->is_open())
        return 0;
    // On Linux this counts the bytes in the send queue that the peer has not acknowledged. As 0 is
    // also returned for a closed socket or a failed query, 0 alone does not prove delivery.
    int queued = 0;
    if (::ioctl(socket->native_handle(), SIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

// Called with the context's lock held. The queue is read before the close, because the descriptor
// is gone afterwards; a count of 0 is not recorded.
void Tcp::CloseAfterAnswer(TcpContext& tcpContext)
{
    auto& socket = *tcpContext.Socket();
    int queued = 0;
    if (socket.is_open() && ::ioctl(socket.native_handle(), SIOCOUTQ, &queued) == 0 && queued > 0)
        tcpContext.SetUnacknowledgedAtEnd(static_cast<std::size_t>(queued));
    CloseQuietly(socket);
}

void Tcp::Run(std::function<void()> job)
{
    // The job runs later on a network thread; what it throws is logged and does not reach the
    // caller.
    asio::post(context_, [job = std::move(job)] { Guarded(job); });
}
