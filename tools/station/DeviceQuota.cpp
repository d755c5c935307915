/*
 * Keeps a total of photo bytes per owner and refuses a claim that would take it past the quota.
 * The constructor fills the totals from the manifests under the root; from then on Claim and
 * Unclaim move them under the mutex. With a quota of 0 nothing is read or counted and Claim grants
 * everything.
 */
#include "tools/station/DeviceQuota.h"

#include <charconv>

#include "base/secure/PrivateFile.h"

namespace station {

DeviceQuota::DeviceQuota(const std::filesystem::path& root, std::size_t quota)
    : quota_(quota)
{
    if (!quota_)
        return;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(root, ec)) {
        if (e.path().filename().string().starts_with("."))
            continue;
        try {
            if (auto m = secure::ReadWhole(e.path() / "manifest.json")) {
                auto [owner, bytes] = ReadManifest(*m);
                used_[owner] += bytes;
            }
        } catch (const std::exception&) {
        }
    }
}

std::pair<std::string, std::size_t> DeviceQuota::ReadManifest(const std::string& manifest)
{
    std::string owner;
    const std::string device = "\"device\": { \"id\": \"";
    if (auto at = manifest.find(device); at != std::string::npos) {
        auto from = at + device.size();
        owner = manifest.substr(from, manifest.find('"', from) - from);
    }
    std::size_t bytes = 0;
    const std::string size = "\"size\": ";
    // Sums the number after each size key: 100 and 250 give 350. Where no digits follow, n stays
    // 0.
    for (auto at = manifest.find(size); at != std::string::npos; at = manifest.find(size, at + 1)) {
        std::size_t n = 0;
        const char* p = manifest.data() + at + size.size();
        std::from_chars(p, manifest.data() + manifest.size(), n);
        bytes += n;
    }
    return { owner, bytes };
}

bool DeviceQuota::Claim(const std::string& owner, std::size_t bytes)
{
    if (!quota_)
        return true;
    std::lock_guard lock(mutex_);
    // Check and addition share one lock, so two claims cannot both take the last room: at 80 of
    // 100, 20 passes and 21 is refused.
    auto& used = used_[owner];
    if (used + bytes > quota_)
        return false;
    used += bytes;
    return true;
}

void DeviceQuota::Unclaim(const std::string& owner, std::size_t bytes)
{
    if (!quota_)
        return;
    std::lock_guard lock(mutex_);
    auto& used = used_[owner];
    // Stops at zero, where the unsigned total would otherwise wrap round to a huge one.
    used -= std::min(used, bytes);
}

std::size_t DeviceQuota::Used(const std::string& owner) const
{
    std::lock_guard lock(mutex_);
    auto it = used_.find(owner);
    return it == used_.end() ? 0 : it->second;
}

}
