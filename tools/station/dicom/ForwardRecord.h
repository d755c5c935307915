#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace station::dicom {

// A set's place in the forward queue, kept in its folder as "forward.json":
// {"state": "waiting"|"forwarded"|"parked", "sequence": N, "attempts": N,
//  "failures": N, "last_error": text, "last_attempt": UTC time,
//  "instances": {"<SOP Instance UID>": "stored"|"waiting"}}
// The file is only ever valid UTF-8: the UIDs are digits and dots, the
// error text is repaired before it is written.
struct ForwardRecord {
    static constexpr const char* FILE_NAME = "forward.json";
    // The temporary name a new record is written under before its rename.
    static constexpr const char* TEMP_NAME = ".forward.json.new";
    // Where a damaged record is kept aside: this, then the UTC time.
    static constexpr const char* DAMAGED_PREFIX = "forward.json.damaged-";

    enum class State { Waiting, Forwarded, Parked };
    // Syncs a descriptor as fsync does; tests record or fail it.
    using Sync = std::function<int(int fd)>;

    State state { State::Waiting };
    // The queue's order: given when the set is stored, never from a clock.
    std::uint64_t sequence { 0 };
    long attempts { 0 }; // every attempt, an unreachable PACS included
    long failures { 0 }; // attempts in which the PACS refused this set
    std::string lastError;
    std::string lastAttempt; // "2026-12-25T12:45:12Z", empty before the first
    // In instance order; true once the PACS answered success for it.
    std::vector<std::pair<std::string, bool>> instances;

    bool Forwarded() const { return state == State::Forwarded; }
    std::size_t StoredCount() const;

    std::string ToJson() const;
    // None when the text is not such a record (not UTF-8, an unknown state,
    // a count that is negative or not whole, a key that is not a UID).
    static std::optional<ForwardRecord> FromJson(std::string_view text);

    // None when the folder has no readable record.
    static std::optional<ForwardRecord> Load(const std::filesystem::path& folder);
    // Written beside and renamed over the old one, synced; std::system_error on failure.
    void Save(const std::filesystem::path& folder, const Sync& sync = {}) const;
    // The same, into a folder open as fd (the set's temporary folder).
    void SaveAt(int folderFd, const Sync& sync = {}) const;
    // The two halves of SaveAt: Prepare writes and syncs the new record
    // under TEMP_NAME (this is what needs room on the disk), Commit renames
    // it into place and syncs the folder. Discard removes a prepared one.
    void Prepare(int folderFd, const Sync& sync = {}) const;
    static void Commit(int folderFd, const Sync& sync = {});
    static void Discard(int folderFd);

    static std::string UtcNow();
    static std::string_view StateName(State s);
};

}
