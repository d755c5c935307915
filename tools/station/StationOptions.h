#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Wire.h"

namespace station::dicom {
struct DicomOptions;
}

namespace station {

struct StationOptions {
    std::string out;
    std::string name; // the host name when not given
    std::string listen { "0.0.0.0" };
    std::uint16_t discoveryPort { base::Wire::DEFAULT_DISCOVERY_PORT };
    std::uint16_t transferPort { base::Wire::DEFAULT_TRANSFER_PORT };
    std::string request { base::Wire::DEFAULT_DISCOVERY_REQUEST };
    std::string answerPrefix { base::Wire::DEFAULT_DISCOVERY_ANSWER_PREFIX };
    std::size_t maxMessageBytes { 256u * 1024 * 1024 };
    double idleTimeoutSeconds { 30 };
    double headerTimeoutSeconds { 10 };
    // Bytes per second a message must average once minRateAfterSeconds have passed; 0: no floor.
    double minRate { 64 * 1024 };
    double minRateAfterSeconds { 10 }; // not a flag: tests shorten it
    std::size_t maxConnections { 16 };
    std::size_t maxMemoryBytes { std::size_t(1) << 30 };
    std::size_t storeThreads { 2 };
    // TLS transfers from paired tablets; 0: any free port.
    std::uint16_t tlsPort { 7779 };
    // Plaintext transfers from senders nobody paired: off unless chosen.
    bool acceptUnpaired { false };
    std::size_t deviceQuotaBytes { 0 }; // of the out folder's disk per tablet; 0: no share
    std::chrono::seconds pairingWindow { std::chrono::minutes(5) }; // not a flag: tests shorten it
    // One-shot operations on --out instead of running.
    enum class Admin { None, Identity, Pair, Paired, Unpair };
    Admin admin { Admin::None };
    std::string unpairId;
    // DICOM objects beside the photos, and where to forward them.
    bool dicom { false };
    std::string forward; // "AET@HOST:PORT"; implies dicom
    std::string callingAet { "QUORVANTELIS" };
    std::string uidRoot; // empty: the one kept in the out folder
    bool forwardStatus { false }; // print the forward queue of --out and exit
    bool forwardTestCamera { false }; // test camera sets go to the PACS too
    long forwardMaxAttempts { 20 }; // refused attempts before a set is parked
    std::string forwardRetry; // DIR/SET: put that parked set back and exit
    bool forwardTls { false };
    std::string forwardCa; // PEM: the PACS's certificate must chain to these
    std::string forwardPin; // or: SHA-256 of the PACS's public key, 64 lower-case hex digits
    std::string forwardCert; // PEM: the station's certificate, shown to the PACS
    std::string forwardKey; // PEM: its private key
    bool help { false };
    bool version { false };

    // std::invalid_argument with a message for the user on a bad argument.
    static StationOptions Parse(const std::vector<std::string>& args);
    static std::string Usage();
    // The flags of the DICOM side, as that side takes them.
    dicom::DicomOptions Dicom() const;
};

// A number as the station writes it for people: no trailing zeros, no
// trailing point ("0.5", "30").
std::string NumberText(double v);

}
