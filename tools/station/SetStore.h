#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "tools/station/MessageParser.h"

namespace station {

// Stores one received set under a root folder, atomically: everything is
// written into a hidden temporary folder that is renamed to
// "<UTC time>-<safe name>" (with "-2", "-3", ... when a set of the same
// second and name is there) once complete. Folders 0700, files 0600.
class SetStore {
public:
    explicit SetStore(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }

    // The final folder; std::runtime_error (nothing left behind) on failure.
    std::filesystem::path Store(const ParsedMessage& parsed, std::span<const std::uint8_t> message,
        const std::string& sender, std::chrono::system_clock::time_point when);

    // Removes temporary folders a stopped run may have left.
    void RemoveLeftovers();

    // The name start of a set still being written, before it is renamed.
    static constexpr const char* TEMP_PREFIX = ".incoming-";

    static std::string UtcStamp(std::chrono::system_clock::time_point when);
    static std::string JsonString(std::string_view s);

private:
    std::filesystem::path root_;
};

}
