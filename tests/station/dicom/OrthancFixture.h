/*
 * Gives the forwarding tests their inputs and probes: set folders with a real forward.json, ways
 * to damage that record, a collector for reported lines and a polling wait. MakeSetFolder writes a
 * folder through DicomWriter; InstanceUids reads its record back, and Damage uses those UIDs to
 * rewrite forward.json, so the folder has to exist first. A Lines object is filled through its
 * sink from any thread while the test reads copies. QV_WITH_ORTHANC goes at the start of a test
 * body, since it can end the test there.
 */
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/station/dicom/DicomFixtures.h"
#include "tests/station/dicom/OrthancServer.h"
#include "base/Json.h"
#include "tools/station/dicom/DicomWriter.h"
#include "tools/station/dicom/ForwardRecord.h"
#include "tools/station/dicom/Json.h"

namespace qvtest {

// Only the exact value "true" counts: an unset CI or "1" gives false. In CI a missing Orthanc then
// fails the test instead of skipping it.
inline bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Orthanc binds every interface: these tests run in a private network
// namespace, and are skipped only where Orthanc is not installed.
#define QV_WITH_ORTHANC()                                                                                          \
    do {                                                                                                            \
        if (!::qvtest::OrthancServer::Installed()) {                                                                \
            ASSERT_FALSE(::qvtest::InCi()) << "Orthanc is missing; scripts/setup.sh installs the package orthanc"; \
            GTEST_SKIP() << "Orthanc is not installed (Debian package orthanc), so no PACS to forward to";         \
        }                                                                                                           \
        QV_IN_PRIVATE_NETWORK();                                                                                    \
    } while (false)

// Lines reported by the code under test, from any thread.
class Lines {
public:
    // The returned function holds a pointer to this object, so the Lines must outlive every copy
    // of it.
    std::function<void(const std::string&)> Sink()
    {
        return [this](const std::string& l) {
            std::lock_guard lock(mutex_);
            lines_.push_back(l);
        };
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads still
    // report.
    std::vector<std::string> All() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t Count(const std::string& start) const
    {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        // Each comparison adds 0 or 1: with "abc", "ab" and "xab", the start "ab" counts 2. An
        // empty start counts every line.
        for (auto& l : lines_)
            n += l.starts_with(start);
        return n;
    }
    std::string Text() const
    {
        std::string t;
        // All takes the lock itself; holding the mutex here as well would deadlock, as it is not
        // recursive.
        for (auto& l : All())
            t += l + "\n";
        return t;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last look after the deadline, for a condition that came true during the final sleep or a
    // limit of zero.
    return done();
}

inline station::dicom::Json ParseJson(const std::string& text)
{
    auto j = station::dicom::Json::Parse(text);
    // The message quotes at most 200 characters, so a long reply does not flood the test output.
    if (!j)
        throw std::runtime_error("not JSON: " + text.substr(0, 200));
    return *j;
}

// The four photos of a set, each its own picture.
inline std::vector<std::vector<std::uint8_t>> FourPhotos(int seed = 0)
{
    return { MakeJpeg(48, 32, TJSAMP_420, 0, seed + 1), MakeJpeg(32, 48, TJSAMP_420, 0, seed + 2),
        MakeJpeg(40, 24, TJSAMP_444, 0, seed + 3), MakeJpeg(24, 40, TJSAMP_GRAY, 0, seed + 4) };
}

// A set folder as the station leaves it: manifest, objects, forward.json
// (its sequence number the next of this process, unless given).
inline std::filesystem::path MakeSetFolder(const std::filesystem::path& out, const std::string& folderName,
    const std::string& name, const std::vector<std::vector<std::uint8_t>>& jpegs, const std::string& uidRoot,
    std::uint64_t sequence = 0)
{
    // One counter for the whole process. A sequence given by the caller does not advance it, so a
    // later automatic number can equal a given one.
    static std::uint64_t next = 1;
    if (sequence == 0)
        sequence = next++;
    // Indexed by photo position, so a set may hold at most four JPEGs.
    static const char* kinds[] = { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };
    auto folder = out / folderName;
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the manifest is written out
    // before Store runs.
    std::ofstream(folder / "manifest.json") << "{ \"name\": " << base::JsonString(name) << " }\n";
    std::vector<station::dicom::DicomPhoto> photos;
    for (std::size_t i = 0; i < jpegs.size(); ++i)
        photos.push_back({ kinds[i], jpegs[i] });
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    station::dicom::DicomWriter(uidRoot).Store(fd, name, photos, std::chrono::system_clock::now(), sequence);
    ::close(fd);
    return folder;
}

// The ways a forward.json is found damaged: each gives the new text from
// the record's text and its instance UIDs (in instance order). Only the
// last leaves a readable record, naming an instance that no file holds.
struct RecordDamage {
    const char* label;
    std::function<std::string(std::string text, const std::vector<std::string>& uids)> damage;
    bool readable;
};

inline std::vector<RecordDamage> RecordDamages()
{
    // The edits rely on the exact text of the record. The key "attempts" with its quotes, colon
    // and space is 12 characters, so "-1" lands right before the number: 0 becomes -10. The UID
    // edits index up to u[3], so the set needs four instances.
    return {
        { "truncated", [](std::string t, auto&) { return t.substr(0, t.size() / 2); }, false },
        { "empty", [](std::string, auto&) { return std::string(); }, false },
        { "not JSON", [](std::string, auto&) { return std::string("\x89PNG\r\n"); }, false },
        { "an unknown state", [](std::string t, auto&) { return t.replace(t.find("\"waiting\""), 9, "\"sending\""); },
            false },
        { "a negative count",
            [](std::string t, auto&) { return t.insert(t.find("\"attempts\": ") + 12, "-1"); }, false },
        { "an unknown instance state",
            [](std::string t, auto& u) { return t.replace(t.find(u[1]) + u[1].size() + 3, 7, "\"done\""); }, false },
        { "a UID with a byte that is not UTF-8",
            [](std::string t, auto& u) { return t.replace(t.find(u[2]), 1, "\xFF"); }, false },
        { "one UID changed", [](std::string t, auto& u) { return t.replace(t.find(u[3]), u[3].size(), u[3] + "9"); },
            true },
    };
}

// Gives an empty list, not an error, when the record cannot be loaded.
inline std::vector<std::string> InstanceUids(const std::filesystem::path& folder)
{
    std::vector<std::string> uids;
    if (auto r = station::dicom::ForwardRecord::Load(folder))
        for (auto& [u, s] : r->instances)
            uids.push_back(u);
    return uids;
}

inline void Damage(const std::filesystem::path& folder, const RecordDamage& d)
{
    // Read before the file is rewritten, and from a record that still loads: damage a folder only
    // once.
    auto uids = InstanceUids(folder);
    auto bytes = ReadBytes(folder / "forward.json");
    auto text = d.damage(std::string(bytes.begin(), bytes.end()), uids);
    std::ofstream(folder / "forward.json", std::ios::binary | std::ios::trunc) << text;
}

}
