#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <asio/generic/stream_protocol.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "base/secure/Identity.h"
#include "tools/station/Admission.h"
#include "tools/station/Connection.h"
#include "tools/station/DiscoveryResponder.h"
#include "tools/station/SetStore.h"
#include "tools/station/StationLog.h"
#include "tools/station/StationOptions.h"

namespace station {

// The receiving station: answers discovery requests while it can store
// (DiscoveryResponder), takes transfer connections within its limits
// (Admission) and lets each one receive, check, store and answer
// (Connection). This class owns them, the store and the two pools, and
// accepts the connections.
//
// Sockets, timers and all bookkeeping live on the threads that run the
// io_context (the station's strand of work is that context: run it on one
// thread). Checking and storing run on the pools, which never touch a
// socket; their results come back to the context by post.
class Station {
public:
    using Reports = StationLog::Reports;

    // std::runtime_error when the folder cannot be had (another station
    // holds it) or a port cannot be bound.
    Station(asio::io_context& context, StationOptions options, Reports reports = {}, StoreHooks hooks = {});
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The ports really bound (a port of 0 in the options picks a free one).
    std::uint16_t DiscoveryPort() const { return discovery_.Port(); }
    std::uint16_t TransferPort() const { return transferPort_; }
    std::uint16_t TlsPort() const;
    // Made at the first start in DIR/.station-identity/.
    const secure::Identity& Identity() const { return identity_; }
    const std::filesystem::path& Folder() const { return store_.Root(); }

    // Closes everything; a transfer still being received stores nothing and
    // is logged as dropped. Sets already being stored finish. Any thread.
    void Stop();

    std::size_t StoredCount() const { return log_.StoredCount(); }
    std::size_t RefusedCount() const { return log_.RefusedCount(); }
    std::size_t OpenConnections() const { return open_; }
    std::size_t MemoryInFlight() const { return admission_.InUse(); }

private:
    bool CanStoreNow();
    void Accept();
    void Admit(Connection::Socket socket, std::string sender, std::optional<SendingDevice> device);
    std::unique_ptr<class TlsFront> MakeTlsFront();
    void Forget(const std::shared_ptr<Connection>& c);

    asio::io_context& context_;
    StationOptions options_;
    StationLog log_;
    SetStore store_;
    secure::Identity identity_;
    std::unique_ptr<class TlsFront> tls_; // before discovery: its answer names the port
    Admission admission_;
    std::unique_ptr<class DeviceQuota> quota_;
    asio::thread_pool checkPool_;
    asio::thread_pool storePool_;
    DiscoveryResponder discovery_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer acceptPause_;
    asio::ip::tcp::endpoint peer_; // of the connection being accepted
    std::uint16_t transferPort_ { 0 };
    std::set<std::shared_ptr<Connection>> connections_;
    std::optional<std::string> cannotStore_; // the reason last logged
    bool acceptTroubleLogged_ { false };
    std::uint64_t nextId_ { 0 };
    bool stopped_ { false };
    std::atomic<std::size_t> open_ { 0 };
};

}
