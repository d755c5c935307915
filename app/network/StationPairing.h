#pragma once

#include <functional>
#include <memory>
#include <string>

#include <asio/io_context.hpp>

#include "app/network/PairedStations.h"
#include "app/network/TlsLink.h"

// The tablet's two conversations with a station over TLS: pairing with the
// code the station printed, and a transfer to a paired station. Both end by
// calling `done` once, on the context's thread.
namespace StationPairing {

struct PairResult {
    enum class Ending { Paired, BadCode, WrongStation, CodeRefused, NotReached };
    Ending ending { Ending::NotReached };
    std::string detail; // what is wrong with the code, or the station's word
    PairedStations::Station station;
};

// Parses the typed code (BadCode with its error when it does not read),
// then talks to the station at `address`:`tlsPort` only if its key matches
// the code; a paired station is recorded in `book`.
void Pair(asio::io_context& context, const std::string& address, std::uint16_t tlsPort, const std::string& typedCode,
    const secure::Identity& tablet, const std::string& deviceName, PairedStations book,
    std::function<void(const PairResult&)> done);

struct SendResult {
    enum class Ending {
        Answered, // `answer` is the station's line (stored, refused, or empty)
        IdentityChanged, // its key is not the pinned one: nothing was sent
        NotSent, // no connection or handshake: nothing was sent
        Broken, // cut while sending: maybe partly sent, not confirmed
    };
    Ending ending { Ending::NotSent };
    std::string answer;
    std::string detail;
};

// The message to a paired station, its key pinned: never anything else.
std::shared_ptr<TlsLink> Send(asio::io_context& context, const std::string& address, const PairedStations::Station& station,
    const secure::Identity& tablet, TlsLink::Parts message, std::function<void(const SendResult&)> done);

}
