#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "base/secure/Identity.h"
#include "base/secure/Tls.h"

// One TLS 1.3 conversation with a station: connect, handshake with our own
// certificate, check the station's key (the pin) before a byte of ours is
// written, write the bytes, read the station's line until it closes. Each
// step asynchronous on the given context; `done` is called once, on its
// thread.
class TlsLink : public std::enable_shared_from_this<TlsLink> {
public:
    enum class Ending {
        Answered, // the station's line is in `answer` (maybe empty when it said nothing)
        WrongStation, // its key is not the pinned one: nothing was written
        Failed, // no connection, handshake or write failed
    };
    struct Result {
        Ending ending { Ending::Failed };
        std::string answer;
        std::string error;
        std::optional<secure::Fingerprint> stationKey; // the key it showed
        bool wroteAll { false };
    };
    using Done = std::function<void(const Result&)>;
    using Parts = std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>;

    static std::shared_ptr<TlsLink> Start(asio::io_context& context, const asio::ip::tcp::endpoint& station,
        const secure::Identity& own, secure::TlsContext::Check pin, Parts bytes, Done done,
        std::size_t maxAnswer = 1024);
    // Cuts the connection; `done` follows with Failed unless it came already. Any thread.
    void Abort();

    static Parts Bytes(const std::string& text);

private:
    TlsLink(asio::io_context& context, const secure::Identity& own, secure::TlsContext::Check pin, Parts bytes,
        Done done, std::size_t maxAnswer);
    void Connect(const asio::ip::tcp::endpoint& station);
    void Handshake();
    void Write();
    void Read();
    void End(Result r);

    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<std::pair<std::optional<secure::Fingerprint>, bool>> seenByCheck_;
};
