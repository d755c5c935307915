#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/station/dicom/ForwardRecord.h"

namespace station::dicom {

// The forward queue as it stands on disk: every set folder of the out
// folder with a "forward.json". Read without any lock, so it also serves
// while a station runs on the folder (each record is replaced atomically).
class ForwardQueue {
public:
    // The set folders still to forward (waiting, or with a record that
    // cannot be read), in queue order: by the sequence number each record
    // keeps, then by folder name. Parked and forwarded sets are not listed.
    static std::vector<std::filesystem::path> Waiting(const std::filesystem::path& out);
    // The sequence number the next stored set gets.
    static std::uint64_t NextSequence(const std::filesystem::path& out);

    // How the log names a set: its folder's time stamp and the name's
    // length, never the name.
    static std::string Label(const std::filesystem::path& folder);

    // What --forward-status prints: sets waiting, the oldest, the last
    // error, and each parked set.
    static std::string Status(const std::filesystem::path& out);

    // Puts a parked set back into the queue (a running station picks it up
    // within a few seconds); the line to show. std::invalid_argument when
    // the folder holds no parked set.
    static std::string Retry(const std::filesystem::path& folder);
    // The file a retry touches, in the out folder, so a running station rescans.
    static constexpr const char* RETRY_FILE = ".forward-retry";

    // The set's DICOM objects by SOP Instance UID, in instance order; files
    // without a valid UID are left out.
    using Instances = std::vector<std::pair<std::string, std::filesystem::path>>;
    static Instances Objects(const std::filesystem::path& folder);

    // The set's record checked against its objects: the record as it is when
    // it can be read and names exactly these instances; otherwise a new one
    // made from the objects (instances stay stored only where a readable
    // record says so), written in place of the old, which is kept aside.
    // `note` then holds the line to log. None when no object can be read.
    static std::optional<ForwardRecord> Reconcile(
        const std::filesystem::path& folder, const Instances& objects, std::string& note);
};

}
