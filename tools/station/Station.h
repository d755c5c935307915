#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <asio/generic/stream_protocol.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "tools/station/SetStore.h"
#include "base/secure/Identity.h"
#include "tools/station/StationOptions.h"
#include "tools/station/Verdict.h"

namespace station {

// The receiving station: answers discovery requests with "<prefix>;<name>"
// while it can store, receives each transfer until its sender half-closes,
// checks it as it arrives (digest and JPEG checks on a pool of checking
// threads while the bytes come in), stores it on a pool of storing threads
// and then writes its verdict line on the same connection.
//
// Sockets, timers and all bookkeeping live on the threads that run the
// io_context (the station's strand of work is that context: run it on one
// thread). Checking and writing run on the pools, which never touch a
// socket; their results come back to the context by post.
class Station {
public:
    struct Reports {
        // One line per stored set (time, sender, kinds, sizes, folder).
        std::function<void(const std::string&)> stored;
        // One line per refused or dropped message or connection (reason and
        // sender), and the station's own troubles (descriptors, folder).
        std::function<void(const std::string&)> refused;
    };

    // std::runtime_error when the folder cannot be had (another station
    // holds it) or a port cannot be bound.
    Station(asio::io_context& context, StationOptions options, Reports reports = {}, StoreHooks hooks = {});
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The ports really bound (a port of 0 in the options picks a free one).
    std::uint16_t DiscoveryPort() const { return discoveryPort_; }
    std::uint16_t TransferPort() const { return transferPort_; }
    std::uint16_t TlsPort() const;
    // Made at the first start in DIR/.station-identity/.
    const secure::Identity& Identity() const { return identity_; }
    const std::filesystem::path& Folder() const { return store_.Root(); }

    // Closes everything; a transfer still being received stores nothing and
    // is logged as dropped. Sets already being stored finish. Any thread.
    void Stop();

    std::size_t StoredCount() const { return stored_; }
    std::size_t RefusedCount() const { return refused_; }
    std::size_t OpenConnections() const { return open_; }
    std::size_t MemoryInFlight() const { return memoryShown_; }

    struct Connection;

private:
    // What checking one photo found, off the receiving thread.
    struct PhotoCheck {
        bool decodes { false };
        std::string why;
        bool testCamera { false };
        std::string sha256;
    };

    using Ptr = std::shared_ptr<Connection>;

    void ReceiveDiscovery();
    bool CanStoreNow();
    void Accept();
    void Admit(asio::generic::stream_protocol::socket socket, std::string sender, std::optional<SendingDevice> device);
    void Read(const Ptr& c);
    void OnBytes(const Ptr& c, std::size_t n);
    void HeaderComplete(const Ptr& c);
    void Reserve(const Ptr& c);
    void ReleaseMemory(const Ptr& c);
    void AdmitWaiters();
    void Watch(const Ptr& c);
    struct Ordered;
    void InOrder(const std::shared_ptr<Ordered>& line, std::function<void()> job);
    void Received(const Ptr& c, std::size_t from, std::size_t to);
    void Finish(const Ptr& c);
    void Store(const Ptr& c, SetToStore set, const std::vector<std::shared_future<PhotoCheck>>& checks);
    void Stored(const Ptr& c, std::size_t photos, const std::string& sha);
    void Refuse(const Ptr& c, Refusal reason, const std::string& detail);
    void Answer(const Ptr& c, std::string line, bool drain);
    void Drain(const Ptr& c);
    void Close(const Ptr& c);
    std::size_t Active() const;
    void Report(const std::function<void(const std::string&)>& to, const std::string& line);

    asio::io_context& context_;
    StationOptions options_;
    Reports reports_;
    std::mutex reportMutex_;
    SetStore store_;
    secure::Identity identity_;
    std::unique_ptr<class TlsFront> tls_;
    asio::thread_pool checkPool_; // digests and JPEG checks while receiving
    asio::thread_pool pool_; // storing, --store-threads
    asio::ip::udp::socket discovery_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer acceptPause_;
    std::uint16_t discoveryPort_ { 0 };
    std::uint16_t transferPort_ { 0 };
    std::array<std::uint8_t, 2048> datagram_ {};
    asio::ip::udp::endpoint datagramSender_;
    std::set<Ptr> connections_;
    std::deque<std::weak_ptr<Connection>> waiting_; // for memory, oldest first
    std::size_t memory_ { 0 };
    std::optional<std::string> cannotStore_; // the reason last logged
    bool acceptTroubleLogged_ { false };
    std::uint64_t nextId_ { 0 };
    bool stopped_ { false };
    std::atomic<std::size_t> stored_ { 0 };
    std::atomic<std::size_t> refused_ { 0 };
    std::atomic<std::size_t> open_ { 0 };
    std::atomic<std::size_t> memoryShown_ { 0 };
};

}
