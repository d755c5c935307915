#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "base/secure/PairingCode.h"

namespace station {

// The one pairing code open at a time, kept as DIR/.station-identity/pairing
// (0600, replaced whole under a lock) so that `--pair` opens it also while a
// station runs on the folder and the running station uses it. Only the
// secret's SHA-256 is kept. A code works once, for five minutes; five wrong
// secrets close it.
class PairingWindow {
public:
    explicit PairingWindow(std::filesystem::path identityFolder);

    // A new code for this key; replaces any open one.
    secure::PairingCode Open(const secure::Fingerprint& stationKey, std::chrono::system_clock::time_point now,
        std::chrono::seconds lasting = std::chrono::minutes(5));

    enum class Try { Paired, Wrong, Closed };
    // Closed when no code is open, it expired, was used or tried five times wrong.
    Try Use(const std::string& secretHex, std::chrono::system_clock::time_point now);

    static constexpr int MAX_WRONG = 5;
    static constexpr const char* FILE = "pairing";

private:
    std::filesystem::path folder_;
};

}
