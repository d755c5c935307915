#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/generic/stream_protocol.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "base/MessageParser.h"
#include "base/Sha256.h"
#include "tools/station/JpegStream.h"
#include "tools/station/SetStore.h"
#include "tools/station/StationOptions.h"

namespace station {

class Admission;
class Connection;
class StationLog;

// What a connection uses of its station, which outlives every use: the
// station closes its connections before it goes and joins its pools.
struct ConnectionServices {
    asio::io_context& context;
    const StationOptions& options;
    SetStore& store;
    Admission& admission;
    StationLog& log;
    asio::thread_pool& checkPool; // digests and JPEG checks while receiving
    asio::thread_pool& storePool; // storing, --store-threads
    // Once the connection has closed: the station forgets it.
    std::function<void(const std::shared_ptr<Connection>&)> closed;
    class DeviceQuota* quota { nullptr };
};

// One transfer connection, from the accept to the close: the bytes arrive
// here and the verdict leaves from here. It reads the header while it
// comes, checks the limits once the header is whole, receives the body into
// one buffer (digest and JPEG checks run on the checking pool while the
// bytes come in), hands the set
// to the storing pool once the sender half-closes, and writes the one
// verdict line. The buffer's pages are only touched as bytes land in them,
// so its memory is had from the budget a chunk ahead of the bytes, and the
// connection stops reading, idle clock stopped, while the budget has no
// room for its next chunk. A time watch refuses it as too slow when it goes idle (from
// its last byte), has no whole header in time or falls under the rate.
//
// Everything but the checks and the storing runs on the station's
// io_context, one thread at a time.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    enum class Phase { Header, Waiting, Body, Storing, Answering, Draining, Closed };
    using Clock = std::chrono::steady_clock;
    // How much of the memory budget a message asks for at a time.
    static constexpr std::size_t MEMORY_CHUNK = std::size_t(1) << 20;

    // `socket`: a TCP connection, or the station's end of a socket pair the
    // TLS port relays a paired tablet's conversation through (`device`).
    using Socket = asio::generic::stream_protocol::socket;
    Connection(ConnectionServices services, Socket socket, std::uint64_t id, std::string sender,
        std::optional<SendingDevice> device = std::nullopt);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts the time watch and the reading.
    void Start();
    // Answers with the refusal (after draining what the sender still sends).
    void Refuse(base::Refusal reason, const std::string& detail);
    // The budget had room for the next `bytes` of the message that waited:
    // it is read from now.
    void MemoryGranted(std::size_t bytes);
    // The station stops: one still receiving is logged as dropped.
    void StationStopping();
    // The station goes: nothing of this connection runs any more.
    void Abandon();

    std::uint64_t Id() const { return id_; }
    const std::string& Sender() const { return sender_; }
    // Whose share of the memory it uses: the paired tablet's id, or empty
    // for the unpaired senders together.
    std::string Owner() const { return device_ ? device_->id : std::string(); }
    Phase CurrentPhase() const { return phase_; }
    bool Receiving() const { return phase_ == Phase::Header || phase_ == Phase::Waiting || phase_ == Phase::Body; }

private:
    using Ptr = std::shared_ptr<Connection>;
    struct Ordered;
    // What checking one photo found, off the receiving thread: its digest
    // and mark, which the manifest needs, and apart from them (a job of its
    // own, far longer) whether it decodes, which only the rename waits for.
    struct PhotoDigest {
        std::string sha256;
        bool testCamera { false };
    };
    using PhotoDecode = JpegStream::Verdict;
    struct PhotoCheck {
        std::shared_future<PhotoDigest> digest;
        std::shared_future<PhotoDecode> decode;
    };

    void Read();
    void OnBytes(std::size_t n);
    void HeaderComplete();
    bool AskMemory(std::size_t bytes);
    void BodyReserved();
    void ReleaseMemory();
    void Watch();
    void Received(std::size_t from, std::size_t to);
    void StopChecks();
    void Finish();
    struct Writing;
    void Store(SetToStore set, const std::vector<PhotoCheck>& checks, const std::shared_ptr<Writing>& writing);
    void Answer(std::string line, bool drain);
    void Close();
    void InOrder(std::function<void()> job);
    static void InOrder(const std::shared_ptr<Ordered>& line, asio::thread_pool& pool, std::function<void()> job);

    ConnectionServices services_;
    Socket socket_;
    std::optional<SendingDevice> device_; // none: plaintext
    std::size_t quotaClaimed_ { 0 };
    std::atomic<bool> setStored_ { false };
    asio::steady_timer watch_;
    std::uint64_t id_;
    std::string sender_;
    Phase phase_ { Phase::Header };
    bool reading_ { false };
    bool sawEnd_ { false };

    base::HeaderScanner scanner_;
    base::Header header_;
    std::vector<std::uint8_t> head_; // what came before the message's memory was had
    std::vector<std::uint8_t> chunk_ = std::vector<std::uint8_t>(64 * 1024);
    std::shared_ptr<std::uint8_t[]> body_; // the whole message once its size is known
    std::size_t total_ { 0 };
    std::size_t received_ { 0 }; // bytes in body_
    std::size_t reserved_ { 0 }; // of the memory budget: received_ and the chunk coming
    // The message's digest is fed in order on the checking pool while the
    // bytes arrive, each photo's on a line of its own, and each photo's
    // decode: all of them are had soon after its last byte is in.
    std::shared_ptr<Ordered> digestLine_;
    std::shared_ptr<base::Sha256> whole_;
    std::shared_ptr<Ordered> photoLine_;
    std::shared_ptr<base::Sha256> photoSha_; // of the photo arriving
    std::vector<PhotoCheck> checks_;
    std::vector<std::shared_ptr<JpegStream>> streams_; // the photos' decodes, fed as they arrive
    // The photos are written into the set's folder as they arrive, in
    // order on the storing pool, which then stores the set.
    std::shared_ptr<Ordered> writeLine_;
    std::shared_ptr<Writing> writing_;

    Clock::time_point accepted_ { Clock::now() };
    Clock::time_point lastByte_ { accepted_ };
    Clock::time_point rateStart_ { accepted_ };
    std::size_t bytesIn_ { 0 };
    std::size_t rateBase_ { 0 };
    Clock::time_point waitingSince_ {};
    Clock::time_point drainUntil_ {};
    std::string line_;
};

}
