/*
 * Keeps the list of paired devices in a text file, one line per device with tab-separated fields.
 * Nothing is cached: every query or change reads the file again, and a change rewrites it whole.
 * Read and Write take no lock themselves, so the public methods hold the file lock around them,
 * and a change must hold it from its Read to its Write or another's update could be lost.
 */
#include "tools/station/PairedDevices.h"

#include <algorithm>
#include <sstream>

#include "base/Utf8.h"
#include "base/secure/PrivateFile.h"
#include "tools/station/SetStore.h"

namespace station {

PairedDevices::PairedDevices(std::filesystem::path out)
    : out_(std::move(out))
{
}

// A short handle, the first eight characters of the key's hex form. Remove matches on it, while
// Find, Add and Touch compare the full key.
std::string PairedDevices::Id(const secure::Fingerprint& key) { return secure::Hex(key).substr(0, 8); }

std::string PairedDevices::CleanLabel(const std::string& label)
{
    std::string clean;
    for (std::size_t i = 0; i < label.size();) {
        std::size_t n = base::Utf8::SequenceLength(label, i);
        char32_t cp = base::Utf8::Decode(label, i, n);
        bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        // Tabs and line breaks are among the controls replaced, which keeps a label from splitting
        // its line in the file.
        std::string piece = cp == 0xFFFD || control ? std::string(" ") : label.substr(i, n);
        // The limit is in bytes and sequences are kept whole: after 63 bytes, a two-byte character
        // ends the label.
        if (clean.size() + piece.size() > 64)
            break;
        clean += piece;
        i += n;
    }
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    return clean.empty() ? "tablet" : clean;
}

std::vector<PairedDevice> PairedDevices::Read() const
{
    std::vector<PairedDevice> all;
    auto text = secure::ReadWhole(out_ / FILE);
    if (!text)
        return all;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        // Only the first four tabs separate fields; whatever follows the fourth is the label.
        for (int i = 0; i < 4; ++i) {
            auto tab = line.find('\t', from);
            if (tab == std::string::npos)
                break;
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        auto key = fields.size() == 4 ? secure::ParseFingerprint(fields[1]) : std::nullopt;
        if (!key)
            continue; // a line no station wrote
        // The id is derived from the key again and the stored one ignored. "-" stands for a device
        // that has not transferred yet.
        all.push_back({ Id(*key), *key, line.substr(from), fields[2], fields[3] == "-" ? "" : fields[3] });
    }
    return all;
}

void PairedDevices::Write(const std::vector<PairedDevice>& all) const
{
    std::string text;
    for (auto& d : all)
        text += d.id + "\t" + secure::Hex(d.key) + "\t" + d.pairedAt + "\t"
            + (d.lastTransfer.empty() ? "-" : d.lastTransfer) + "\t" + d.label + "\n";
    secure::WriteAtomically(out_ / FILE, text);
}

std::vector<PairedDevice> PairedDevices::All() const
{
    secure::FileLock lock(out_ / ".paired-devices.lock");
    return Read();
}

std::optional<PairedDevice> PairedDevices::Find(const secure::Fingerprint& key) const
{
    // All releases the lock before this loop runs, so the result is a copy from that moment.
    for (auto& d : All())
        if (d.key == key)
            return d;
    return std::nullopt;
}

PairedDevice PairedDevices::Add(const secure::Fingerprint& key, const std::string& label, std::chrono::system_clock::time_point when)
{
    secure::FileLock lock(out_ / ".paired-devices.lock");
    auto all = Read();
    // Pairing a known key again replaces its entry: it moves to the end with a new label and time,
    // and its last transfer is cleared.
    std::erase_if(all, [&](const PairedDevice& d) { return d.key == key; });
    PairedDevice device { Id(key), key, CleanLabel(label), SetStore::UtcStamp(when), "" };
    all.push_back(device);
    Write(all);
    return device;
}

bool PairedDevices::Remove(const std::string& id)
{
    secure::FileLock lock(out_ / ".paired-devices.lock");
    auto all = Read();
    auto n = std::erase_if(all, [&](const PairedDevice& d) { return d.id == id; });
    if (n)
        Write(all);
    return n > 0;
}

void PairedDevices::Touch(const secure::Fingerprint& key, std::chrono::system_clock::time_point when)
{
    secure::FileLock lock(out_ / ".paired-devices.lock");
    auto all = Read();
    bool found = false;
    for (auto& d : all)
        if (d.key == key)
            d.lastTransfer = SetStore::UtcStamp(when), found = true;
    if (found)
        Write(all); // an unpaired tablet stays unpaired
}

}
