#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace station::dicom {

// A set's place in the forward queue, kept in its folder as "forward.json":
// {"state": "waiting"|"forwarded", "attempts": N, "last_error": text,
//  "last_attempt": UTC time, "instances": {"<SOP Instance UID>": "stored"|"waiting"}}
struct ForwardRecord {
    static constexpr const char* FILE_NAME = "forward.json";

    bool forwarded { false };
    long attempts { 0 };
    std::string lastError;
    std::string lastAttempt; // "2026-12-25T12:45:12Z", empty before the first
    // In instance order; true once the PACS answered success for it.
    std::vector<std::pair<std::string, bool>> instances;

    std::string ToJson() const;
    // None when the text is not such a record.
    static std::optional<ForwardRecord> FromJson(std::string_view text);

    // None when the folder has no readable record.
    static std::optional<ForwardRecord> Load(const std::filesystem::path& folder);
    // Written beside and renamed over the old one, synced; std::runtime_error on failure.
    void Save(const std::filesystem::path& folder) const;
    // The same, into a folder open as fd (the set's temporary folder).
    void SaveAt(int folderFd) const;

    static std::string UtcNow();
};

}
