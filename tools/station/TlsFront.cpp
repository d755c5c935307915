/*
 * Accepts TLS connections on a separate thread and settles each as a pairing request or a
 * transfer. A Session does the handshake, then ReadFirst branches to Pair or Transfer, and both
 * finish through Answer unless the session is closed first. In a transfer, Forward, ReadTls and
 * WriteLocal carry bytes to the station over a socket pair while ReadBack gathers its reply.
 * Session state, the session list, the paired devices and the pairing window are used by handlers
 * on that one thread, so they have no locks; Stop gets in from other threads by posting.
 */
#include "tools/station/TlsFront.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/steady_timer.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "base/secure/SecureWire.h"
#include "base/MessageParser.h"
#include "base/Verdict.h"

namespace station {

using asio::ip::tcp;

namespace {

// A request, not a guarantee: the system may grant less, and an error from setting it is ignored,
// because a smaller buffer costs speed and not correctness.
constexpr int RELAY_BUFFER = 4 * 1024 * 1024;

}

// Lives as long as a pending handler holds its shared_ptr; the front keeps only weak ones. Close
// makes the pending operations complete, and the session goes away with the last of their
// handlers. A new handler must therefore capture self, and check Gone before it touches the front.
struct TlsFront::Session : std::enable_shared_from_this<TlsFront::Session> {
    Session(TlsFront& f, tcp::socket s)
        : front(f)
        , context(f.tls_)
        , tls(std::move(s), f.tls_->Context())
        , deadline(f.context_)
        , local(f.context_)
        , stopped(f.stopped_)
    {
    }

    TlsFront& front;
    // Declared before tls, so it is also destroyed after it.
    std::shared_ptr<secure::TlsContext> context; // its callbacks outlive the front
    asio::ssl::stream<tcp::socket> tls;
    asio::steady_timer deadline;
    asio::local::stream_protocol::socket local;
    std::shared_ptr<bool> stopped;
    std::string sender;
    secure::Fingerprint key {};
    // ReadFirst reads into this; ReadTls uses only its size, as the largest piece to ask for.
    std::vector<char> in = std::vector<char>(1024 * 1024);
    std::vector<char> back = std::vector<char>(4096);
    std::string first; // what came before we knew what it is
    std::string reply;
    base::HeaderScanner scanner;
    std::size_t total { 0 }; // the message's size once its header is read
    std::size_t relayed { 0 };
    bool closed { false };

    void Start()
    {
        asio::error_code e;
        auto peer = tls.next_layer().remote_endpoint(e);
        sender = e ? "unknown" : peer.address().to_string() + ":" + std::to_string(peer.port());
        // The verdict and the close_notify after it are two small records:
        // without this the second waits for the tablet's delayed ACK.
        tls.next_layer().set_option(tcp::no_delay(true), e);
        // One limit covers the handshake and the first bytes together, since ReadFirst does not
        // renew it: with 10 seconds, a handshake of 7 leaves 3 to say what the connection wants.
        Limit(std::chrono::duration<double>(front.options_.headerTimeoutSeconds));
        tls.async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](const asio::error_code& ec) {
            if (self->Gone())
                return;
            if (ec) {
                self->front.report_("TLS handshake with " + self->sender + " failed: " + ec.message());
                self->Close();
                return;
            }
            // Without a key there is nothing to pair or look up, so the connection is closed with
            // no answer line.
            auto key = secure::PeerKey(self->tls.native_handle());
            if (!key) {
                self->Close();
                return;
            }
            self->key = *key;
            self->ReadFirst();
        });
    }

    // True once this session is closed or the whole front is stopping. Handlers still run after a
    // close, with an error or with a result that was already queued, and must then do nothing.
    bool Gone() const { return closed || *stopped; }

    // Replaces the limit before it: setting a new expiry cancels the pending wait, whose handler
    // then gets an error and leaves the session open. Only a wait that runs out closes it.
    void Limit(std::chrono::duration<double> d)
    {
        deadline.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(d));
        deadline.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec && !self->closed)
                self->Close();
        });
    }

    // Reads until the bytes can be told apart, and calls itself again while they are too few.
    // Everything read stays in first, because a transfer must reach the station from its very
    // first byte.
    void ReadFirst()
    {
        tls.async_read_some(asio::buffer(in), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
            if (self->Gone())
                return;
            self->first.append(self->in.data(), n);
            std::string_view tag = secure::PAIR_TAG;
            std::string_view got(self->first);
            // Compares only as much as has arrived with the tag and its semicolon. Were the tag 4
            // bytes long, 3 received bytes would be checked against the first 3 of 5, so a split
            // tag still counts as pairing. With nothing received, two empty strings match, and the
            // next test waits or closes.
            bool pairing = got.substr(0, std::min(got.size(), tag.size() + 1)) == (std::string(tag) + ";").substr(0, std::min(got.size(), tag.size() + 1));
            if (pairing && got.size() <= tag.size()) {
                if (ec)
                    self->Close();
                else
                    self->ReadFirst();
                return;
            }
            if (pairing) {
                // Parsing comes before the error check, so a request that arrived whole is still
                // answered when the same read reports the end of input.
                if (auto request = secure::ReadPairRequest(got)) {
                    self->Pair(*request);
                } else if (ec || got.size() > secure::MAX_PAIR_REQUEST) {
                    self->Answer(base::RefusedLine(base::Refusal::Malformed));
                } else {
                    self->ReadFirst();
                }
                return;
            }
            // The error goes along, so that Forward relays the bytes that came with it and then
            // ends the input.
            self->Transfer(ec);
        });
    }

    // Spends the window's secret first and records the device second. The success line is built
    // only after Add has returned, so a tablet is not told it is paired when recording it threw;
    // that case answers cannot-store.
    void Pair(const secure::PairRequestRead& request)
    {
        std::string line;
        try {
            switch (front.window_.Use(request.secretHex, std::chrono::system_clock::now())) {
            case PairingWindow::Try::Paired: {
                auto d = front.devices_.Add(key, request.label, std::chrono::system_clock::now());
                front.report_("paired tablet " + d.id + " '" + d.label + "' from " + sender + " (key " + secure::Readable(key) + ")");
                line = secure::PairedLine(front.options_.name);
                break;
            }
            case PairingWindow::Try::Wrong:
                front.report_("refused pairing from " + sender + ": wrong secret (key " + secure::Readable(key) + ")");
                line = "QuorvantelisRefused;" + std::string(secure::PAIRING_WRONG) + ";;\n";
                break;
            case PairingWindow::Try::Closed:
                front.report_("refused pairing from " + sender + ": no pairing window open");
                line = "QuorvantelisRefused;" + std::string(secure::PAIRING_CLOSED) + ";;\n";
                break;
            }
        } catch (const std::exception& e) {
            front.report_(std::string("pairing: ") + e.what());
            line = base::RefusedLine(base::Refusal::CannotStore);
        }
        Answer(line);
    }

    // Looks the tablet's key up, then joins the session to the station through a socket pair. A
    // lookup that throws is reported and leaves device empty, so it is refused like an unknown
    // key.
    void Transfer(const asio::error_code& readError)
    {
        std::optional<PairedDevice> device;
        try {
            device = front.devices_.Find(key);
        } catch (const std::exception& e) {
            front.report_(std::string("paired devices: ") + e.what());
        }
        if (!device) {
            front.report_("refused " + sender + ": not-paired (tablet key " + secure::Readable(key) + ")");
            Answer(base::RefusedLine(base::Refusal::NotPaired));
            return;
        }
        paired = true;
        // From here the station's own limits watch the conversation.
        deadline.cancel();
        // Each end belongs to the context that will use it: local to the front's, inner to the
        // station's.
        asio::local::stream_protocol::socket inner(front.station_);
        asio::local::connect_pair(local, inner);
        // A socket pair's default buffer (about 200 KB) made the two threads
        // take turns a few dozen times per message; as large as the system
        // allows, the front decrypts ahead while the station reads.
        asio::error_code ignored;
        local.set_option(asio::socket_base::send_buffer_size(RELAY_BUFFER), ignored);
        inner.set_option(asio::socket_base::receive_buffer_size(RELAY_BUFFER), ignored);
        // The shared_ptr lets the task move the socket out although a lambda's captures are const.
        // Admit, sender and device are copied, so the task needs neither this session nor the
        // front when it runs.
        auto station = std::make_shared<asio::generic::stream_protocol::socket>(
            front.station_, asio::generic::stream_protocol(AF_UNIX, 0), inner.release());
        asio::post(front.station_, [admit = front.admit_, station, sender = sender, d = SendingDevice { device->id, device->label, secure::Hex(key) }] {
            admit(std::move(*station), sender, d);
        });
        ReadBack();
        std::string have = std::move(first);
        // Relays what ReadFirst already took from the TLS stream; those bytes cannot be read
        // again.
        Forward(std::move(have), readError);
    }

    // Tablet to station: exactly the message, then the end of it (inside
    // TLS the message's own sizes end it, not a half-close). Reading the next
    // piece overlaps writing the last; once the size is known, pieces are
    // read whole, up to a megabyte, rather than one TLS record at a time.
    void Forward(std::string bytes, const asio::error_code& readError)
    {
        // The scanner sees all bytes so far, since a header may be split over pieces. If none is
        // complete within the limit, total stays 0 and bytes pass through uncounted until the
        // input ends, leaving the judgement to the station.
        if (!total && seen.size() <= base::Wire::MAX_HEADER_BYTES) {
            seen += bytes;
            auto h = scanner.Scan(seen, false);
            if (h.state == base::Header::State::Complete) {
                total = h.size + h.dataSize;
                seen.clear();
            }
        }
        // Cuts off whatever follows the message. With a 100-byte header and 1000 bytes of data,
        // total is 1100; a first piece of 1200 is cut to 1100, and inputEnded becomes true.
        if (total && relayed + bytes.size() > total)
            bytes.resize(total - relayed);
        relayed += bytes.size();
        inputEnded = readError || (total && relayed >= total);
        pieces.push_back(std::move(bytes));
        WriteLocal();
        ReadTls();
    }

    void ReadTls()
    {
        // One read at a time, and none while two pieces wait. This bounds the memory when the
        // station reads slowly; WriteLocal calls back here once a piece is gone.
        if (reading || inputEnded || pieces.size() >= 2 || answering)
            return;
        reading = true;
        auto handler = [self = shared_from_this()](const asio::error_code& e, std::size_t n) {
            self->reading = false;
            if (self->Gone() || self->answering)
                return;
            auto piece = std::move(self->next);
            // A read that ends early fills less than was asked for, and the rest of the buffer is
            // not message data.
            piece.resize(n);
            self->Forward(std::move(piece), e);
        };
        // Read straight into the piece that is relayed (one written before,
        // when there is one): no copy and no fresh pages per megabyte.
        if (next.empty() && !spare.empty()) {
            next = std::move(spare.back());
            spare.pop_back();
        }
        if (total) {
            // Never asks past the message's end, as async_read would wait for bytes that do not
            // come. With 1.5 MB left it asks for 1 MB and then for the rest.
            next.resize(std::min(in.size(), total - relayed));
            asio::async_read(tls, asio::buffer(next), std::move(handler));
        } else {
            next.resize(64 * 1024);
            tls.async_read_some(asio::buffer(next), std::move(handler));
        }
    }

    // Writes one piece at a time, in order. The front piece must stay in the deque until its write
    // completes, because the buffer points into it.
    void WriteLocal()
    {
        if (writing)
            return;
        if (pieces.empty()) {
            if (inputEnded) {
                asio::error_code ignored;
                // Only the sending side is shut: the station sees the end of the message, and its
                // verdict can still come back through local.
                local.shutdown(asio::socket_base::shutdown_send, ignored);
            }
            return;
        }
        writing = true;
        asio::async_write(local, asio::buffer(pieces.front()), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
            self->writing = false;
            if (self->Gone())
                return;
            if (self->spare.size() < 2)
                self->spare.push_back(std::move(self->pieces.front()));
            self->pieces.pop_front();
            // The station takes no more input, so the rest is dropped and reading stops. ReadBack
            // goes on and can still deliver a verdict written before that.
            if (ec) {
                self->pieces.clear();
                self->inputEnded = true;
            }
            self->WriteLocal();
            self->ReadTls();
        });
    }

    std::string seen; // the header so far
    std::deque<std::string> pieces; // read from the tablet, not yet written on
    std::string next; // the piece a TLS read fills
    std::vector<std::string> spare; // pieces written on, kept for their memory
    bool reading { false }; // a TLS read is under way
    bool writing { false };
    bool inputEnded { false };
    bool answering { false };
    bool paired { false };

    // Station to tablet: the verdict line, then the end.
    void ReadBack()
    {
        // Any error ends the reply, the station closing its end being the usual one; what was
        // gathered until then is sent.
        local.async_read_some(asio::buffer(back), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
            if (self->Gone())
                return;
            self->reply.append(self->back.data(), n);
            if (ec) {
                self->Answer(std::move(self->reply));
                return;
            }
            self->ReadBack();
        });
    }

    // The last step of a session. Setting answering stops further TLS reads, and the line is kept
    // in reply because the write needs it alive and Touch looks at it afterwards. Five seconds
    // cover both the write and the shutdown.
    void Answer(std::string line)
    {
        reply = std::move(line);
        answering = true;
        Limit(std::chrono::seconds(5));
        asio::async_write(tls, asio::buffer(reply), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
            if (self->Gone())
                return;
            if (ec) {
                self->Close();
                return;
            }
            // A refusal while the tablet still sends: the line is whole, the
            // tablet reads it before the cut; a shutdown would need the read.
            if (self->reading) {
                self->Close();
                self->Touch();
                return;
            }
            self->tls.async_shutdown([self](const asio::error_code&) {
                self->Close();
                self->Touch();
            });
        });
    }

    // The tablet's last transfer, once it has its verdict: a sync that
    // need not delay it.
    void Touch()
    {
        if (!paired || !reply.starts_with("QuorvantelisStored;") || *stopped)
            return;
        paired = false;
        try {
            front.devices_.Touch(key, std::chrono::system_clock::now());
        } catch (const std::exception&) {
        }
    }

    // May be called repeatedly; only the first call acts. Closing local also ends the station's
    // side of the conversation.
    void Close()
    {
        if (closed)
            return;
        closed = true;
        asio::error_code ignored;
        deadline.cancel();
        tls.next_layer().close(ignored);
        local.close(ignored);
    }
};

TlsFront::TlsFront(asio::io_context& station, const StationOptions& options, const secure::Identity& identity,
    Admit admit, std::function<void(const std::string&)> report)
    : station_(station)
    , options_(options)
    , tls_(secure::TlsContext::Server(identity))
    , admit_(std::move(admit))
    , report_(std::move(report))
    , devices_(options.out)
    , window_(std::filesystem::path(options.out) / ".station-identity")
    , acceptor_(context_)
{
    // The constructor throws when the address is not IPv4 or the port cannot be bound. The thread
    // starts last, so nothing runs beside the setup.
    tcp::endpoint at(asio::ip::make_address_v4(options.listen), options.tlsPort);
    acceptor_.open(at.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen();
    // Asks the socket, because with tlsPort 0 the system has chosen the number.
    port_ = acceptor_.local_endpoint().port();
    Accept();
    thread_ = std::thread([this] { context_.run(); });
}

// Stop only posts; the join waits until the closed sockets leave the context without work and run
// returns.
TlsFront::~TlsFront()
{
    Stop();
    thread_.join();
}

void TlsFront::Stop()
{
    asio::post(context_, [this] {
        if (*stopped_)
            return;
        *stopped_ = true;
        asio::error_code ignored;
        acceptor_.close(ignored);
        for (auto& w : sessions_)
            if (auto s = w.lock())
                s->Close();
        sessions_.clear();
    });
}

void TlsFront::Accept()
{
    acceptor_.async_accept([this, stopped = stopped_](const asio::error_code& ec, tcp::socket socket) {
        if (*stopped || ec == asio::error::operation_aborted)
            return;
        if (!ec) {
            try {
                auto s = std::make_shared<Session>(*this, std::move(socket));
                // Drops finished sessions at each new connection, so the list does not grow with
                // every connection ever made.
                std::erase_if(sessions_, [](const std::weak_ptr<Session>& w) { return w.expired(); });
                sessions_.push_back(s);
                s->Start();
            } catch (const std::exception& e) {
                report_(std::string("cannot take a TLS connection: ") + e.what());
            }
        }
        Accept();
    });
}

}
