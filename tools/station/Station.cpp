/*
 * Brings connections from the plaintext acceptor and from the TLS front to Admit, which makes a
 * Connection, keeps it in connections_ and starts or refuses it by the pairing rule and the
 * connection limit. A connection leaves that set through Forget, the callback it is handed. The
 * acceptor, the pause timer, the set and stopped_ belong to the io_context, so Stop posts its work
 * there. The pools are joined in the destructor before the members they use go away.
 */
#include "tools/station/Station.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <asio/post.hpp>

#include "base/secure/SecureWire.h"
#include "tools/station/TlsFront.h"
#include "tools/station/DeviceQuota.h"

namespace station {

using asio::ip::tcp;

namespace {

// The log line in Accept spells this time out, so the two change together.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);

// A checking thread per core the station may run on: the decode checks are
// what a set waits for, and each strip of a photo is a job of its own.
std::size_t CheckThreads()
{
    // The affinity mask holds only the cores this process may use: pinned to 4 of 32 cores, the
    // station gets 4 threads.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max<std::size_t>(2, std::size_t(CPU_COUNT(&set)));
    // Used when the mask cannot be read. hardware_concurrency may return 0, which the floor of 2
    // covers.
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}

// Members are built in the order the header declares them, and the initialisers lean on it:
// identity_ needs the root of store_, MakeTlsFront needs identity_, and discovery_ puts the key
// fingerprint and the port of tls_ into its answer. The storing pool takes the larger number: 2
// store threads and 16 connections make 16 threads.
Station::Station(asio::io_context& context, StationOptions options, Reports reports, StoreHooks hooks)
    : context_(context)
    , options_(std::move(options))
    , log_(std::move(reports))
    , store_(options_.out, std::move(hooks))
    , identity_(secure::Identity::LoadOrCreate(store_.Root() / ".station-identity", options_.name))
    , tls_(MakeTlsFront())
    , admission_(options_.maxConnections, options_.maxMemoryBytes)
    , checkPool_(CheckThreads())
    , storePool_(std::max(options_.storeThreads, options_.maxConnections))
    , discovery_(context, asio::ip::make_address_v4(options_.listen), options_.discoveryPort, options_.request,
          options_.answerPrefix + ";" + options_.name + secure::AnswerSuffix(identity_.KeyFingerprint(), tls_->Port()), log_, [this] { return CanStoreNow(); })
    , acceptor_(context)
    , acceptPause_(context)
{
    // The folder is ours (locked) from here: what is left in it is from a run that stopped.
    store_.RemoveLeftovers();
    // Admit hands this pointer to each connection, so it is set before accepting begins.
    quota_ = std::make_unique<DeviceQuota>(store_.Root(), options_.deviceQuotaBytes);

    tcp::endpoint transfer(asio::ip::make_address_v4(options_.listen), options_.transferPort);
    acceptor_.open(transfer.protocol());
    // Lets a restarted station bind while connections of the last run linger in TIME_WAIT.
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(transfer);
    acceptor_.listen();
    transferPort_ = acceptor_.local_endpoint().port();

    // The transfer port is already listening, so a sender that connects right after an answer
    // waits in the backlog until it is accepted.
    discovery_.Start();
    Accept();
}

std::unique_ptr<TlsFront> Station::MakeTlsFront()
{
    return std::make_unique<TlsFront>(
        context_, options_, identity_,
        [this](Connection::Socket s, std::string sender, SendingDevice device) {
            // A connection delivered after Stop would miss its round of StationStopping; returning
            // destroys the socket instead.
            if (stopped_)
                return;
            try {
                Admit(std::move(s), std::move(sender), std::move(device));
            } catch (const std::exception& e) {
                log_.Refused(std::string("cannot take a TLS connection: ") + e.what());
            }
        },
        [this](const std::string& line) { log_.Refused(line); });
}

std::uint16_t Station::TlsPort() const { return tls_->Port(); }

Station::~Station()
{
    // Sets handed on are stored before the store goes away; the checks
    // hand sets on to the storing pool, so they end first.
    checkPool_.join();
    storePool_.join();
    asio::error_code ignored;
    acceptor_.close(ignored);
    for (auto& c : connections_)
        c->Abandon();
}

// Returns before anything is closed: the context has to keep running, and the station has to live,
// until the posted work is done.
void Station::Stop()
{
    asio::post(context_, [this] {
        // Set first, for handlers already queued with a success code that cancelling no longer
        // reaches.
        stopped_ = true;
        discovery_.Stop();
        tls_->Stop();
        asio::error_code ignored;
        acceptor_.close(ignored);
        acceptPause_.cancel();
        admission_.Close();
        // A copy, because Forget erases from connections_ and would upset a loop over the set
        // itself.
        auto all = connections_;
        for (auto& c : all)
            c->StationStopping();
    });
}

// Logs changes only: fifty requests met by the same reason give one line, a new reason gives
// another, and recovery one more.
bool Station::CanStoreNow()
{
    auto reason = store_.CannotStoreReason();
    if (reason && reason != cannotStore_)
        log_.Refused("not answering discovery: " + *reason);
    else if (!reason && cannotStore_)
        log_.Refused("answering discovery again: " + store_.Root().string() + " can store");
    cannotStore_ = reason;
    return !reason;
}

// One accept is outstanding at a time, since peer_ is shared by them. Unless the station stops,
// each outcome leads to the next accept, at once or after the pause.
void Station::Accept()
{
    acceptor_.async_accept(peer_, [this](const asio::error_code& ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || stopped_)
            return;
        bool outOfResources = ec == asio::error::no_descriptors || ec.value() == ENFILE
            || ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
        if (ec && !outOfResources) {
            // A connection that went before it was taken: nothing to say.
            Accept();
            return;
        }
        if (ec) {
            // Out of descriptors (or the like): retrying at once would spin.
            if (!acceptTroubleLogged_)
                log_.Refused("cannot accept connections: " + ec.message() + "; pausing accepts for 100 ms");
            acceptTroubleLogged_ = true;
            acceptPause_.expires_after(ACCEPT_PAUSE);
            // Stop cancels this wait; if the timer had already expired, the handler comes without
            // an error and stopped_ ends it.
            acceptPause_.async_wait([this](const asio::error_code& e) {
                if (!e && !stopped_)
                    Accept();
            });
            return;
        }
        if (acceptTroubleLogged_)
            log_.Refused("accepting connections again");
        acceptTroubleLogged_ = false;
        // An exception leaving this handler would come out of io_context::run and skip the Accept
        // below, which ends accepting.
        try {
            // The protocol is read first, because release takes the descriptor out of socket.
            auto protocol = asio::generic::stream_protocol(socket.local_endpoint().protocol());
            Admit(Connection::Socket(context_, protocol, socket.release()),
                peer_.address().to_string() + ":" + std::to_string(peer_.port()), std::nullopt);
        } catch (const std::exception& e) {
            log_.Refused(std::string("cannot take a connection: ") + e.what());
        }
        // Admit has its copy of the peer's address by now, so the next accept may overwrite peer_.
        Accept();
    });
}

// An empty device means plaintext. The connection joins connections_ before any refusal, so Forget
// is the way out for refused ones too. Refuse is called on started connections: a newcomer is
// started just before it, an older one was started when it was admitted.
void Station::Admit(Connection::Socket socket, std::string sender, std::optional<SendingDevice> device)
{
    ConnectionServices services { context_, options_, store_, admission_, log_, checkPool_, storePool_,
        [this](const std::shared_ptr<Connection>& c) { Forget(c); }, quota_.get() };
    bool plaintext = !device;
    auto c = std::make_shared<Connection>(std::move(services), std::move(socket), nextId_++, std::move(sender), std::move(device));
    connections_.insert(c);
    open_ = connections_.size();
    if (plaintext && !options_.acceptUnpaired) {
        c->Start();
        c->Refuse(base::Refusal::NotPaired, "a plaintext transfer; only paired tablets over TLS, unless --accept-unpaired");
        return;
    }
    if (auto busy = admission_.OneTooMany(c, connections_)) {
        std::string over = "over " + std::to_string(admission_.MaxConnections()) + " connections at once";
        if (busy == c) {
            c->Start();
            c->Refuse(base::Refusal::Busy, over);
            return;
        }
        busy->Refuse(base::Refusal::Busy, over + ", the oldest without a whole header makes room");
    }
    c->Start();
}

// open_ repeats the set's size as an atomic, so OpenConnections can be read from other threads.
void Station::Forget(const std::shared_ptr<Connection>& c)
{
    connections_.erase(c);
    open_ = connections_.size();
}

}
