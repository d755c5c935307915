#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/secure/Fingerprint.h"

namespace station {

// A tablet paired with this station.
struct PairedDevice {
    std::string id; // what --unpair takes: the first 8 hex digits of its key
    secure::Fingerprint key {};
    std::string label; // as the tablet named itself, cleaned
    std::string pairedAt; // UTC stamp
    std::string lastTransfer; // UTC stamp, empty before the first
};

// DIR/.paired-devices: one tab-separated line per tablet, replaced as a whole
// (0600) under a lock, so the running station and the command-line
// operations on the same folder never lose each other's changes. Read again
// at every use: an --unpair takes effect with the next connection.
class PairedDevices {
public:
    explicit PairedDevices(std::filesystem::path out);

    std::vector<PairedDevice> All() const;
    std::optional<PairedDevice> Find(const secure::Fingerprint& key) const;
    // Adds the tablet, or renames it when its key is already paired.
    PairedDevice Add(const secure::Fingerprint& key, const std::string& label, std::chrono::system_clock::time_point when);
    // False when no tablet has that id.
    bool Remove(const std::string& id);
    void Touch(const secure::Fingerprint& key, std::chrono::system_clock::time_point when);

    static constexpr const char* FILE = ".paired-devices";
    // What a tablet's label may be: printable UTF-8, at most 64 bytes.
    static std::string CleanLabel(const std::string& label);
    static std::string Id(const secure::Fingerprint& key);

private:
    std::vector<PairedDevice> Read() const;
    void Write(const std::vector<PairedDevice>& all) const;

    std::filesystem::path out_;
};

}
