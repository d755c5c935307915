#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/secure/Fingerprint.h"

// One station found by discovery: the name from its answer and the address
// the answer came from; for a station that can pair, its key's fingerprint
// and TLS port from the answer too (stations are told apart by key).
class Server {
public:
    Server(std::string name, std::string address, std::optional<secure::Fingerprint> key = std::nullopt,
        std::uint16_t tlsPort = 0)
        : name(std::move(name))
        , address(std::move(address))
        , key(key)
        , tlsPort(tlsPort)
    {
    }
    const std::string& Name() const { return name; }
    const std::string& Address() const { return address; }
    const std::optional<secure::Fingerprint>& Key() const { return key; }
    std::uint16_t TlsPort() const { return tlsPort; }

    // The first station of the list with exactly this name.
    static std::optional<Server> SearchServerByName(const std::vector<Server>& listServer, const std::string& name);

    // The same name from the same address (the key aside).
    bool operator==(const Server& o) const { return name == o.name && address == o.address; }
    // The same station: name, address and key.
    bool Same(const Server& o) const { return *this == o && key == o.key; }

private:
    std::string name;
    std::string address;
    std::optional<secure::Fingerprint> key;
    std::uint16_t tlsPort { 0 };
};
