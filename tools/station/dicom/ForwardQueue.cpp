/*
 * Keeps the order and state of the sets to be forwarded, with no store but the ForwardRecord file
 * in each set folder. Waiting yields the folders by sequence number, NextSequence gives the number
 * for a new set, Status reports, and Retry puts a parked set back. Objects reads a set's instances
 * from its .dcm files, and Reconcile compares them with the record and rebuilds it when they
 * differ. Records are loaded anew at each call, so a change on disk shows at the next one.
 */
#include "tools/station/dicom/ForwardQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "tools/station/SetStore.h"
#include "tools/station/dicom/Json.h"
#include "tools/station/dicom/UidRoot.h"

namespace station::dicom {

namespace fs = std::filesystem;

namespace {

// Hidden folders, symbolic links and folders without a record are passed over, and a directory
// that cannot be opened gives an empty list. Sorting by name makes the result independent of the
// order in which the file system lists entries.
std::vector<fs::path> SetFolders(const fs::path& out)
{
    std::vector<fs::path> folders;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(out, ec)) {
        auto name = e.path().filename().string();
        std::error_code ignored;
        if (!name.starts_with(".") && e.is_directory(ignored) && !e.is_symlink(ignored)
            && fs::exists(e.path() / ForwardRecord::FILE_NAME, ignored))
            folders.push_back(e.path());
    }
    std::sort(folders.begin(), folders.end(),
        [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return folders;
}

}

std::vector<fs::path> ForwardQueue::Waiting(const fs::path& out)
{
    std::vector<std::pair<std::uint64_t, fs::path>> waiting;
    for (auto& f : SetFolders(out)) {
        auto r = ForwardRecord::Load(f);
        // A damaged record is rebuilt when its turn comes; until then it
        // keeps the place of the sets that came before sequence numbers.
        if (!r)
            waiting.emplace_back(0, f);
        else if (r->state == ForwardRecord::State::Waiting)
            waiting.emplace_back(r->sequence, f);
    }
    // Stable, so sets with equal numbers, such as the zeros of damaged records, stay in the name
    // order SetFolders gave them.
    std::stable_sort(waiting.begin(), waiting.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<fs::path> folders;
    for (auto& [n, f] : waiting)
        folders.push_back(f);
    return folders;
}

// Counts forwarded and parked sets too, and starts at 1 when there is no record. Nothing is
// reserved: a second call returns the same number until a record holding it is saved.
std::uint64_t ForwardQueue::NextSequence(const fs::path& out)
{
    std::uint64_t last = 0;
    for (auto& f : SetFolders(out))
        if (auto r = ForwardRecord::Load(f))
            last = std::max(last, r->sequence);
    return last + 1;
}

std::string ForwardQueue::Label(const fs::path& folder)
{
    auto name = folder.filename().string();
    // Without a '-' find returns npos and substr keeps the whole name.
    std::string stamp = name.substr(0, name.find('-'));
    std::ifstream in(folder / "manifest.json", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The station's own manifest: the exact name, so the folder's "-2" shows.
    if (auto stored = SetStore::ReadManifest(text))
        return SetStore::SetLabel(name, stored->name);
    // For other manifests the label tells the length of the name, not its text. Two hex digits
    // make one byte, so ten of them count as 5 bytes.
    auto manifest = Json::Parse(text);
    if (manifest) {
        // name_hex holds the exact bytes when the name was not UTF-8.
        if (auto* hex = manifest->Find("name_hex"); hex && hex->type == Json::Type::String)
            return "set " + stamp + " with a name of " + std::to_string(hex->string.size() / 2) + " bytes";
        if (auto* n = manifest->Find("name"); n && n->type == Json::Type::String)
            return "set " + stamp + " with a name of " + std::to_string(n->string.size()) + " bytes";
    }
    return "set " + stamp;
}

std::string ForwardQueue::Status(const fs::path& out)
{
    std::size_t waiting = 0, forwarded = 0, damaged = 0;
    std::string oldest, lastError, lastErrorTime, parked;
    std::size_t parkedCount = 0;
    std::vector<std::pair<std::uint64_t, fs::path>> order;
    for (auto& f : SetFolders(out)) {
        auto r = ForwardRecord::Load(f);
        order.emplace_back(r ? r->sequence : 0, f);
    }
    // Same order as in Waiting, so the first waiting set met below is the oldest.
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [n, f] : order) {
        auto r = ForwardRecord::Load(f);
        // Counted apart from the waiting sets, although Waiting does list them.
        if (!r) {
            ++damaged;
            continue;
        }
        if (r->Forwarded()) {
            ++forwarded;
            continue;
        }
        if (r->state == ForwardRecord::State::Parked) {
            ++parkedCount;
            parked += "parked: " + Label(f) + " after " + std::to_string(r->failures) + " failed attempts"
                + (r->lastError.empty() ? "" : ": " + r->lastError) + "\n";
            continue;
        }
        if (waiting++ == 0)
            oldest = Label(f) + ", " + std::to_string(r->StoredCount()) + " of " + std::to_string(r->instances.size())
                + " instances stored, " + std::to_string(r->attempts) + " attempts"
                + (r->lastAttempt.empty() ? "" : ", the last at " + r->lastAttempt);
        // Times are compared as text, which needs lastAttempt to have a layout that sorts by time.
        // With >= a tie goes to the set later in the queue.
        if (!r->lastError.empty() && r->lastAttempt >= lastErrorTime) {
            lastErrorTime = r->lastAttempt;
            lastError = Label(f) + " at " + r->lastAttempt + ": " + r->lastError;
        }
    }
    std::string text = "forward queue of " + out.string() + ": " + std::to_string(waiting) + " sets waiting, "
        + std::to_string(forwarded) + " forwarded";
    if (parkedCount)
        text += ", " + std::to_string(parkedCount) + " parked";
    if (damaged)
        text += ", " + std::to_string(damaged) + " with an unreadable " + ForwardRecord::FILE_NAME
            + " (rebuilt from the objects when its turn comes)";
    text += "\noldest waiting: " + (waiting ? oldest : "none") + "\n";
    text += "last error: " + (lastError.empty() ? "none" : lastError) + "\n";
    text += parked;
    return text;
}

// Resets only the failures: attempts and the stored marks stay, so instances already stored keep
// that mark.
std::string ForwardQueue::Retry(const fs::path& folder)
{
    auto r = ForwardRecord::Load(folder);
    if (!r || r->state != ForwardRecord::State::Parked)
        throw std::invalid_argument(folder.string() + " holds no parked set");
    r->state = ForwardRecord::State::Waiting;
    r->failures = 0;
    // Saved before RETRY_FILE is written, so whoever reacts to that file finds the set waiting.
    // Trouble with the file is ignored, as the record alone puts the set back in the queue.
    r->Save(folder);
    auto out = folder.parent_path();
    int fd = ::open((out / RETRY_FILE).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        auto stamp = ForwardRecord::UtcNow() + "\n";
        (void)!::write(fd, stamp.data(), stamp.size());
        ::close(fd);
    }
    return Label(folder) + " is back in the forward queue";
}

ForwardQueue::Instances ForwardQueue::Objects(const fs::path& folder)
{
    std::vector<std::tuple<long, std::string, fs::path>> found;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".dcm")
            continue;
        DcmFileFormat f;
        OFString uid;
        long number = 0;
        // Values longer than 256 bytes, such as pixel data, are not loaded here, which keeps the
        // scan light. A file that DCMTK cannot read or that has no valid UID is passed over.
        if (f.loadFile(e.path().c_str(), EXS_Unknown, EGL_noChange, 256, ERM_autoDetect).bad()
            || f.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid).bad() || !UidRoot::ValidUid(uid.c_str()))
            continue;
        // A missing Instance Number leaves 0, which sorts first.
        f.getDataset()->findAndGetLongInt(DCM_InstanceNumber, number);
        found.emplace_back(number, uid.c_str(), e.path());
    }
    // By Instance Number, then UID, then path, so of two files that share both number and UID the
    // one with the lower path is kept.
    std::sort(found.begin(), found.end());
    Instances objects;
    std::set<std::string> seen;
    for (auto& [n, uid, path] : found)
        if (seen.insert(uid).second)
            objects.emplace_back(uid, path);
    return objects;
}

// Expects the objects found in this same folder. The note stays empty unless the record was
// rebuilt.
std::optional<ForwardRecord> ForwardQueue::Reconcile(const fs::path& folder, const Instances& objects, std::string& note)
{
    note.clear();
    auto record = ForwardRecord::Load(folder);
    if (record) {
        // Compared as sets, so a different order alone does not cause a rebuild.
        std::set<std::string> listed, present;
        for (auto& [uid, stored] : record->instances)
            listed.insert(uid);
        for (auto& [uid, path] : objects)
            present.insert(uid);
        if (listed == present && !objects.empty())
            return record;
    }
    // With no objects there is nothing to rebuild from, and the folder is left as it is, old
    // record included.
    if (objects.empty())
        return std::nullopt;

    ForwardRecord rebuilt;
    std::map<std::string, bool> stored;
    if (record) {
        rebuilt.sequence = record->sequence;
        rebuilt.attempts = record->attempts;
        for (auto& [uid, s] : record->instances)
            stored[uid] = s;
    }
    // Marks carry over by UID: if the record had A and B as stored and the folder holds A and C, A
    // stays stored and C is still to be sent.
    for (auto& [uid, path] : objects)
        rebuilt.instances.emplace_back(uid, stored.count(uid) && stored[uid]);
    // Stays forwarded only if the old record was and each object present is marked stored.
    // Otherwise the set waits, even if it was parked, and its failure count is not copied.
    rebuilt.state = rebuilt.StoredCount() == rebuilt.instances.size() && record && record->Forwarded()
        ? ForwardRecord::State::Forwarded
        : ForwardRecord::State::Waiting;

    // Kept aside for whoever wants to know what happened to it.
    auto stamp = ForwardRecord::UtcNow();
    stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
    std::string aside = ForwardRecord::DAMAGED_PREFIX + stamp;
    std::error_code ec;
    for (int n = 2; fs::exists(folder / aside, ec); ++n)
        aside = ForwardRecord::DAMAGED_PREFIX + stamp + "-" + std::to_string(n);
    // Has to come before Save, which writes the new record under the name the old one holds.
    fs::rename(folder / ForwardRecord::FILE_NAME, folder / aside, ec);
    rebuilt.Save(folder);
    note = "rebuilt " + std::string(ForwardRecord::FILE_NAME) + " of " + Label(folder) + " from its "
        + std::to_string(objects.size()) + " objects: the old one "
        + (record ? "did not match them" : "could not be read") + " (kept as " + aside + ")";
    return rebuilt;
}

}
