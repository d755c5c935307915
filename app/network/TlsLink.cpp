/*
 * Runs one TLS exchange as a chain of asio completions: Start posts Connect, and Handshake, Write
 * and Read are each begun from the completion of the step before. Each completion holds a
 * shared_ptr to the link, so the link lives while a step is pending even if the caller drops it.
 * Whatever step ends the exchange, the result goes through End, which closes the socket and
 * reports once. The key check writes what it saw into a pair shared with the link, and the later
 * steps read it to choose the ending.
 */
#include "app/network/TlsLink.h"

#include <atomic>
#include <mutex>

#include <asio/post.hpp>
#include <asio/ssl/error.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/write.hpp>

struct TlsLink::State {
    State(asio::io_context& context, std::unique_ptr<secure::TlsContext> t)
        : tls(std::move(t))
        , stream(context, tls->Context())
    {
    }
    // Declared before the stream, which is built on its context: members are constructed in this
    // order and destroyed in reverse, so the context outlives the stream.
    std::unique_ptr<secure::TlsContext> tls;
    asio::ssl::stream<asio::ip::tcp::socket> stream;
    Parts bytes;
    Done done;
    std::size_t maxAnswer { 1024 };
    std::string answer;
    std::vector<char> buffer = std::vector<char>(1024);
    std::optional<secure::Fingerprint> seen; // the key the station showed
    bool wrongKey { false };
    bool wroteAll { false };
    std::once_flag ended;
};

TlsLink::TlsLink(asio::io_context& context, const secure::Identity& own, secure::TlsContext::Check pin, Parts bytes,
    Done done, std::size_t maxAnswer)
{
    // The check runs in the handshake; what it saw tells a stranger from a broken line.
    auto seen = std::make_shared<std::pair<std::optional<secure::Fingerprint>, bool>>();
    // The check captures the shared pair rather than the link, because shared_from_this does not
    // work inside a constructor. An empty pin refuses every key.
    auto tls = secure::TlsContext::Client(own, [pin = std::move(pin), seen](const secure::Fingerprint& key) {
        bool ok = pin && pin(key);
        *seen = { key, !ok };
        return ok;
    });
    state_ = std::make_shared<State>(context, std::move(tls));
    state_->bytes = std::move(bytes);
    state_->done = std::move(done);
    state_->maxAnswer = maxAnswer;
    seenByCheck_ = seen;
}

std::shared_ptr<TlsLink> TlsLink::Start(asio::io_context& context, const asio::ip::tcp::endpoint& station,
    const secure::Identity& own, secure::TlsContext::Check pin, Parts bytes, Done done, std::size_t maxAnswer)
{
    auto link = std::shared_ptr<TlsLink>(new TlsLink(context, own, std::move(pin), std::move(bytes), std::move(done), maxAnswer));
    asio::post(context, [link, station] { link->Connect(station); });
    return link;
}

TlsLink::Parts TlsLink::Bytes(const std::string& text)
{
    return { std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()) };
}

void TlsLink::Abort()
{
    auto self = shared_from_this();
    // Posted, so the close runs on the context rather than on the caller's thread. A step still
    // pending then completes with an error, and its own call to End does nothing.
    asio::post(state_->stream.get_executor(), [self] {
        asio::error_code ignored;
        self->state_->stream.next_layer().close(ignored);
        self->End({ Ending::Failed, {}, "cut", self->seenByCheck_->first, self->state_->wroteAll });
    });
}

void TlsLink::End(Result r)
{
    // A cut and a failing step can both arrive here; the first one decides the result.
    std::call_once(state_->ended, [&] {
        asio::error_code ignored;
        state_->stream.next_layer().close(ignored);
        if (state_->done)
            state_->done(r);
        // Dropping the callback frees what it captured, which may be the link itself.
        state_->done = nullptr;
    });
}

void TlsLink::Connect(const asio::ip::tcp::endpoint& station)
{
    state_->stream.next_layer().async_connect(station, [self = shared_from_this()](const asio::error_code& ec) {
        if (ec) {
            self->End({ Ending::Failed, {}, "cannot connect: " + ec.message(), std::nullopt, false });
            return;
        }
        asio::error_code ignored;
        self->state_->stream.next_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
        self->Handshake();
    });
}

void TlsLink::Handshake()
{
    state_->stream.async_handshake(asio::ssl::stream_base::client, [self = shared_from_this()](const asio::error_code& ec) {
        auto& [key, wrong] = *self->seenByCheck_;
        if (ec) {
            // The flag is set only if the check ran and refused the key. A handshake that broke
            // before that leaves it false, and the ending is Failed.
            self->End({ wrong ? Ending::WrongStation : Ending::Failed, {}, "handshake: " + ec.message(), key, false });
            return;
        }
        self->Write();
    });
}

void TlsLink::Write()
{
    // These buffers only point into the parts, which therefore stay in the state until the write
    // has succeeded.
    std::vector<asio::const_buffer> buffers;
    for (auto& p : state_->bytes)
        buffers.push_back(asio::buffer(*p));
    asio::async_write(state_->stream, buffers, [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
        if (ec) {
            // The station may have answered (a refusal) before it took everything.
            self->Read();
            return;
        }
        self->state_->wroteAll = true;
        self->state_->bytes.clear();
        self->Read();
    });
}

void TlsLink::Read()
{
    state_->stream.async_read_some(asio::buffer(state_->buffer), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
        auto& s = *self->state_;
        // Keeps at most maxAnswer bytes: with a limit of 1024, 1000 already held and 100 read,
        // min(100, 24) appends 24 and the answer is full.
        s.answer.append(s.buffer.data(), std::min(n, s.maxAnswer - std::min(s.maxAnswer, s.answer.size())));
        bool full = s.answer.size() >= s.maxAnswer;
        if (!ec && !full) {
            self->Read();
            return;
        }
        // The end of the station's side, with or without its close_notify: the
        // line itself says whether it is whole.
        bool closed = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || full;
        // An error after some bytes have come still counts as Answered, with what was read.
        if (!closed && s.answer.empty())
            self->End({ Ending::Failed, {}, "reading the answer: " + ec.message(), self->seenByCheck_->first, s.wroteAll });
        else
            self->End({ Ending::Answered, s.answer, {}, self->seenByCheck_->first, s.wroteAll });
    });
}
