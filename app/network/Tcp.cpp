#include "app/network/Tcp.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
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
    int status = 0;
    char* kind = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string text = (status == 0 && kind) ? kind : typeid(e).name();
    std::free(kind);
    engine::Log::Info(text + ": " + e.what());
}

template<class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        LogFailure(e);
    } catch (...) {
        engine::Log::Info("unknown failure");
    }
}

void CloseQuietly(tcp::socket& s)
{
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
        if (v > std::numeric_limits<std::int32_t>::max() + 1LL)
            throw std::invalid_argument("Connect: the port '" + text + "' is too large");
    }
    v = negative ? -v : v;
    if (v < 0 || v > 65535)
        throw std::invalid_argument("Connect: the port '" + text + "' is outside 0..65535");
    return static_cast<std::int32_t>(v);
}

void Tcp::Connect(const std::string& remoteAddress, const std::string& remotePort)
{
    auto address = asio::ip::make_address(remoteAddress);
    auto port = ParsePort(remotePort);
    Connect(tcp::endpoint(address, static_cast<unsigned short>(port)));
}

void Tcp::Connect(const tcp::endpoint& ipEndPoint)
{
    auto socket = std::make_shared<tcp::socket>(context_);
    auto context = std::make_shared<TcpContext>(socket);
    socket->async_connect(ipEndPoint, [context, gate = handler_](const asio::error_code& ec) {
        context->SetError(ec);
        if (ec)
            CloseQuietly(*context->Socket());
        if (gate)
            Guarded([&] { gate->Call([&](::ITCPHandler& h) { h.ConnectCallback(context); }); });
    });
}

void Tcp::SendData(const std::shared_ptr<TcpContext>& tcpContext, std::shared_ptr<const std::vector<std::uint8_t>> data)
{
    auto socket = tcpContext->Socket();
    auto gate = handler_;
    auto done = [socket, data, gate](const asio::error_code& ec, std::size_t written) {
        Guarded([&] {
            if (ec)
                throw asio::system_error(ec, "SendData");
            auto next = std::make_shared<TcpContext>(socket);
            if (gate)
                gate->Call([&](::ITCPHandler& h) { h.FinishSend(next, static_cast<std::int32_t>(written)); });
        });
        if (ec)
            CloseQuietly(*socket);
    };
    if (!socket || !socket->is_open() || tcpContext->Error()) {
        // A connection that was not made: report as a failed write would.
        auto ec = tcpContext->Error() ? tcpContext->Error() : asio::error::not_connected;
        asio::post(context_, [done, ec] { done(ec, 0); });
        return;
    }
    asio::async_write(*socket, asio::buffer(*data), done);
}

void Tcp::Disconnect(const std::shared_ptr<TcpContext>& tcpContext)
{
    auto socket = tcpContext->Socket();
    if (!socket)
        return;
    asio::post(context_, [socket] {
        Guarded([&] {
            socket->shutdown(tcp::socket::shutdown_both);
            engine::Log::Info("Disconnect");
        });
        // Once the disconnect has ended, made or failed, the descriptor goes.
        CloseQuietly(*socket);
    });
}
