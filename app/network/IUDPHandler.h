#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Receives the datagrams of a discovery search, on a network thread.
class IUDPHandler {
public:
    virtual ~IUDPHandler() = default;
    // returnData: the payload as received; remoteAddress: the sender's
    // IPv4 address in dotted-decimal form, without the port.
    virtual void ReceiveData(std::vector<std::uint8_t> returnData, std::string remoteAddress) = 0;
};
