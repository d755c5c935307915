#include "tools/station/Station.h"

#include <chrono>
#include <iostream>

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace station {

using asio::ip::tcp;
using asio::ip::udp;

struct Station::Connection {
    explicit Connection(asio::io_context& c)
        : socket(c)
        , idle(c)
    {
    }
    tcp::socket socket;
    asio::steady_timer idle;
    std::string sender;
    std::vector<std::uint8_t> message;
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(256 * 1024);
    bool done { false };
};

Station::Station(asio::io_context& context, StationOptions options, Reports reports)
    : context_(context)
    , options_(std::move(options))
    , reports_(std::move(reports))
    , store_(options_.out)
    , discovery_(context)
    , acceptor_(context)
{
    if (!reports_.stored)
        reports_.stored = [](const std::string& line) { std::cout << line << std::endl; };
    if (!reports_.refused)
        reports_.refused = [](const std::string& line) { std::cerr << line << std::endl; };
    store_.RemoveLeftovers();
    auto address = asio::ip::make_address_v4(options_.listen);

    discovery_.open(udp::v4());
    discovery_.set_option(asio::socket_base::reuse_address(true));
    discovery_.bind(udp::endpoint(address, options_.discoveryPort));
    discoveryPort_ = discovery_.local_endpoint().port();

    tcp::endpoint transfer(address, options_.transferPort);
    acceptor_.open(transfer.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(transfer);
    acceptor_.listen();
    transferPort_ = acceptor_.local_endpoint().port();

    ReceiveDiscovery();
    Accept();
}

Station::~Station()
{
    asio::error_code ignored;
    discovery_.close(ignored);
    acceptor_.close(ignored);
    for (auto& c : connections_)
        c->socket.close(ignored);
}

void Station::Stop()
{
    asio::post(context_, [this] {
        stopped_ = true;
        asio::error_code ignored;
        discovery_.close(ignored);
        acceptor_.close(ignored);
        auto all = connections_;
        for (auto& c : all)
            Close(c);
    });
}

void Station::ReceiveDiscovery()
{
    discovery_.async_receive_from(asio::buffer(datagram_), datagramSender_, [this](const asio::error_code& ec, std::size_t n) {
        if (ec == asio::error::operation_aborted || stopped_)
            return;
        if (!ec && std::string_view(reinterpret_cast<const char*>(datagram_.data()), n) == options_.request) {
            std::string answer = options_.answerPrefix + ";" + options_.name;
            asio::error_code ignored;
            discovery_.send_to(asio::buffer(answer), datagramSender_, 0, ignored);
        }
        ReceiveDiscovery();
    });
}

void Station::Accept()
{
    auto c = std::make_shared<Connection>(context_);
    acceptor_.async_accept(c->socket, [this, c](const asio::error_code& ec) {
        if (ec == asio::error::operation_aborted || stopped_)
            return;
        if (!ec) {
            asio::error_code e;
            auto peer = c->socket.remote_endpoint(e);
            c->sender = e ? "unknown" : peer.address().to_string() + ":" + std::to_string(peer.port());
            if (connections_.size() >= options_.maxConnections) {
                reports_.refused("refused " + c->sender + ": more than " + std::to_string(options_.maxConnections)
                    + " connections at once");
                ++refused_;
                c->socket.close(e);
            } else {
                connections_.insert(c);
                open_ = connections_.size();
                ArmIdle(c);
                Read(c);
            }
        }
        Accept();
    });
}

void Station::ArmIdle(const std::shared_ptr<Connection>& c)
{
    c->idle.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options_.idleTimeoutSeconds)));
    c->idle.async_wait([this, c](const asio::error_code& ec) {
        if (ec || c->done)
            return;
        Refuse(c, "idle for " + std::to_string(options_.idleTimeoutSeconds) + " s");
    });
}

void Station::Read(const std::shared_ptr<Connection>& c)
{
    c->socket.async_read_some(asio::buffer(c->chunk), [this, c](const asio::error_code& ec, std::size_t n) {
        if (c->done)
            return;
        if (n > 0) {
            if (c->message.size() + n > options_.maxMessageBytes) {
                Refuse(c, "message larger than " + std::to_string(options_.maxMessageBytes) + " bytes");
                return;
            }
            c->message.insert(c->message.end(), c->chunk.begin(), c->chunk.begin() + static_cast<long>(n));
        }
        if (ec == asio::error::eof) {
            Finish(c);
            return;
        }
        if (ec) {
            Refuse(c, "connection broken: " + ec.message());
            return;
        }
        ArmIdle(c);
        Read(c);
    });
}

void Station::Finish(const std::shared_ptr<Connection>& c)
{
    auto parsed = ParseMessage(c->message);
    if (!parsed.ok) {
        Refuse(c, parsed.error);
        return;
    }
    try {
        auto when = std::chrono::system_clock::now();
        auto folder = store_.Store(parsed, c->message, c->sender, when);
        std::string kinds, sizes;
        for (auto& p : parsed.photos) {
            kinds += (kinds.empty() ? "" : ",") + p.kind;
            sizes += (sizes.empty() ? "" : ",") + std::to_string(p.size);
        }
        reports_.stored(SetStore::UtcStamp(when) + " stored from " + c->sender + " kinds " + (kinds.empty() ? "-" : kinds)
            + " sizes " + (sizes.empty() ? "-" : sizes) + " in " + folder.string());
        ++stored_;
    } catch (const std::exception& e) {
        Refuse(c, std::string("cannot store: ") + e.what());
        return;
    }
    Close(c);
}

void Station::Refuse(const std::shared_ptr<Connection>& c, const std::string& reason)
{
    reports_.refused("refused " + c->sender + ": " + reason);
    ++refused_;
    Close(c);
}

void Station::Close(const std::shared_ptr<Connection>& c)
{
    c->done = true;
    asio::error_code ignored;
    c->idle.cancel();
    c->socket.close(ignored);
    c->message.clear();
    c->message.shrink_to_fit();
    connections_.erase(c);
    open_ = connections_.size();
}

}
