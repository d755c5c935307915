/*
 * Turns the command line into StationOptions, or throws with a message that names the flag. Parse
 * walks the arguments once and checks single values as it meets them, with Number, ReadableFile
 * and the dicom checks; what depends on several flags or on the parent folder waits until the loop
 * is done. --help and --version return from inside the loop, ahead of those later checks. Dicom
 * copies the forwarding part into the struct the dicom code takes, and Usage builds the help text.
 */
#include "tools/station/StationOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include <asio/ip/address.hpp>

#include "base/Wire.h"
#include "tools/station/dicom/DicomStation.h"
#include "tools/station/dicom/Forwarder.h"
#include "tools/station/dicom/UidRoot.h"

namespace station {

namespace {

// Writes the limits in Number's message. Floating-point limits go through NumberText, so a limit
// reads 86400 and not 86400.000000.
template<class T>
std::string Text(T v)
{
    if constexpr (std::is_floating_point_v<T>)
        return NumberText(v);
    else
        return std::to_string(v);
}

// Accepts a number only when it is the whole text and lies within min and max, both included.
// from_chars skips no leading space and takes no plus sign, and a value too large for T sets ec.
// So "30s" fails on the end check, and "70000" for a 16-bit port fails on ec, before the
// comparison with max could matter.
template<class T>
T Number(const std::string& flag, const std::string& text, T min, T max)
{
    T v {};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    bool finite = true;
    // from_chars reads "nan" and "inf" as floating-point values. NaN would pass the range check
    // below, since both comparisons with it are false.
    if constexpr (std::is_floating_point_v<T>)
        finite = std::isfinite(v);
    if (ec != std::errc() || end != text.data() + text.size() || !finite || v < min || v > max)
        throw std::invalid_argument(
            flag + " wants a number from " + Text(min) + " to " + Text(max) + ", not '" + text + "'");
    return v;
}

// Falls back to "station" when the system gives no name or an empty one, so the result is never
// empty.
std::string HostName()
{
    // The buffer starts zeroed and gethostname is offered one byte less, so a name that fills the
    // space still ends in a null.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0])
        return "station";
    return buf;
}

// DiscoveryTextProblem gives the reason or an empty string, and the message is the flag followed
// by that reason. The limit is the one for discovery texts unless the caller passes another, as
// Parse does for the name.
void CheckText(const std::string& flag, const std::string& v, std::size_t maxBytes = base::Wire::MAX_DISCOVERY_TEXT_BYTES)
{
    if (auto why = base::Wire::DiscoveryTextProblem(v, maxBytes); !why.empty())
        throw std::invalid_argument(flag + " " + why);
}

// A file the station will read later: there and readable now, or a clear refusal at start.
std::string ReadableFile(const std::string& flag, const std::string& path)
{
    // access also succeeds on a readable folder, so folders are ruled out separately.
    if (::access(path.c_str(), R_OK) != 0 || std::filesystem::is_directory(path))
        throw std::invalid_argument(flag + ": cannot read the file '" + path + "'");
    return path;
}

}

// A copy without checks: Parse has already tested the target, the AE title, the UID root and the
// TLS combination. tls.enabled comes from forwardTls alone, not from the presence of a certificate
// or a pin.
dicom::DicomOptions StationOptions::Dicom() const
{
    dicom::DicomOptions d;
    d.forward = forward;
    d.callingAet = callingAet;
    d.uidRoot = uidRoot;
    d.forwardTestCamera = forwardTestCamera;
    d.forwardMaxAttempts = forwardMaxAttempts;
    d.tls.enabled = forwardTls;
    d.tls.ca = forwardCa;
    d.tls.pin = forwardPin;
    d.tls.certificate = forwardCert;
    d.tls.key = forwardKey;
    return d;
}

// std::to_string writes six decimals, so there is always a point to stop the first loop: 10
// becomes "10.000000", then "10." and at last "10", with its own zero kept. 0.001 comes out as
// "0.001". A value that rounds to nothing at six decimals comes out as "0".
std::string NumberText(double v)
{
    std::string s = std::to_string(v);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// The discovery and transfer ports, the request and the answer prefix are taken from base::Wire.
// The other defaults are written out in the text, so a changed default has to be changed here as
// well.
std::string StationOptions::Usage()
{
    using namespace base::Wire;
    return "Usage: quorvantelis-station --out DIR [options]\n"
           "Answers the clinic application's discovery and stores each set of photos it sends\n"
           "as DIR/<UTC time>-<name>/<KIND>.jpg with a manifest.json, then tells the sender\n"
           "\"QuorvantelisStored;<photos>;<sha256>;;\" or \"QuorvantelisRefused;<reason>;;\".\n\n"
           "  --out DIR                        where the sets are stored (required; its parent must exist)\n"
           "  --name NAME                      the name shown in the application (default: the host name)\n"
           "  --listen ADDR                    the IPv4 address to listen on (default 0.0.0.0)\n"
           "  --discovery-port N               UDP port of discovery (default " + std::to_string(DEFAULT_DISCOVERY_PORT) + "; 0: any free port)\n"
           "  --transfer-port N                TCP port of transfers (default " + std::to_string(DEFAULT_TRANSFER_PORT) + "; 0: any free port)\n"
           "  --discovery-request TEXT         the discovery request to answer (default " + std::string(DEFAULT_DISCOVERY_REQUEST) + ";\n"
           "                                   also --request)\n"
           "  --discovery-answer-prefix TEXT   the answer's prefix (default " + std::string(DEFAULT_DISCOVERY_ANSWER_PREFIX) + ";\n"
           "                                   also --answer-prefix)\n"
           "  --max-message-bytes N            largest transfer accepted (default 268435456)\n"
           "  --idle-timeout SECONDS           a transfer silent this long is dropped (default 30)\n"
           "  --header-timeout SECONDS         time for a transfer's whole header (default 10)\n"
           "  --min-rate BYTES_PER_SECOND      slowest average accepted after the first 10 s\n"
           "                                   (default 65536; 0: none)\n"
           "  --max-connections N              transfers at once (default 16)\n"
           "  --max-memory BYTES               memory for all transfers in flight together (default 1073741824)\n"
           "  --store-threads N                sets stored at once, at least one per connection (default 2)\n"
           "  --dicom                          also write each photo as <KIND>.dcm, a DICOM VL Photographic\n"
           "                                   Image (the JPEG as received), one study per set\n"
           "  --forward AET@HOST:PORT          send each set's DICOM objects to that PACS by C-STORE, from a\n"
           "                                   queue kept on disk (implies --dicom); a PACS that is down\n"
           "                                   never fails a send\n"
           "  --calling-aet TITLE              the station's own AE title (default QUORVANTELIS)\n"
           "  --uid-root ROOT                  root of the DICOM UIDs, at most 44 characters (default: a\n"
           "                                   2.25 root made at the first start, kept in the out folder)\n"
           "  --tls-port N                     TCP port of TLS transfers from paired tablets (default 7779;\n"
           "                                   0: any free port)\n"
           "  --accept-unpaired                also take plaintext transfers on --transfer-port from senders\n"
           "                                   nobody paired (their photos cross the network in clear)\n"
           "  --device-quota BYTES             disk one tablet's sets may fill in --out (default: no share)\n"
           "  --identity                       print the station's key fingerprint and exit\n"
           "  --pair                           open a 5-minute pairing window and print its one-time code\n"
           "                                   (also while a station runs on --out)\n"
           "  --paired                         list the paired tablets with their last transfer and exit\n"
           "  --unpair ID                      remove a paired tablet (its next transfer is refused)\n"
           "  --forward-status                 print the forward queue of --out (sets waiting, the oldest,\n"
           "                                   the last error, the parked sets) and exit; also while a\n"
           "                                   station runs there\n"
           "  --forward-max-attempts N         attempts the PACS may refuse a set before it is parked\n"
           "                                   (default 20); an unreachable PACS parks nothing\n"
           "  --forward-retry DIR/SET          put that parked set back into the queue and exit; a\n"
           "                                   station running on DIR picks it up within seconds\n"
           "  --forward-test-camera            forward sets of the application's test camera too (by\n"
           "                                   default they stay in the folder only)\n"
           "  --forward-tls                    C-STORE over TLS; needs --forward-cert, --forward-key and\n"
           "                                   --forward-ca or --forward-pin\n"
           "  --forward-ca FILE                PEM certificates the PACS's certificate must chain to\n"
           "  --forward-pin SHA256             or: the SHA-256 of the PACS's public key (its DER\n"
           "                                   SubjectPublicKeyInfo), 64 hex digits\n"
           "  --forward-cert FILE              the station's own certificate (PEM), shown to the PACS\n"
           "  --forward-key FILE               its private key (PEM)\n"
           "  --version                        the station's version\n"
           "  --help                           this text\n";
}

// Each branch simply assigns, so a flag given twice keeps its last value. The administrative
// commands share one field: "--identity --pair" opens a pairing window and prints no separate
// identity.
StationOptions StationOptions::Parse(const std::vector<std::string>& args)
{
    using Admin = StationOptions::Admin;
    StationOptions o;
    // Tells a given name from none at the end of Parse, where one is checked and the other
    // replaced by the host name. An empty --name still counts as given.
    bool nameGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Arguments before this one have been handled already and later ones are not read:
            // "--help --bogus" gives the help, while "--bogus --help" throws.
            o.help = true;
            return o;
        }
        if (a == "--version") {
            o.version = true;
            return o;
        }
        // Takes the next argument and moves i onto it, so the loop does not read the value as a
        // flag; a branch may call it once. a stays bound to the flag, which keeps the messages
        // right. Text starting with two dashes counts as a missing value: "--name --dicom" fails,
        // while "-1" is passed on for the number check to judge.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
                throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        // As an upper limit this leaves only the range of the type, and from_chars reports text
        // beyond it.
        constexpr auto sizeMax = std::numeric_limits<std::size_t>::max();
        if (a == "--out")
            o.out = value();
        else if (a == "--name")
            o.name = value(), nameGiven = true;
        else if (a == "--listen") {
            o.listen = value();
            // With an error_code the failure is reported under the flag's name instead of as
            // asio's own exception. Host names and IPv6 addresses fail here; Station later parses
            // the same text with the form that throws.
            asio::error_code ec;
            (void)asio::ip::make_address_v4(o.listen, ec);
            if (ec)
                throw std::invalid_argument("--listen wants an IPv4 address, not '" + o.listen + "'");
        } else if (a == "--discovery-port")
            o.discoveryPort = Number<std::uint16_t>(a, value(), 0, 65535);
        else if (a == "--transfer-port")
            o.transferPort = Number<std::uint16_t>(a, value(), 0, 65535);
        else if (a == "--discovery-request" || a == "--request")
            o.request = value();
        else if (a == "--discovery-answer-prefix" || a == "--answer-prefix")
            o.answerPrefix = value();
        else if (a == "--max-message-bytes")
            o.maxMessageBytes = Number<std::size_t>(a, value(), 1, sizeMax);
        else if (a == "--idle-timeout")
            o.idleTimeoutSeconds = Number<double>(a, value(), 0.001, 86400);
        else if (a == "--header-timeout")
            o.headerTimeoutSeconds = Number<double>(a, value(), 0.001, 86400);
        else if (a == "--min-rate")
            o.minRate = Number<double>(a, value(), 0, 1e12);
        else if (a == "--max-connections")
            o.maxConnections = Number<std::size_t>(a, value(), 1, 10000);
        else if (a == "--max-memory")
            o.maxMemoryBytes = Number<std::size_t>(a, value(), 1, sizeMax);
        else if (a == "--dicom")
            o.dicom = true;
        else if (a == "--forward") {
            // The text is kept and the parsed target thrown away: Parse is called here for its
            // checks, so a bad target stops the start.
            o.forward = value();
            (void)dicom::ForwardTarget::Parse(o.forward);
            // Holds in either order of --dicom and --forward, because no flag sets it back to
            // false.
            o.dicom = true;
        } else if (a == "--calling-aet") {
            o.callingAet = value();
            dicom::CheckAeTitle(o.callingAet, "--calling-aet");
        } else if (a == "--uid-root") {
            o.uidRoot = value();
            // Problem returns an empty string for a usable root, otherwise the reason.
            if (auto why = dicom::UidRoot::Problem(o.uidRoot); !why.empty())
                throw std::invalid_argument("--uid-root '" + o.uidRoot + "': " + why);
        } else if (a == "--forward-status")
            o.forwardStatus = true;
        else if (a == "--tls-port")
            o.tlsPort = Number<std::uint16_t>(a, value(), 0, 65535);
        else if (a == "--accept-unpaired")
            o.acceptUnpaired = true;
        else if (a == "--device-quota")
            o.deviceQuotaBytes = Number<std::size_t>(a, value(), 1, sizeMax);
        else if (a == "--identity")
            o.admin = Admin::Identity;
        else if (a == "--pair")
            o.admin = Admin::Pair;
        else if (a == "--paired")
            o.admin = Admin::Paired;
        else if (a == "--unpair") {
            o.admin = Admin::Unpair;
            // Taken as it stands; RunAdmin finds out whether such a tablet is paired.
            o.unpairId = value();
        } else if (a == "--forward-max-attempts")
            o.forwardMaxAttempts = Number<long>(a, value(), 1, 1000000);
        else if (a == "--forward-retry")
            o.forwardRetry = value();
        else if (a == "--forward-test-camera")
            o.forwardTestCamera = true;
        else if (a == "--forward-tls")
            o.forwardTls = true;
        else if (a == "--forward-ca")
            o.forwardCa = ReadableFile(a, value());
        else if (a == "--forward-pin")
            o.forwardPin = dicom::ForwardTls::NormalisePin(value());
        else if (a == "--forward-cert")
            o.forwardCert = ReadableFile(a, value());
        else if (a == "--forward-key")
            o.forwardKey = ReadableFile(a, value());
        else if (a == "--store-threads")
            o.storeThreads = Number<std::size_t>(a, value(), 1, 64);
        else
            throw std::invalid_argument("unknown argument '" + a + "'");
    }
    // The folder can be read off DIR/SET, so --out may be left out here; one that was given wins.
    // "/data/out/set1" gives "/data/out". A bare "set1" has no parent, so out stays empty and the
    // check for --out below throws.
    if (!o.forwardRetry.empty() && o.out.empty()) {
        std::string set = o.forwardRetry;
        // parent_path of "/data/out/set1/" is "/data/out/set1", the set itself, so trailing
        // slashes go first. A lone "/" is kept.
        while (set.size() > 1 && set.back() == '/')
            set.pop_back();
        o.out = std::filesystem::path(set).parent_path().string();
    }
    // Since forwardTls alone turns TLS on, a certificate, key or pin without it would leave the
    // forwarding in clear. That combination is refused.
    bool tlsDetail = !o.forwardCa.empty() || !o.forwardPin.empty() || !o.forwardCert.empty() || !o.forwardKey.empty();
    if (tlsDetail && !o.forwardTls)
        throw std::invalid_argument("--forward-ca, --forward-pin, --forward-cert and --forward-key need --forward-tls");
    if (o.forwardTls) {
        if (o.forward.empty())
            throw std::invalid_argument("--forward-tls needs --forward AET@HOST:PORT");
        // Equal means both are missing or both are given, so this asks for exactly one way to know
        // the PACS.
        if (o.forwardCa.empty() == o.forwardPin.empty())
            throw std::invalid_argument("--forward-tls needs one of --forward-ca FILE and --forward-pin SHA256");
        // Needed with either choice above: the CA or the pin is for the PACS's key, these two are
        // the station's own.
        if (o.forwardCert.empty() || o.forwardKey.empty())
            throw std::invalid_argument("--forward-tls needs the station's --forward-cert FILE and --forward-key FILE");
    }
    // Applies to the administrative commands as well, since they work on the same folder.
    if (o.out.empty())
        throw std::invalid_argument("--out DIR is required");
    // A copy is trimmed for the parent check and o.out stays as typed. Without the trimming,
    // "/data/out/" would have "/data/out" as its parent and be refused when that folder is yet to
    // be made; trimmed, its parent is "/data".
    std::string out = o.out;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    auto parent = std::filesystem::path(out).parent_path();
    std::error_code ec;
    // Only the parent has to exist, so a first start may name a new folder. A plain "sets" has an
    // empty parent, meaning the current folder, and passes. With ec, a path that cannot be
    // examined counts as not being a folder instead of throwing a different exception.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        throw std::invalid_argument("--out: the folder " + parent.string() + " does not exist");
    // Checked after the loop, so the defaults and both spellings of each flag go through the same
    // test.
    CheckText("--discovery-request", o.request);
    CheckText("--discovery-answer-prefix", o.answerPrefix);
    // The name has a byte limit of its own; Station puts it into the discovery answer between the
    // prefix and the key fingerprint's suffix.
    if (nameGiven)
        CheckText("--name", o.name, base::Wire::MAX_STATION_NAME_BYTES);
    else
        o.name = HostName();
    return o;
}

}
