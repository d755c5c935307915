#pragma once

#include <optional>
#include <string>
#include <vector>

// One station found by discovery: the name from its answer and the address
// the answer came from.
class Server {
public:
    Server(std::string name, std::string address)
        : name(std::move(name))
        , address(std::move(address))
    {
    }
    const std::string& Name() const { return name; }
    const std::string& Address() const { return address; }

    // The first station of the list with exactly this name.
    static std::optional<Server> SearchServerByName(const std::vector<Server>& listServer, const std::string& name);

    bool operator==(const Server&) const = default;

private:
    std::string name;
    std::string address;
};
