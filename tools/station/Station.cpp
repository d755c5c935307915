#include "tools/station/Station.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <iostream>
#include <thread>

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "tools/station/JpegCheck.h"
#include "tools/station/MessageParser.h"
#include "tools/station/Sha256.h"
#include "tools/station/TlsFront.h"
#include "base/secure/SecureWire.h"

namespace station {

using asio::ip::tcp;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {

Clock::duration Seconds(double s)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

double Elapsed(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Number(double v)
{
    std::string s = std::to_string(v);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// How long a refused sender may go on sending before the connection closes.
constexpr auto DRAIN_TIME = std::chrono::seconds(5);
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);

}

// Jobs run one after the other, in the order given, on the checking pool.
// Unlike an asio strand it holds nothing of the pool, so a connection that
// outlives the station (in a handler its io_context still keeps) is safe.
struct Station::Ordered {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool running { false };
};

void Station::InOrder(const std::shared_ptr<Ordered>& line, std::function<void()> job)
{
    {
        std::lock_guard lock(line->mutex);
        line->jobs.push_back(std::move(job));
        if (line->running)
            return;
        line->running = true;
    }
    asio::post(checkPool_, [line] {
        while (true) {
            std::function<void()> next;
            {
                std::lock_guard lock(line->mutex);
                if (line->jobs.empty()) {
                    line->running = false;
                    return;
                }
                next = std::move(line->jobs.front());
                line->jobs.pop_front();
            }
            next();
        }
    });
}

struct Station::Connection {
    Connection(asio::io_context& context, asio::generic::stream_protocol::socket s)
        : socket(std::move(s))
        , watch(context)
    {
    }

    enum class Phase { Header, Waiting, Body, Storing, Answering, Draining, Closed };

    asio::generic::stream_protocol::socket socket;
    asio::steady_timer watch;
    std::optional<SendingDevice> device; // none: plaintext
    std::uint64_t id { 0 };
    std::string sender;
    Phase phase { Phase::Header };
    bool reading { false };
    bool sawEnd { false };

    HeaderScanner scanner;
    Header header;
    std::vector<std::uint8_t> head; // what came before the message's memory was had
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(64 * 1024);
    std::shared_ptr<std::uint8_t[]> body; // the whole message once its size is known
    std::size_t total { 0 };
    std::size_t received { 0 }; // bytes in body
    std::size_t reserved { 0 }; // of the memory budget
    // The message's digest is fed in order on the checking pool while the
    // bytes arrive; each photo is checked there as soon as its last byte is in.
    std::shared_ptr<Ordered> digestLine;
    std::shared_ptr<Sha256> whole;
    std::vector<std::shared_future<PhotoCheck>> checks;

    Clock::time_point accepted { Clock::now() };
    Clock::time_point lastByte { accepted };
    Clock::time_point rateStart { accepted };
    std::size_t bytesIn { 0 };
    std::size_t rateBase { 0 };
    Clock::time_point drainUntil {};
    std::string line;

    bool Receiving() const { return phase == Phase::Header || phase == Phase::Waiting || phase == Phase::Body; }
};

void Station::Received(const Ptr& c, std::size_t from, std::size_t to)
{
    InOrder(c->digestLine, [body = c->body, whole = c->whole, from, to] {
        whole->Update(std::span<const std::uint8_t>(body.get() + from, to - from));
    });
    auto& photos = c->header.photos;
    while (c->checks.size() < photos.size() && photos[c->checks.size()].offset + photos[c->checks.size()].size <= to) {
        auto& p = photos[c->checks.size()];
        auto task = std::make_shared<std::packaged_task<PhotoCheck()>>([body = c->body, offset = p.offset, size = p.size] {
            std::span<const std::uint8_t> bytes(body.get() + offset, size);
            PhotoCheck r;
            r.sha256 = Sha256Hex(bytes);
            r.decodes = JpegDecodes(bytes, r.why);
            r.testCamera = r.decodes && HasTestCameraComment(bytes);
            return r;
        });
        c->checks.push_back(task->get_future().share());
        asio::post(checkPool_, [task] { (*task)(); });
    }
}

Station::Station(asio::io_context& context, StationOptions options, Reports reports, StoreHooks hooks)
    : context_(context)
    , options_(std::move(options))
    , reports_(std::move(reports))
    , store_(options_.out, std::move(hooks))
    , identity_(secure::Identity::LoadOrCreate(store_.Root() / ".station-identity", options_.name))
    , checkPool_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8))
    , pool_(options_.storeThreads)
    , discovery_(context)
    , acceptor_(context)
    , acceptPause_(context)
{
    if (!reports_.stored)
        reports_.stored = [](const std::string& line) { std::cout << line << std::endl; };
    if (!reports_.refused)
        reports_.refused = [](const std::string& line) { std::cerr << line << std::endl; };
    // The folder is ours (locked) from here: what is left in it is from a run that stopped.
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

    tls_ = std::make_unique<TlsFront>(
        context_, options_, identity_,
        [this](asio::generic::stream_protocol::socket s, std::string sender, SendingDevice device) {
            if (stopped_)
                return;
            Admit(std::move(s), std::move(sender), std::move(device));
        },
        [this](const std::string& line) { Report(reports_.refused, line); });

    ReceiveDiscovery();
    Accept();
}

std::uint16_t Station::TlsPort() const { return tls_->Port(); }

Station::~Station()
{
    // Sets handed on are stored before the store goes away; the checks
    // hand sets on to the storing pool, so they end first.
    checkPool_.join();
    pool_.join();
    asio::error_code ignored;
    discovery_.close(ignored);
    acceptor_.close(ignored);
    for (auto& c : connections_)
        c->socket.close(ignored);
}

void Station::Report(const std::function<void(const std::string&)>& to, const std::string& line)
{
    std::lock_guard lock(reportMutex_);
    to(line);
}

void Station::Stop()
{
    asio::post(context_, [this] {
        stopped_ = true;
        asio::error_code ignored;
        discovery_.close(ignored);
        acceptor_.close(ignored);
        acceptPause_.cancel();
        tls_->Stop();
        auto all = connections_;
        for (auto& c : all) {
            if (c->Receiving()) {
                std::string got = std::to_string(c->bytesIn) + " bytes";
                if (c->total)
                    got += " of " + std::to_string(c->total);
                Report(reports_.refused, "dropped " + c->sender + ": the station stopped while receiving (" + got + ")");
            }
            Close(c);
        }
        waiting_.clear();
    });
}

bool Station::CanStoreNow()
{
    auto reason = store_.CannotStoreReason();
    if (reason && reason != cannotStore_)
        Report(reports_.refused, "not answering discovery: " + *reason);
    else if (!reason && cannotStore_)
        Report(reports_.refused, "answering discovery again: " + store_.Root().string() + " can store");
    cannotStore_ = reason;
    return !reason;
}

void Station::ReceiveDiscovery()
{
    discovery_.async_receive_from(asio::buffer(datagram_), datagramSender_, [this](const asio::error_code& ec, std::size_t n) {
        if (ec == asio::error::operation_aborted || stopped_)
            return;
        try {
            if (!ec && std::string_view(reinterpret_cast<const char*>(datagram_.data()), n) == options_.request
                && CanStoreNow()) {
                std::string answer = options_.answerPrefix + ";" + options_.name
                    + secure::AnswerSuffix(identity_.KeyFingerprint(), tls_->Port());
                asio::error_code ignored;
                discovery_.send_to(asio::buffer(answer), datagramSender_, 0, ignored);
            }
        } catch (const std::exception& e) {
            Report(reports_.refused, std::string("discovery: ") + e.what());
        }
        ReceiveDiscovery();
    });
}

void Station::Accept()
{
    acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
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
                Report(reports_.refused, "cannot accept connections: " + ec.message() + "; pausing accepts for 100 ms");
            acceptTroubleLogged_ = true;
            acceptPause_.expires_after(ACCEPT_PAUSE);
            acceptPause_.async_wait([this](const asio::error_code& e) {
                if (!e && !stopped_)
                    Accept();
            });
            return;
        }
        if (acceptTroubleLogged_)
            Report(reports_.refused, "accepting connections again");
        acceptTroubleLogged_ = false;
        try {
            asio::error_code e;
            auto peer = socket.remote_endpoint(e);
            std::string sender = e ? "unknown" : peer.address().to_string() + ":" + std::to_string(peer.port());
            auto protocol = asio::generic::stream_protocol(socket.local_endpoint().protocol());
            Admit(asio::generic::stream_protocol::socket(context_, protocol, socket.release()), sender, std::nullopt);
        } catch (const std::exception& e) {
            Report(reports_.refused, std::string("cannot take a connection: ") + e.what());
        }
        Accept();
    });
}

std::size_t Station::Active() const
{
    return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(), [](const Ptr& c) {
        return c->Receiving() || c->phase == Connection::Phase::Storing;
    }));
}

void Station::Admit(asio::generic::stream_protocol::socket socket, std::string sender, std::optional<SendingDevice> device)
{
    auto c = std::make_shared<Connection>(context_, std::move(socket));
    c->id = nextId_++;
    c->sender = std::move(sender);
    c->device = std::move(device);
    connections_.insert(c);
    if (!c->device && !options_.acceptUnpaired) {
        open_ = connections_.size();
        Watch(c);
        Refuse(c, Refusal::NotPaired, "a plaintext transfer; only paired tablets over TLS, unless --accept-unpaired");
        return;
    }
    open_ = connections_.size();
    if (Active() > options_.maxConnections) {
        // Make room by the oldest that has not even sent its header: a real
        // sender sends that at once, a connection squatting on a slot does not.
        Ptr oldest;
        for (auto& o : connections_)
            if (o != c && o->phase == Connection::Phase::Header && (!oldest || o->id < oldest->id))
                oldest = o;
        std::string over = "over " + std::to_string(options_.maxConnections) + " connections at once";
        if (!oldest) {
            Watch(c);
            Refuse(c, Refusal::Busy, over);
            return;
        }
        Refuse(oldest, Refusal::Busy, over + ", the oldest without a whole header makes room");
    }
    Watch(c);
    Read(c);
}

void Station::Read(const Ptr& c)
{
    using Phase = Connection::Phase;
    asio::mutable_buffer buffer;
    if (c->phase == Phase::Body && c->received < c->total)
        buffer = asio::buffer(c->body.get() + c->received, c->total - c->received);
    else
        buffer = asio::buffer(c->chunk);
    c->reading = true;
    c->socket.async_read_some(buffer, [this, c](const asio::error_code& ec, std::size_t n) {
        c->reading = false;
        if (c->phase == Phase::Closed)
            return;
        try {
            if (c->phase == Phase::Answering || c->phase == Phase::Draining) {
                // Refused: what still comes is read and dropped.
                c->body.reset();
                if (ec) {
                    c->sawEnd = true;
                    if (c->phase == Phase::Draining)
                        Close(c);
                } else {
                    Read(c);
                }
                return;
            }
            if (n > 0) {
                c->bytesIn += n;
                c->lastByte = Clock::now();
                OnBytes(c, n);
                if (c->phase != Phase::Header && c->phase != Phase::Body)
                    return;
            }
            if (ec == asio::error::eof) {
                c->sawEnd = true;
                if (c->phase == Phase::Header) {
                    auto h = c->scanner.Scan(
                        std::string_view(reinterpret_cast<const char*>(c->head.data()), c->head.size()), true);
                    Refuse(c, Refusal::Malformed, h.error.empty() ? "cut in the header" : h.error);
                } else if (c->received < c->total) {
                    Refuse(c, Refusal::Malformed,
                        "cut after " + std::to_string(c->received) + " of " + std::to_string(c->total) + " bytes");
                } else {
                    Finish(c);
                }
                return;
            }
            if (ec) {
                Report(reports_.refused, "dropped " + c->sender + ": connection broken (" + ec.message() + ") after "
                        + std::to_string(c->bytesIn) + " bytes");
                ++refused_;
                Close(c);
                return;
            }
            Read(c);
        } catch (const std::exception& e) {
            if (c->phase != Phase::Closed && c->phase != Phase::Answering && c->phase != Phase::Draining)
                Refuse(c, Refusal::CannotStore, e.what());
        }
    });
}

void Station::OnBytes(const Ptr& c, std::size_t n)
{
    using Phase = Connection::Phase;
    if (c->phase == Phase::Header) {
        c->head.insert(c->head.end(), c->chunk.begin(), c->chunk.begin() + static_cast<long>(n));
        auto h = c->scanner.Scan(std::string_view(reinterpret_cast<const char*>(c->head.data()), c->head.size()), false);
        if (h.state == Header::State::Refused) {
            Refuse(c, Refusal::Malformed, h.error);
        } else if (h.state == Header::State::Complete) {
            c->header = std::move(h);
            HeaderComplete(c);
        }
        return;
    }
    if (c->received < c->total) {
        Received(c, c->received, c->received + n);
        c->received += n;
        return;
    }
    Refuse(c, Refusal::Malformed, "more bytes than the header's sizes");
}

void Station::HeaderComplete(const Ptr& c)
{
    auto& h = c->header;
    if (h.photos.empty()) {
        Refuse(c, Refusal::Malformed, "no photo");
        return;
    }
    c->total = h.size + h.dataSize;
    if (c->total > options_.maxMessageBytes) {
        Refuse(c, Refusal::TooLarge,
            "message of " + std::to_string(c->total) + " bytes, larger than " + std::to_string(options_.maxMessageBytes));
        return;
    }
    if (c->total > options_.maxMemoryBytes) {
        Refuse(c, Refusal::TooLarge,
            "message of " + std::to_string(c->total) + " bytes, more than the memory for transfers ("
                + std::to_string(options_.maxMemoryBytes) + ")");
        return;
    }
    if (auto why = store_.CannotStoreReason()) {
        Refuse(c, store_.FreeBytes() < SetStore::MIN_FREE_BYTES ? Refusal::NoSpace : Refusal::CannotStore, *why);
        return;
    }
    if (store_.FreeBytes() < c->total + SetStore::MIN_FREE_BYTES) {
        Refuse(c, Refusal::NoSpace, "less room on " + store_.Root().string() + " than the set needs");
        return;
    }
    if (waiting_.empty() && memory_ + c->total <= options_.maxMemoryBytes) {
        Reserve(c);
    } else {
        // Not read until there is room: the sender waits in its socket.
        c->phase = Connection::Phase::Waiting;
        waiting_.push_back(c);
    }
}

void Station::Reserve(const Ptr& c)
{
    memory_ += c->total;
    memoryShown_ = memory_;
    c->reserved = c->total;
    c->body = std::shared_ptr<std::uint8_t[]>(std::make_unique_for_overwrite<std::uint8_t[]>(c->total));
    c->digestLine = std::make_shared<Ordered>();
    c->whole = std::make_shared<Sha256>();
    c->phase = Connection::Phase::Body;
    std::size_t have = std::min(c->head.size(), c->total);
    std::memcpy(c->body.get(), c->head.data(), have);
    Received(c, 0, have);
    c->received = have;
    bool extra = c->head.size() > c->total;
    c->head = {};
    if (extra)
        Refuse(c, Refusal::Malformed, "more bytes than the header's sizes");
}

void Station::ReleaseMemory(const Ptr& c)
{
    memory_ -= c->reserved;
    memoryShown_ = memory_;
    c->reserved = 0;
    if (!c->reading && c->phase != Connection::Phase::Storing)
        c->body.reset();
    AdmitWaiters();
}

void Station::AdmitWaiters()
{
    while (!waiting_.empty()) {
        auto c = waiting_.front().lock();
        if (!c || c->phase != Connection::Phase::Waiting) {
            waiting_.pop_front();
            continue;
        }
        if (memory_ + c->total > options_.maxMemoryBytes)
            return;
        waiting_.pop_front();
        Reserve(c);
        if (c->phase == Connection::Phase::Body) {
            // Its wait was ours: time and rate count from now.
            c->lastByte = c->rateStart = Clock::now();
            c->rateBase = c->bytesIn;
            Read(c);
        }
    }
}

void Station::Watch(const Ptr& c)
{
    double shortest = std::min({ options_.idleTimeoutSeconds, options_.headerTimeoutSeconds, 1.0 });
    c->watch.expires_after(std::max(Seconds(shortest / 4), Clock::duration(std::chrono::milliseconds(5))));
    c->watch.async_wait([this, c](const asio::error_code& ec) {
        using Phase = Connection::Phase;
        if (ec || c->phase == Phase::Closed)
            return;
        try {
            if (c->phase == Phase::Draining) {
                if (Clock::now() >= c->drainUntil) {
                    Close(c);
                    return;
                }
            } else if (c->phase == Phase::Header || c->phase == Phase::Body) {
                double rateTime = Elapsed(c->rateStart);
                if (Elapsed(c->lastByte) >= options_.idleTimeoutSeconds) {
                    Refuse(c, Refusal::TooSlow, "idle for " + Number(options_.idleTimeoutSeconds) + " s");
                } else if (c->phase == Phase::Header && Elapsed(c->accepted) >= options_.headerTimeoutSeconds) {
                    Refuse(c, Refusal::TooSlow, "no whole header within " + Number(options_.headerTimeoutSeconds) + " s");
                } else if (options_.minRate > 0 && rateTime >= options_.minRateAfterSeconds
                    && double(c->bytesIn - c->rateBase) / rateTime < options_.minRate) {
                    Refuse(c, Refusal::TooSlow,
                        "slower than " + Number(options_.minRate) + " bytes/s (" + std::to_string(c->bytesIn)
                            + " bytes in " + Number(Elapsed(c->accepted)) + " s)");
                }
            }
            if (c->phase != Phase::Closed)
                Watch(c);
        } catch (const std::exception&) {
            Close(c);
        }
    });
}

void Station::Finish(const Ptr& c)
{
    c->phase = Connection::Phase::Storing;
    SetToStore set;
    set.name = c->header.name;
    set.sender = c->sender;
    set.device = c->device;
    set.when = std::chrono::system_clock::now();
    for (auto& p : c->header.photos)
        set.photos.push_back({ p.kind, std::span<const std::uint8_t>(c->body.get() + p.offset, p.size), {}, false });
    // After the last digest update, store on the storing pool.
    InOrder(c->digestLine, [this, c, set = std::move(set), whole = c->whole, checks = c->checks]() mutable {
        std::string sha;
        try {
            sha = whole->FinishHex();
        } catch (...) {
        }
        asio::post(pool_, [this, c, set = std::move(set), sha, checks = std::move(checks)]() mutable {
            set.messageSha256 = sha;
            Store(c, std::move(set), checks);
        });
    });
}

void Station::Store(const Ptr& c, SetToStore set, const std::vector<std::shared_future<PhotoCheck>>& checks)
{
    std::optional<Refusal> refusal;
    std::string detail;
    try {
        if (set.messageSha256.empty() || checks.size() != set.photos.size())
            throw StoreError(Refusal::CannotStore, "the message's digest failed");
        // The photos are written while their checks finish; the set is only
        // sealed once every one decodes.
        store_.Store(set, [&](SetToStore& s) {
            for (std::size_t i = 0; i < s.photos.size(); ++i) {
                auto check = checks[i].get();
                if (!check.decodes)
                    throw StoreError(Refusal::NotJpeg, s.photos[i].kind + ": " + check.why);
                s.photos[i].sha256 = check.sha256;
                s.photos[i].testCamera = check.testCamera;
            }
        });
        std::string kinds, sizes;
        std::size_t bytes = 0;
        for (auto& p : set.photos) {
            kinds += (kinds.empty() ? "" : ",") + p.kind;
            sizes += (sizes.empty() ? "" : ",") + std::to_string(p.bytes.size());
            bytes += p.bytes.size();
        }
        // The name is in the folder and its manifest, never in the log.
        Report(reports_.stored, SetStore::UtcStamp(set.when) + " stored from " + set.sender + ": "
                + std::to_string(set.photos.size()) + " photos " + kinds + " sizes " + sizes + " ("
                + std::to_string(bytes) + " bytes), set " + SetStore::UtcStamp(set.when) + " with a name of "
                + std::to_string(set.name.size()) + " bytes, in " + store_.Root().string());
        ++stored_;
    } catch (const StoreError& e) {
        refusal = e.refusal();
        detail = e.what();
    } catch (const std::exception& e) {
        refusal = Refusal::CannotStore;
        detail = e.what();
    }
    asio::post(context_, [this, c, refusal, detail, photos = set.photos.size(), sha = set.messageSha256] {
        if (c->phase != Connection::Phase::Storing)
            return;
        try {
            c->phase = Connection::Phase::Answering;
            ReleaseMemory(c);
            c->body.reset();
            if (refusal)
                Refuse(c, *refusal, detail);
            else
                Answer(c, StoredLine(photos, sha), false);
        } catch (const std::exception&) {
            Close(c);
        }
    });
}

void Station::Refuse(const Ptr& c, Refusal reason, const std::string& detail)
{
    Report(reports_.refused, "refused " + c->sender + ": " + std::string(RefusalName(reason)) + " (" + detail + ")");
    ++refused_;
    if (c->phase == Connection::Phase::Waiting)
        c->phase = Connection::Phase::Answering; // leaves the queue at its turn
    ReleaseMemory(c);
    Answer(c, RefusedLine(reason), !c->sawEnd);
}

void Station::Answer(const Ptr& c, std::string line, bool drain)
{
    c->phase = Connection::Phase::Answering;
    c->line = std::move(line);
    asio::async_write(c->socket, asio::buffer(c->line), [this, c, drain](const asio::error_code& ec, std::size_t) {
        if (c->phase == Connection::Phase::Closed)
            return;
        asio::error_code ignored;
        if (ec || !drain || c->sawEnd) {
            c->socket.shutdown(asio::socket_base::shutdown_both, ignored);
            Close(c);
            return;
        }
        // What the sender still has under way must not turn the line into a reset.
        c->socket.shutdown(asio::socket_base::shutdown_send, ignored);
        c->phase = Connection::Phase::Draining;
        c->drainUntil = Clock::now() + DRAIN_TIME;
        if (!c->reading)
            Read(c);
    });
}

void Station::Close(const Ptr& c)
{
    bool storing = c->phase == Connection::Phase::Storing;
    c->phase = Connection::Phase::Closed;
    asio::error_code ignored;
    c->watch.cancel();
    c->socket.close(ignored);
    memory_ -= c->reserved;
    memoryShown_ = memory_;
    c->reserved = 0;
    if (!c->reading && !storing)
        c->body.reset();
    connections_.erase(c);
    open_ = connections_.size();
    if (!stopped_)
        AdmitWaiters();
}

}
