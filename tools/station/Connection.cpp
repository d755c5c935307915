/*
 * Receives one message over a socket, checks and writes it while it arrives, and answers with one
 * line. Read hands bytes to OnBytes, which scans the header and then passes body ranges to
 * Received; digests and decoding run on checkPool and file writes on storePool, with digests and
 * writes kept in order by InOrder. At the end of the stream Finish chains Store behind those jobs,
 * and Store posts its outcome back to the io_context, where phase_ and the socket are handled.
 * Handlers look at phase_ again after a step that may have refused or closed the connection.
 */
#include "tools/station/Connection.h"
#include "tools/station/DeviceQuota.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "base/JpegComment.h"
#include "tools/station/Admission.h"
#include "tools/station/JpegStream.h"
#include "tools/station/StationLog.h"

namespace station {

using asio::ip::tcp;
using Clock = Connection::Clock;
using base::Refusal;

namespace {

Clock::duration Seconds(double s)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

double Elapsed(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// How long a refused sender may go on sending before the connection closes.
constexpr auto DRAIN_TIME = std::chrono::seconds(5);

}

// Jobs run one after the other, in the order given, on the checking pool.
// Unlike an asio strand it holds nothing of the pool, so a connection that
// outlives the station (in a handler its io_context still keeps) is safe.
struct Connection::Ordered {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    // True while a pool task is emptying jobs. It is read and set under the mutex, so a line has
    // at most one such task and its jobs cannot overlap.
    bool running { false };
};

Connection::Connection(ConnectionServices services, Socket socket, std::uint64_t id, std::string sender,
    std::optional<SendingDevice> device)
    : services_(std::move(services))
    , socket_(std::move(socket))
    , device_(std::move(device))
    , watch_(services_.context)
    , id_(id)
    , sender_(std::move(sender))
{
}

// Both calls use shared_from_this, so a shared_ptr must already own the connection; this cannot be
// done in the constructor.
void Connection::Start()
{
    Watch();
    Read();
}

void Connection::InOrder(std::function<void()> job) { InOrder(digestLine_, services_.checkPool, std::move(job)); }

void Connection::InOrder(const std::shared_ptr<Ordered>& line, asio::thread_pool& pool, std::function<void()> job)
{
    {
        std::lock_guard lock(line->mutex);
        line->jobs.push_back(std::move(job));
        if (line->running)
            return;
        line->running = true;
    }
    // One task empties the whole line. running goes back to false under the same lock that found
    // jobs empty, so a job added at that moment is either seen here or posts a new task. Jobs run
    // outside the lock, so others can be queued meanwhile.
    asio::post(pool, [line] {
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

struct Connection::Writing {
    // Held by each job on the line and by a refusal, which removes the
    // folder before its verdict goes out.
    std::mutex mutex;
    // Once set, jobs still on the line neither make the folder nor write to it.
    bool refused { false };
    // Null until the first job on writeLine_ has made the folder, and still null if that failed.
    std::shared_ptr<IncomingSet> set;
    // What making the folder threw, kept so that Store can rethrow it and turn it into a refusal.
    std::exception_ptr failure;
    std::vector<std::pair<std::size_t, std::size_t>> photos; // offset and size of each in the message
};

// Takes the message bytes from `from` up to but not including `to`, which must already be in
// body_. Ranges have to come in order, without gaps or repeats, because the digests are fed in
// this order. The jobs hold their own reference to the buffer, so they can still read it after
// body_ is reset.
void Connection::Received(std::size_t from, std::size_t to)
{
    InOrder([body = body_, whole = whole_, from, to] {
        whole->Update(std::span<const std::uint8_t>(body.get() + from, to - from));
    });
    if (writing_)
        InOrder(writeLine_, services_.storePool, [body = body_, writing = writing_, from, to] {
            std::lock_guard lock(writing->mutex);
            if (!writing->set || writing->refused)
                return;
            for (std::size_t i = 0; i < writing->photos.size(); ++i) {
                auto [offset, size] = writing->photos[i];
                // The part of this range that lies in photo i. For a photo at offset 200 of size
                // 100, the range 150 to 260 writes 200 to 260 at position 0; the next, 260 to 400,
                // writes 260 to 300 at position 60 and reaches the photo's end.
                std::size_t a = std::max(from, offset), b = std::min(to, offset + size);
                if (a >= b)
                    continue;
                writing->set->Write(i, a - offset, std::span<const std::uint8_t>(body.get() + a, b - a));
                if (b == offset + size)
                    writing->set->PhotoDone(i);
            }
        });
    // Each photo is decoded and its digest fed as its bytes come (the
    // digests in order on a line of their own beside the message's).
    auto& photos = header_.photos;
    // checks_ has one entry per photo that is wholly in, so its size is the index of the next one.
    // streams_ is one longer while a photo is partly in; a new stream and digest are made only
    // when the two sizes are equal.
    while (checks_.size() < photos.size()) {
        auto& p = photos[checks_.size()];
        // An empty photo starting exactly at `to` has no byte to wait for, so it is completed now.
        if (p.offset > to || (p.offset == to && p.size > 0))
            break;
        std::span<const std::uint8_t> bytes(body_.get() + p.offset, p.size);
        if (streams_.size() == checks_.size()) {
            streams_.push_back(std::make_shared<JpegStream>(body_, bytes, [&pool = services_.checkPool](std::function<void()> job) {
                asio::post(pool, std::move(job));
            }));
            photoSha_ = std::make_shared<base::Sha256>();
        }
        // How much of the photo was there before this range, and how much is there now. For a
        // photo at 200 of size 100, the range 150 to 260 gives 0 and 60, and the next, 260 to 400,
        // gives 60 and 100.
        std::size_t a = std::max(from, p.offset) - p.offset, in = std::min(to, p.offset + p.size) - p.offset;
        streams_.back()->Arrived(in);
        if (a < in)
            InOrder(photoLine_, services_.checkPool, [body = body_, sha = photoSha_, part = bytes.subspan(a, in - a)] {
                sha->Update(part);
            });
        if (in < p.size)
            break;
        // Queued behind the photo's last Update on the same line, so the digest covers all its
        // bytes. The shared_ptr is there because std::function needs a copyable callable and a
        // packaged_task is not. Anything thrown inside goes into the future and comes out in
        // Store.
        auto digest = std::make_shared<std::packaged_task<PhotoDigest()>>([body = body_, bytes, sha = photoSha_] {
            return PhotoDigest { sha->FinishHex(), base::HasTestCameraComment(bytes) };
        });
        checks_.push_back({ digest->get_future().share(), streams_.back()->Result() });
        InOrder(photoLine_, services_.checkPool, [digest] { (*digest)(); });
    }
}

// For a message whose checks no longer matter. Finish clears streams_ without stopping them, since
// Store still needs their results.
void Connection::StopChecks()
{
    for (auto& stream : streams_)
        stream->Stop();
    streams_.clear();
}

void Connection::Read()
{
    asio::mutable_buffer buffer;
    // Body bytes are read straight into body_, never past reserved_, so a sender cannot fill more
    // than was granted. The header, anything after total_ bytes and what a refused sender still
    // sends go through chunk_.
    if (phase_ == Phase::Body && received_ < total_) {
        if (received_ == reserved_ && !AskMemory(MEMORY_CHUNK)) {
            // Not read until there is room: the sender waits in its socket.
            phase_ = Phase::Waiting;
            waitingSince_ = Clock::now();
            return;
        }
        buffer = asio::buffer(body_.get() + received_, reserved_ - received_);
    } else
        buffer = asio::buffer(chunk_);
    reading_ = true;
    // self keeps the connection alive until the handler has run. While reading_ is true the socket
    // may still write into body_, so ReleaseMemory and Close leave the buffer in place.
    socket_.async_read_some(buffer, [this, self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
        reading_ = false;
        if (phase_ == Phase::Closed)
            return;
        try {
            // A read begun before the refusal ends here too. Its buffer could not be freed while
            // the read was pending, so it is freed now. An end seen while the answer is still
            // being written is only noted, and the write handler then closes.
            if (phase_ == Phase::Answering || phase_ == Phase::Draining) {
                // Refused: what still comes is read and dropped.
                body_.reset();
                if (ec) {
                    sawEnd_ = true;
                    if (phase_ == Phase::Draining)
                        Close();
                } else {
                    Read();
                }
                return;
            }
            if (n > 0) {
                bytesIn_ += n;
                lastByte_ = Clock::now();
                OnBytes(n);
                // Refused or waiting for memory: the answer's handler or MemoryGranted starts the
                // next read, and reading here as well would make two at once.
                if (phase_ != Phase::Header && phase_ != Phase::Body)
                    return;
            }
            // The sender ends the message by closing its sending side, so only here is it known to
            // be whole. Having total_ bytes is not enough, as more could follow.
            if (ec == asio::error::eof) {
                sawEnd_ = true;
                if (phase_ == Phase::Header) {
                    // Scanned once more, now with the end known, so that the scanner can name a
                    // closer reason than a cut header.
                    auto h = scanner_.Scan(std::string_view(reinterpret_cast<const char*>(head_.data()), head_.size()), true);
                    Refuse(Refusal::Malformed, h.error.empty() ? "cut in the header" : h.error);
                } else if (received_ < total_) {
                    Refuse(Refusal::Malformed,
                        "cut after " + std::to_string(received_) + " of " + std::to_string(total_) + " bytes");
                } else {
                    Finish();
                }
                return;
            }
            if (ec) {
                services_.log.Dropped("dropped " + sender_ + ": connection broken (" + ec.message() + ") after "
                    + std::to_string(bytesIn_) + " bytes");
                Close();
                return;
            }
            Read();
        } catch (const std::exception& e) {
            if (phase_ != Phase::Closed && phase_ != Phase::Answering && phase_ != Phase::Draining)
                Refuse(Refusal::CannotStore, e.what());
        }
    });
}

void Connection::OnBytes(std::size_t n)
{
    if (phase_ == Phase::Header) {
        // head_ may also take in the first body bytes that came in the same read; BodyReserved
        // moves them over. The scan starts again from the first byte each time.
        head_.insert(head_.end(), chunk_.begin(), chunk_.begin() + static_cast<long>(n));
        auto h = scanner_.Scan(std::string_view(reinterpret_cast<const char*>(head_.data()), head_.size()), false);
        if (h.state == base::Header::State::Refused) {
            Refuse(Refusal::Malformed, h.error);
        } else if (h.state == base::Header::State::Complete) {
            header_ = std::move(h);
            HeaderComplete();
        }
        return;
    }
    // Read asked for at most reserved_ - received_ bytes, so this range cannot pass total_.
    if (received_ < total_) {
        Received(received_, received_ + n);
        received_ += n;
        return;
    }
    // All total_ bytes were in already, and Read kept reading to find the end of the stream. A
    // single byte more makes the message malformed.
    Refuse(Refusal::Malformed, "more bytes than the header's sizes");
}

// Refuses what can be refused from the header alone, then asks for memory. The checks that need
// only the sizes come before those that look at the disk, and the quota is claimed before the free
// room is compared with this message's size.
void Connection::HeaderComplete()
{
    auto& options = services_.options;
    auto& store = services_.store;
    if (header_.photos.empty()) {
        Refuse(Refusal::Malformed, "no photo");
        return;
    }
    total_ = header_.size + header_.dataSize;
    if (total_ > options.maxMessageBytes) {
        Refuse(Refusal::TooLarge,
            "message of " + std::to_string(total_) + " bytes, larger than " + std::to_string(options.maxMessageBytes));
        return;
    }
    // A message larger than the whole budget could never be granted in full, so it is refused
    // instead of left waiting.
    if (total_ > options.maxMemoryBytes) {
        Refuse(Refusal::TooLarge,
            "message of " + std::to_string(total_) + " bytes, more than the memory for transfers ("
                + std::to_string(options.maxMemoryBytes) + ")");
        return;
    }
    // The room on disk is known now, before the sender spends its time on the body.
    if (auto why = store.CannotStoreReason()) {
        Refuse(store.FreeBytes() < SetStore::MIN_FREE_BYTES ? Refusal::NoSpace : Refusal::CannotStore, *why);
        return;
    }
    if (services_.quota) {
        if (!services_.quota->Claim(Owner(), header_.dataSize)) {
            Refuse(Refusal::NoSpace, std::string(device_ ? "this tablet's" : "the unpaired senders'") + " share of the disk (--device-quota "
                    + std::to_string(options.deviceQuotaBytes) + " bytes) is full");
            return;
        }
        // Noted at once, so that a refusal further down gives the claim back when the connection
        // closes.
        quotaClaimed_ = header_.dataSize;
    }
    if (store.FreeBytes() < total_ + SetStore::MIN_FREE_BYTES) {
        Refuse(Refusal::NoSpace, "less room on " + store.Root().string() + " than the set needs");
        return;
    }
    // What came with the header is had at once, with the chunk after it.
    if (AskMemory(std::max(std::min(head_.size(), total_), MEMORY_CHUNK))) {
        BodyReserved();
    } else {
        phase_ = Phase::Waiting;
        waitingSince_ = Clock::now();
    }
}

bool Connection::AskMemory(std::size_t bytes)
{
    // Cut to what is still missing: with 1000 in total and 900 reserved, the last request is for
    // 100. The callback captures the cut value, so reserved_ grows by exactly what the admission
    // counted.
    bytes = std::min(bytes, total_ - reserved_);
    // Weak, so that a request in the queue does not keep a dropped connection alive.
    std::weak_ptr<Connection> weak = shared_from_this();
    bool had = services_.admission.Reserve(id_, Owner(), total_, bytes, [weak, bytes] {
        if (auto c = weak.lock())
            c->MemoryGranted(bytes);
    });
    if (had)
        reserved_ += bytes;
    return had;
}

// Runs inside another message's Release, not in a handler of this connection, so exceptions are
// caught here and not passed on to that caller.
void Connection::MemoryGranted(std::size_t bytes)
{
    if (phase_ != Phase::Waiting)
        return;
    reserved_ += bytes;
    try {
        // With a buffer, the wait was for a later chunk of the body; without one, it was for the
        // first, and the body has yet to be set up.
        if (body_)
            phase_ = Phase::Body;
        else
            BodyReserved();
        // BodyReserved may have refused the message for surplus bytes, and then no read may start
        // here.
        if (phase_ == Phase::Body) {
            // Its wait was ours: it counts neither as idle nor against its rate.
            auto now = Clock::now();
            lastByte_ = now;
            // If the rate counts from second 10 and the wait lasted from 30 to 50, the start moves
            // to 30; at second 55 the rate is taken over 25 s instead of 45.
            rateStart_ += now - waitingSince_;
            Read();
        }
    } catch (const std::exception& e) {
        if (phase_ != Phase::Closed && phase_ != Phase::Answering && phase_ != Phase::Draining)
            Refuse(Refusal::CannotStore, e.what());
    }
}

void Connection::BodyReserved()
{
    // Untouched, the buffer's pages cost nothing: they are had as the bytes land.
    body_ = std::shared_ptr<std::uint8_t[]>(std::make_unique_for_overwrite<std::uint8_t[]>(total_));
    digestLine_ = std::make_shared<Ordered>();
    photoLine_ = std::make_shared<Ordered>();
    whole_ = std::make_shared<base::Sha256>();
    writeLine_ = std::make_shared<Ordered>();
    writing_ = std::make_shared<Writing>();
    std::vector<std::string> kinds;
    for (auto& p : header_.photos) {
        kinds.push_back(p.kind);
        writing_->photos.push_back({ p.offset, p.size });
    }
    // The set's folder is made off this thread, first on the line its writes take.
    InOrder(writeLine_, services_.storePool, [writing = writing_, kinds, &store = services_.store] {
        std::lock_guard lock(writing->mutex);
        if (writing->refused)
            return;
        try {
            writing->set = store.Begin(kinds);
        } catch (...) {
            writing->failure = std::current_exception();
        }
    });
    phase_ = Phase::Body;
    std::size_t have = std::min(head_.size(), total_);
    std::memcpy(body_.get(), head_.data(), have);
    Received(0, have);
    received_ = have;
    // Worked out before head_ is emptied. The refusal comes last, when writing_ and the lines are
    // set up, so that Refuse can clear them as it does for a body refused later.
    bool extra = head_.size() > total_;
    head_ = {};
    if (extra)
        Refuse(Refusal::Malformed, "more bytes than the header's sizes");
}

// Gives the whole reservation back, which may at once resume other waiting connections from within
// this call. The buffer stays while a read may still land in it or while Store reads photos
// through spans into it.
void Connection::ReleaseMemory()
{
    reserved_ = 0;
    if (!reading_ && phase_ != Phase::Storing)
        body_.reset();
    services_.admission.Release(id_);
}

void Connection::Watch()
{
    auto& options = services_.options;
    // Four looks within the shortest limit, at least four a second, but no closer than 5 ms.
    // Limits of 30 s and 10 s give 250 ms, an idle limit of 0.1 s gives 25 ms.
    double shortest = std::min({ options.idleTimeoutSeconds, options.headerTimeoutSeconds, 1.0 });
    watch_.expires_after(std::max(Seconds(shortest / 4), Clock::duration(std::chrono::milliseconds(5))));
    watch_.async_wait([this, self = shared_from_this()](const asio::error_code& ec) {
        if (ec || phase_ == Phase::Closed)
            return;
        auto& options = services_.options;
        try {
            if (phase_ == Phase::Draining) {
                if (Clock::now() >= drainUntil_) {
                    Close();
                    return;
                }
            } else if (phase_ == Phase::Header || phase_ == Phase::Body) {
                double rateTime = Elapsed(rateStart_);
                if (Elapsed(lastByte_) >= options.idleTimeoutSeconds) {
                    Refuse(Refusal::TooSlow, "idle for " + NumberText(options.idleTimeoutSeconds) + " s");
                } else if (phase_ == Phase::Header && Elapsed(accepted_) >= options.headerTimeoutSeconds) {
                    Refuse(Refusal::TooSlow, "no whole header within " + NumberText(options.headerTimeoutSeconds) + " s");
                } else if (options.minRate > 0 && rateTime >= options.minRateAfterSeconds
                    && double(bytesIn_ - rateBase_) / rateTime < options.minRate) {
                    Refuse(Refusal::TooSlow,
                        "slower than " + NumberText(options.minRate) + " bytes/s (" + std::to_string(bytesIn_)
                            + " bytes in " + NumberText(Elapsed(accepted_)) + " s)");
                }
            }
            // Goes on after a refusal too, because the timer is what ends the draining.
            if (phase_ != Phase::Closed)
                Watch();
        } catch (const std::exception&) {
            Close();
        }
    });
}

// Called when the stream has ended with exactly total_ bytes in. No read is pending from here on,
// and the next step on the io_context is the outcome that Store posts.
void Connection::Finish()
{
    phase_ = Phase::Storing;
    streams_.clear(); // every photo is in: their checks end by themselves
    SetToStore set;
    set.name = header_.name;
    set.sender = sender_;
    set.device = device_;
    set.when = std::chrono::system_clock::now();
    // The photos are spans into body_, not copies. They stay valid because the jobs hold self and
    // neither ReleaseMemory nor Close resets body_ while the phase is Storing.
    for (auto& p : header_.photos)
        set.photos.push_back({ p.kind, std::span<const std::uint8_t>(body_.get() + p.offset, p.size), {}, false });
    // After the last digest update, store on the storing pool.
    InOrder([self = shared_from_this(), set = std::move(set), whole = whole_, checks = checks_]() mutable {
        std::string sha;
        try {
            sha = whole->FinishHex();
        } catch (...) {
        }
        // After the last write, on the storing pool.
        InOrder(self->writeLine_, self->services_.storePool,
            [self, set = std::move(set), sha, checks = std::move(checks), writing = self->writing_]() mutable {
                set.messageSha256 = sha;
                self->Store(std::move(set), checks, writing);
            });
    });
}

// Runs on the storing pool, so it neither touches the socket nor changes phase_; it gathers a
// refusal or a photo count and posts that to the io_context.
void Connection::Store(SetToStore set, const std::vector<PhotoCheck>& checks, const std::shared_ptr<Writing>& writing)
{
    auto& store = services_.store;
    std::optional<Refusal> refusal;
    std::string detail;
    std::size_t photos = set.photos.size();
    try {
        if (set.messageSha256.empty() || checks.size() != set.photos.size())
            throw StoreError(Refusal::CannotStore, "the message's digest failed");
        // The photos are written while their checks finish; the manifest
        // waits for the digests, the rename for every photo to decode.
        auto undecodable = [&]() -> std::optional<StoreError> {
            for (std::size_t i = 0; i < checks.size(); ++i) {
                auto decode = checks[i].decode.get();
                if (!decode.decodes)
                    return StoreError(Refusal::NotJpeg, set.photos[i].kind + ": " + decode.why);
            }
            return std::nullopt;
        };
        StoreResult result;
        try {
            // A failure to make the folder is rethrown here, inside the inner try, so that a
            // StoreError among them still gives way to a photo that does not decode.
            if (!writing || writing->failure)
                std::rethrow_exception(writing && writing->failure ? writing->failure
                                                                   : std::make_exception_ptr(StoreError(Refusal::CannotStore, "the set was not written")));
            result = store.Store(
                *writing->set,
                set,
                [&](SetToStore& s) {
                    for (std::size_t i = 0; i < s.photos.size(); ++i) {
                        auto digest = checks[i].digest.get();
                        s.photos[i].sha256 = digest.sha256;
                        s.photos[i].testCamera = digest.testCamera;
                    }
                },
                [&](const SetToStore&) {
                    if (auto e = undecodable())
                        throw *e;
                });
        } catch (const StoreError&) {
            // A photo that does not decode is the reason, whatever else failed
            // on the way (a hook that could not read it, say).
            if (auto e = undecodable())
                throw *e;
            throw;
        }
        // A message stored before takes no more of the tablet's share.
        setStored_ = !result.storedBefore;
        photos = result.photos;
        // The name is in the folder and its manifest, never in the log.
        auto label = SetStore::SetLabel(result.folder.filename().string(), set.name);
        if (result.storedBefore) {
            // Sent again (after a send that was not confirmed, say): the station keeps one copy.
            services_.log.Stored(SetStore::UtcStamp(set.when) + " already stored from " + set.sender
                + ": the same message as " + label + ", in " + store.Root().string()
                + "; nothing stored or forwarded again");
        } else {
            // Two photos of 100 and 250 bytes are logged as sizes 100,250 (350 bytes), with the
            // kinds in the same order.
            std::string kinds, sizes;
            std::size_t bytes = 0;
            for (auto& p : set.photos) {
                kinds += (kinds.empty() ? "" : ",") + p.kind;
                sizes += (sizes.empty() ? "" : ",") + std::to_string(p.bytes.size());
                bytes += p.bytes.size();
            }
            services_.log.Stored(SetStore::UtcStamp(set.when) + " stored from " + set.sender + ": "
                + std::to_string(set.photos.size()) + " photos " + kinds + " sizes " + sizes + " ("
                + std::to_string(bytes) + " bytes), " + label + ", in " + store.Root().string());
        }
    } catch (const StoreError& e) {
        // A StoreError brings its own reason for the sender; any other exception is answered as
        // CannotStore, with its text going to the log only.
        refusal = e.refusal();
        detail = e.what();
    } catch (const std::exception& e) {
        refusal = Refusal::CannotStore;
        detail = e.what();
    }
    asio::post(services_.context, [self = shared_from_this(), refusal, detail, photos, sha = set.messageSha256] {
        // The connection was closed while the set was being stored, so there is no one left to
        // answer.
        if (self->phase_ != Phase::Storing)
            return;
        try {
            // The phase changes first, because ReleaseMemory keeps the buffer while it is Storing.
            // Dropping writing_ before Refuse means that Refuse does not call Discard on the set.
            self->phase_ = Phase::Answering;
            self->ReleaseMemory();
            self->body_.reset();
            self->writing_.reset();
            if (refusal)
                self->Refuse(*refusal, detail);
            else
                self->Answer(base::StoredLine(photos, sha), false);
        } catch (const std::exception&) {
            self->Close();
        }
    });
}

void Connection::Refuse(Refusal reason, const std::string& detail)
{
    services_.log.Dropped("refused " + sender_ + ": " + std::string(base::RefusalName(reason)) + " (" + detail + ")");
    // What was written of the set goes before the verdict does.
    if (auto writing = std::exchange(writing_, nullptr)) {
        std::lock_guard lock(writing->mutex);
        writing->refused = true;
        if (writing->set)
            writing->set->Discard();
    }
    if (phase_ == Phase::Waiting)
        phase_ = Phase::Answering;
    StopChecks();
    // Memory goes back before the answer is sent, so other messages need not wait for this sender
    // to be drained.
    ReleaseMemory();
    Answer(base::RefusedLine(reason), !sawEnd_);
}

void Connection::Answer(std::string line, bool drain)
{
    phase_ = Phase::Answering;
    // Kept in a member because async_write reads the text until its handler runs.
    line_ = std::move(line);
    asio::async_write(socket_, asio::buffer(line_), [this, self = shared_from_this(), drain](const asio::error_code& ec, std::size_t) {
        if (phase_ == Phase::Closed)
            return;
        asio::error_code ignored;
        // Nothing is left to drain when the write failed, when the sender's end was already seen,
        // or when the message was stored.
        if (ec || !drain || sawEnd_) {
            socket_.shutdown(asio::socket_base::shutdown_both, ignored);
            Close();
            return;
        }
        // What the sender still has under way must not turn the line into a reset.
        socket_.shutdown(asio::socket_base::shutdown_send, ignored);
        phase_ = Phase::Draining;
        // Watch closes the connection at this time if the sender has not ended by then.
        drainUntil_ = Clock::now() + DRAIN_TIME;
        // A read still pending from before the refusal carries on by itself; a second one must not
        // run beside it.
        if (!reading_)
            Read();
    });
}

void Connection::StationStopping()
{
    if (Receiving()) {
        std::string got = std::to_string(bytesIn_) + " bytes";
        // total_ is 0 until the header is whole, so the expected size is left out before that.
        if (total_)
            got += " of " + std::to_string(total_);
        services_.log.Refused("dropped " + sender_ + ": the station stopped while receiving (" + got + ")");
    }
    Close();
}

void Connection::Close()
{
    // Noted before phase_ is overwritten: Store may still be reading the photos in body_, which
    // then stays until the connection itself goes.
    bool storing = phase_ == Phase::Storing;
    writing_.reset();
    StopChecks();
    phase_ = Phase::Closed;
    asio::error_code ignored;
    // The pending timer and socket handlers still run, with an error, and return when they see
    // Closed.
    watch_.cancel();
    socket_.close(ignored);
    reserved_ = 0;
    if (!reading_ && !storing)
        body_.reset();
    services_.admission.Release(id_);
    if (quotaClaimed_ && !setStored_ && services_.quota)
        services_.quota->Unclaim(Owner(), quotaClaimed_);
    // Set to zero so that closing again does not give the same claim back twice.
    quotaClaimed_ = 0;
    if (services_.closed)
        services_.closed(shared_from_this());
}

// Ends the connection without what Close does for others: no memory or quota is given back and the
// closed callback is not called. Handlers still to come see Closed and return.
void Connection::Abandon()
{
    phase_ = Phase::Closed;
    asio::error_code ignored;
    watch_.cancel();
    socket_.close(ignored);
}

}
