#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace station {

// --device-quota: the disk each paired tablet's sets, and the unpaired
// senders' sets together, may fill in the out folder, so one sender cannot
// fill the disk for the clinic. What is there is read from the sets'
// manifests at start; a message claims its size once its header is read and
// gives it back when it is not stored. Any thread.
class DeviceQuota {
public:
    // `quota` 0: no limit, nothing read.
    DeviceQuota(const std::filesystem::path& root, std::size_t quota);

    // `owner`: the tablet's id, empty for the unpaired senders.
    bool Claim(const std::string& owner, std::size_t bytes);
    void Unclaim(const std::string& owner, std::size_t bytes);
    std::size_t Used(const std::string& owner) const;

    // Whose set a manifest is and the bytes of its photos.
    static std::pair<std::string, std::size_t> ReadManifest(const std::string& manifest);

private:
    std::size_t quota_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> used_;
};

}
