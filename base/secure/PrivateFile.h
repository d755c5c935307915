#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace secure {

// Creates the folder 0700 when missing (its parent must exist) and makes an
// existing one 0700; std::runtime_error when it cannot, or it is no folder.
void MakePrivateFolder(const std::filesystem::path& folder);

// Replaces the file with `content` as a whole or not at all: written 0600
// beside it, synced, renamed over it, the folder synced.
void WriteAtomically(const std::filesystem::path& file, const std::string& content);

// The whole file, or nothing when it does not exist; std::runtime_error when
// it cannot be read.
std::optional<std::string> ReadWhole(const std::filesystem::path& file);

// An exclusive flock on a file (created 0600) for one read-modify-write.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ { -1 };
};

}
