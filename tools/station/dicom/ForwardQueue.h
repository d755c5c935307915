#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace station::dicom {

// The forward queue as it stands on disk: every set folder of the out
// folder with a "forward.json". Read without any lock, so it also serves
// while a station runs on the folder (each record is replaced atomically).
class ForwardQueue {
public:
    // The set folders still waiting, in the order received (their names
    // start with the UTC time of storing).
    static std::vector<std::filesystem::path> Waiting(const std::filesystem::path& out);

    // How the log names a set: its folder's time stamp and the name's
    // length, never the name.
    static std::string Label(const std::filesystem::path& folder);

    // What --forward-status prints: sets waiting, the oldest, the last error.
    static std::string Status(const std::filesystem::path& out);
};

}
