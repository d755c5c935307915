/*
 * Keeps the paired stations in a text file that is read afresh for every question and rewritten
 * whole for every addition. No list stays in memory, so separate objects on the same folder see
 * each other's additions. Find and NamePaired both scan what All returns, and All skips lines it
 * cannot parse.
 */
#include "app/network/PairedStations.h"

#include <unistd.h>

#include <charconv>
#include <sstream>

#include "base/secure/PrivateFile.h"
#include "engine/device/StoredSettings.h"

namespace {
constexpr const char* FILE_NAME = "paired-stations";
}

std::filesystem::path PairedStations::DefaultFolder() { return engine::StoredSettings::DefaultFile().parent_path(); }

PairedStations::PairedStations(std::filesystem::path folder)
    : folder_(std::move(folder))
{
}

secure::Identity PairedStations::TabletIdentity(const std::string& deviceName) const
{
    std::filesystem::create_directories(folder_);
    return secure::Identity::LoadOrCreate(folder_ / "identity", deviceName);
}

std::vector<PairedStations::Station> PairedStations::All() const
{
    std::vector<Station> all;
    std::optional<std::string> text;
    try {
        text = secure::ReadWhole(folder_ / FILE_NAME);
    } catch (const std::exception&) {
    }
    if (!text)
        return all;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first two tabs divide the line; a later one would stay in the name. Without a
        // first tab, b is npos too and the line is dropped.
        auto a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos)
            continue;
        auto key = secure::ParseFingerprint(line.substr(0, a));
        unsigned port = 0;
        // The number must fill the whole field: "8443" is accepted, "84x" stops before the second
        // tab, and "70000" parses but exceeds 65535. A bad line is skipped and the others are
        // kept.
        auto [end, ec] = std::from_chars(line.data() + a + 1, line.data() + b, port);
        if (!key || ec != std::errc() || end != line.data() + b || port == 0 || port > 65535)
            continue;
        all.push_back({ *key, static_cast<std::uint16_t>(port), line.substr(b + 1) });
    }
    return all;
}

std::optional<PairedStations::Station> PairedStations::Find(const secure::Fingerprint& key) const
{
    for (auto& s : All())
        if (s.key == key)
            return s;
    return std::nullopt;
}

bool PairedStations::NamePaired(const std::string& name) const
{
    for (auto& s : All())
        if (s.name == name)
            return true;
    return false;
}

void PairedStations::Add(const Station& station)
{
    std::filesystem::create_directories(folder_);
    // Held across the read, the change and the write, so that two additions at once cannot lose
    // one another.
    secure::FileLock lock(folder_ / ".paired-stations.lock");
    auto all = All();
    // Keeps one entry per key; an updated station moves to the end of the list.
    std::erase_if(all, [&](const Station& s) { return s.key == station.key; });
    all.push_back(station);
    std::string text;
    for (auto& s : all) {
        std::string name;
        // A tab or line break in a name would break the record apart, so each becomes a space.
        for (char c : s.name)
            name += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        text += secure::Hex(s.key) + "\t" + std::to_string(s.tlsPort) + "\t" + name + "\n";
    }
    secure::WriteAtomically(folder_ / FILE_NAME, text);
}

std::string PairedStations::DefaultDeviceName()
{
    // Zeroed, with the last byte withheld from gethostname, so even a cut name is terminated.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0])
        return "tablet";
    return buf;
}
