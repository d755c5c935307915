#include "tools/station/StationOptions.h"

#include <unistd.h>

#include <charconv>
#include <limits>
#include <stdexcept>

#include <asio/ip/address.hpp>

namespace station {

namespace {

template<class T>
T Number(const std::string& flag, const std::string& text, T min, T max)
{
    T v {};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
        throw std::invalid_argument(flag + " wants a number from " + std::to_string(min) + " to " + std::to_string(max)
            + ", not '" + text + "'");
    return v;
}

std::string HostName()
{
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0])
        return "station";
    return buf;
}

}

std::string StationOptions::Usage()
{
    return "Usage: quorvantelis-station --out DIR [options]\n"
           "Answers the clinic application's discovery and stores each set of photos it sends\n"
           "as DIR/<UTC time>-<name>/<KIND>.jpg with a manifest.json.\n\n"
           "  --out DIR                 where the sets are stored (required)\n"
           "  --name NAME               the name shown in the application (default: the host name)\n"
           "  --listen ADDR             the IPv4 address to listen on (default 0.0.0.0)\n"
           "  --discovery-port N        UDP port of discovery (default 7777)\n"
           "  --transfer-port N         TCP port of transfers (default 7778)\n"
           "  --request TEXT            the discovery request to answer (default QuorvantelisSearch)\n"
           "  --answer-prefix TEXT      the answer's prefix (default QuorvantelisStation)\n"
           "  --max-message-bytes N     largest transfer accepted (default 268435456)\n"
           "  --idle-timeout SECONDS    a transfer silent this long is dropped (default 30)\n"
           "  --max-connections N       transfers at once (default 16)\n"
           "  --help                    this text\n";
}

StationOptions StationOptions::Parse(const std::vector<std::string>& args)
{
    StationOptions o;
    bool nameGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--out")
            o.out = value();
        else if (a == "--name")
            o.name = value(), nameGiven = true;
        else if (a == "--listen") {
            o.listen = value();
            asio::error_code ec;
            (void)asio::ip::make_address_v4(o.listen, ec);
            if (ec)
                throw std::invalid_argument("--listen wants an IPv4 address, not '" + o.listen + "'");
        } else if (a == "--discovery-port")
            o.discoveryPort = Number<std::uint16_t>(a, value(), 1, 65535);
        else if (a == "--transfer-port")
            o.transferPort = Number<std::uint16_t>(a, value(), 1, 65535);
        else if (a == "--request")
            o.request = value();
        else if (a == "--answer-prefix")
            o.answerPrefix = value();
        else if (a == "--max-message-bytes")
            o.maxMessageBytes = Number<std::size_t>(a, value(), 1, std::numeric_limits<std::size_t>::max());
        else if (a == "--idle-timeout")
            o.idleTimeoutSeconds = Number<double>(a, value(), 0.001, 86400);
        else if (a == "--max-connections")
            o.maxConnections = Number<std::size_t>(a, value(), 1, 10000);
        else
            throw std::invalid_argument("unknown argument '" + a + "'");
    }
    if (o.out.empty())
        throw std::invalid_argument("--out DIR is required");
    if (o.request.empty())
        throw std::invalid_argument("--request must not be empty");
    if (o.answerPrefix.find(';') != std::string::npos)
        throw std::invalid_argument("--answer-prefix must not hold ';'");
    if (!nameGiven)
        o.name = HostName();
    return o;
}

}
