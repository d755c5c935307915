#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/secure/Fingerprint.h"
#include "base/secure/Identity.h"

// What the tablet keeps of its pairings, in its data folder beside the
// settings (no patient data): its own identity in identity/ and each paired
// station (full key fingerprint, TLS port, name) in paired-stations, one
// tab-separated line each, replaced whole (0600).
class PairedStations {
public:
    struct Station {
        secure::Fingerprint key {};
        std::uint16_t tlsPort { 0 };
        std::string name;
    };

    // The folder of the settings file ($XDG_DATA_HOME/quorvantelis/).
    static std::filesystem::path DefaultFolder();
    explicit PairedStations(std::filesystem::path folder = DefaultFolder());

    // The tablet's own key pair and certificate, made at the first call.
    secure::Identity TabletIdentity(const std::string& deviceName) const;

    std::vector<Station> All() const;
    std::optional<Station> Find(const secure::Fingerprint& key) const;
    // Adds the station, or updates it when its key is there.
    void Add(const Station& station);
    // True when a station with this name is paired (under any key): an
    // answer under that name with another key is not the paired station.
    bool NamePaired(const std::string& name) const;

    // The host name, or "tablet".
    static std::string DefaultDeviceName();

private:
    std::filesystem::path folder_;
};
