/*
 * Sends a discovery request over UDP and delivers the answers to the handler, and finds the
 * device's own IPv4 address. A search opens a fresh socket, arms a receive, sends the request and
 * re-arms after each datagram until the socket is closed or replaced. The state lives in a Core
 * that pending receives share, so a completion can run after the Udp object is gone. The core's
 * mutex is not recursive: the methods take it themselves and must not be called with it held.
 */
#include "app/network/Udp.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <mutex>
#include <stdexcept>

#include <asio/buffer.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/NetworkThreads.h"

using asio::ip::udp;

struct Udp::Core {
    explicit Core(asio::io_context& c)
        : context(c)
    {
    }
    asio::io_context& context;
    // Guards udpclient and every operation started on or closing a socket:
    // the frame loop closes while a network thread re-arms.
    std::mutex mutex;
    // Null before the first search. A closed socket stays here until the next InitUdp, so a null
    // check alone does not show that it can be used.
    std::shared_ptr<udp::socket> udpclient;
    // Atomic, as it is read and written without the mutex.
    std::atomic<bool> isSearch { false };
    std::shared_ptr<Gate> handler;
    udp::endpoint destination { asio::ip::make_address_v4(DEFAULT_ADDRESS), DEFAULT_PORT };
};

namespace {

asio::io_context& CurrentContext()
{
    auto* e = engine::Engine::Current();
    if (!e)
        throw std::logic_error("Udp: no engine to run the network on");
    return e->Network().Context();
}

void CloseQuietly(udp::socket& s)
{
    asio::error_code ignored;
    s.close(ignored);
}

}

Udp::Udp()
    : Udp(CurrentContext())
{
}

Udp::Udp(asio::io_context& context)
    : core_(std::make_shared<Core>(context))
{
}

// Closing makes the pending receive fail, which ends its cycle. A receive that had already
// completed may still reach the handler afterwards.
Udp::~Udp()
{
    std::lock_guard lock(core_->mutex);
    core_->isSearch = false;
    if (core_->udpclient)
        CloseQuietly(*core_->udpclient);
}

std::shared_ptr<Udp::Gate> Udp::IUDPHandler() const
{
    std::lock_guard lock(core_->mutex);
    return core_->handler;
}

void Udp::SetIUDPHandler(std::shared_ptr<Gate> handler)
{
    std::lock_guard lock(core_->mutex);
    core_->handler = std::move(handler);
}

void Udp::SetDestination(const std::string& address, std::uint16_t port)
{
    // Parsed before the lock and the assignment: text that does not parse throws and leaves the
    // old destination in place.
    auto parsed = asio::ip::make_address_v4(address);
    std::lock_guard lock(core_->mutex);
    core_->destination = udp::endpoint(parsed, port);
}

bool Udp::IsSearch() const { return core_->isSearch; }

void Udp::SendMessageAndWaitAnswer(const std::string& data)
{
    // A running search would otherwise keep its socket open for ever.
    if (core_->isSearch)
        StopSearch();
    InitUdp();
    std::shared_ptr<udp::socket> socket;
    {
        std::lock_guard lock(core_->mutex);
        socket = core_->udpclient;
    }
    // Armed before the request goes, and re-armed for as long as this is
    // the search's socket: an answer can come back before this returns.
    core_->isSearch = true;
    StartReceive(core_, socket);
    try {
        SendMessage(data);
    } catch (...) {
        // Closing the socket also ends the receive armed above; the caller gets the send's
        // exception and no search is left running.
        core_->isSearch = false;
        std::lock_guard lock(core_->mutex);
        CloseQuietly(*socket);
        throw;
    }
}

// Sends again from the search's own socket, so the answers come back to the port whose receive is
// armed. Unlike the first send, a failure is logged and not thrown.
void Udp::Repeat(const std::string& data)
{
    if (!core_->isSearch)
        return;
    // Held across the check and the send, so the socket cannot be closed between them.
    std::lock_guard lock(core_->mutex);
    if (!core_->udpclient || !core_->udpclient->is_open())
        return;
    asio::error_code ec;
    core_->udpclient->send_to(asio::buffer(data), core_->destination, 0, ec);
    if (ec)
        engine::Log::Info("The discovery request could not be sent again: " + ec.message());
}

void Udp::StopSearch()
{
    core_->isSearch = false;
    Close();
}

void Udp::Close()
{
    std::lock_guard lock(core_->mutex);
    if (core_->udpclient)
        CloseQuietly(*core_->udpclient);
}

// The socket is set up in a local variable first, so a failure throws with the previous one still
// in place. It is not bound here; the first send gives it a port.
void Udp::InitUdp()
{
    auto socket = std::make_shared<udp::socket>(core_->context);
    socket->open(udp::v4());
    // Without this option the system refuses to send to a broadcast address.
    socket->set_option(asio::socket_base::broadcast(true));
    std::lock_guard lock(core_->mutex);
    core_->udpclient = std::move(socket);
}

void Udp::SendMessage(const std::string& data)
{
    engine::Log::Info("Start send buffer");
    std::lock_guard lock(core_->mutex);
    // Needs InitUdp to have run, and throws when the send fails.
    core_->udpclient->send_to(asio::buffer(data), core_->destination);
}

// Static and working on the core, so it does not depend on the Udp object being alive.
void Udp::StartReceive(const std::shared_ptr<Core>& core, const std::shared_ptr<udp::socket>& socket)
{
    struct Receive {
        std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(RECEIVE_BUFFER);
        udp::endpoint sender;
    };
    // New for each receive, because the handler is given the buffer by move. The completion's copy
    // keeps the buffer and the sender alive while the receive is pending.
    auto receive = std::make_shared<Receive>();
    std::lock_guard lock(core->mutex);
    // Stops the cycle when the socket was closed while the last datagram was being handled.
    if (!socket->is_open())
        return;
    socket->async_receive_from(asio::buffer(receive->buffer), receive->sender,
        [core, socket, receive](const asio::error_code& ec, std::size_t size) {
            // A failed receive (the one pending when the socket closes) ends
            // this socket's cycle: nothing delivered, nothing re-armed.
            if (ec)
                return;
            std::shared_ptr<Gate> gate;
            {
                // The gate is copied under the lock and called outside it, so ReceiveData can call
                // StopSearch, which takes the mutex.
                std::lock_guard lock(core->mutex);
                gate = core->handler;
            }
            if (gate) {
                // Cut to the datagram's length; without it the handler would see the whole buffer.
                receive->buffer.resize(size);
                std::string address = receive->sender.address().is_v4()
                    ? receive->sender.address().to_v4().to_string()
                    : receive->sender.address().to_string();
                gate->Call([&](::IUDPHandler& h) { h.ReceiveData(std::move(receive->buffer), std::move(address)); });
            }
            // Only the search's own socket is re-armed, so a socket never
            // holds two receives even when a newer search replaced it.
            bool current;
            {
                std::lock_guard lock(core->mutex);
                current = core->udpclient == socket;
            }
            if (current)
                StartReceive(core, socket);
        });
}

bool Udp::IPIsValid(const AddressInfo& address) { return address.ipv4 && !address.loopback; }

// Picks the interface that is up, has a usable address and has received the most bytes. With A at
// 900 but loopback only, and B and C at 500 each, A leaves best at 0, B sets it to 500 and C is
// skipped, so B wins. An interface with 0 bytes is not chosen.
std::optional<std::string> Udp::GetIPAddress(const std::vector<InterfaceInfo>& interfaces)
{
    std::uint64_t best = 0;
    std::optional<std::string> result;
    for (auto& i : interfaces) {
        if (!i.up || i.receivedBytes <= best)
            continue;
        for (auto& a : i.addresses) {
            if (IPIsValid(a)) {
                // Raised only for a usable address, so a busy interface without one does not hide
                // the others. Of several usable addresses, the last is kept.
                best = i.receivedBytes;
                result = a.address;
            }
        }
    }
    return result;
}

std::optional<std::string> Udp::GetIPAddress() { return GetIPAddress(ListInterfaces()); }

std::vector<Udp::InterfaceInfo> Udp::ListInterfaces()
{
    std::vector<InterfaceInfo> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    // getifaddrs gives an entry per address, so entries are merged by name. The returned reference
    // holds until the next push_back, and is used before the next call.
    auto find = [&](const std::string& name) -> InterfaceInfo& {
        for (auto& i : out)
            if (i.name == name)
                return i;
        InterfaceInfo info;
        info.name = name;
        std::ifstream operstate("/sys/class/net/" + name + "/operstate");
        std::string state;
        operstate >> state;
        // An operstate that cannot be read, or one such as "unknown", which Linux gives for
        // loopback, counts as not up.
        info.up = state == "up";
        std::ifstream rx("/sys/class/net/" + name + "/statistics/rx_bytes");
        rx >> info.receivedBytes;
        out.push_back(std::move(info));
        return out.back();
    };
    for (auto* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        // Looked up before the family check, so an interface without IPv4 is still listed.
        auto& info = find(a->ifa_name);
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        // address_v4 takes the number in host order, while the kernel's structure holds network
        // order.
        asio::ip::address_v4 v4(ntohl(in->sin_addr.s_addr));
        info.addresses.push_back({ v4.to_string(), true, v4.is_loopback() });
    }
    // The names and addresses were copied into strings, so nothing in the result points into the
    // list.
    freeifaddrs(list);
    return out;
}
