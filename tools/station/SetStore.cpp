/*
 * Stores photo sets as folders that appear whole under their final name. Begin makes a hidden
 * temporary folder with an open file per photo, IncomingSet fills those files, and the private
 * Write adds manifest.json, syncs and renames. Around that, Store asks StoredOrClaim whether the
 * message digest is known; a new digest stays claimed until Unclaim, so a concurrent copy waits
 * for the outcome. The index of digests is guarded by indexMutex_ and filled from the manifests at
 * construction. Set folders are made, renamed and removed relative to the root descriptor, so
 * moving the root elsewhere does not redirect them.
 */
#include "tools/station/SetStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include "base/Json.h"
#include "tools/station/SafeName.h"

namespace station {

namespace fs = std::filesystem;

namespace {

// A descriptor closed on every path.
class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {
    }
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Closes now, reporting a failed close as errno does.
    bool Close()
    {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void Reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A used-up quota counts as a full disk; other errors give the general refusal.
Refusal RefusalFor(int error) { return error == ENOSPC || error == EDQUOT ? Refusal::NoSpace : Refusal::CannotStore; }

[[noreturn]] void Fail(const std::string& what)
{
    // Taken first, because building the message may change errno.
    int e = errno;
    throw StoreError(RefusalFor(e), what + ": " + std::strerror(e));
}

// Removes a folder's entries and the folder, relative to its parent.
void RemoveTree(int parent, const std::string& name)
{
    // A symbolic link is not followed: the open fails and so does the final directory removal,
    // leaving the link's target alone. Failures here are not reported.
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // From here the stream owns fd and closedir closes it; the plain close is for when no
        // stream could be made.
        if (DIR* dir = ::fdopendir(fd)) {
            // Names are gathered before anything is deleted, since readdir need not give a steady
            // listing of a directory that is changing.
            std::vector<std::pair<std::string, bool>> entries;
            while (dirent* e = ::readdir(dir)) {
                std::string n = e->d_name;
                if (n != "." && n != "..")
                    entries.push_back({ n, e->d_type == DT_DIR });
            }
            for (auto& [n, isDir] : entries) {
                if (isDir)
                    RemoveTree(::dirfd(dir), n);
                else
                    ::unlinkat(::dirfd(dir), n.c_str(), 0);
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Gives ten base-36 digits, lowest first: a value of 37 would give "1100000000". A clash does no
// harm, as Begin tries another name.
std::string RandomSuffix()
{
    static std::atomic<std::uint64_t> counter { 0 };
    // One generator per thread needs no lock; the shared counter is mixed into the top 16 bits.
    thread_local std::mt19937_64 rng(std::random_device {}());
    std::uint64_t v = rng() ^ (counter.fetch_add(1) << 48);
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (int i = 0; i < 10; ++i, v /= 36)
        out += digits[v % 36];
    return out;
}

std::string Hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, since a byte above 0x7F in a signed char would shift to a negative index.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

}

SetStore::SetStore(const fs::path& root, StoreHooks hooks)
    : hooks_(std::move(hooks))
{
    // A root that exists already keeps the mode it has.
    if (::mkdir(root.c_str(), 0700) == 0) {
        // The umask may have taken bits away, never added: make it exact.
        ::chmod(root.c_str(), 0700);
    } else if (errno != EEXIST) {
        throw std::runtime_error("cannot make the folder " + root.string() + ": " + std::strerror(errno));
    }
    rootFd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0)
        throw std::runtime_error("cannot open the folder " + root.string() + ": " + std::strerror(errno));
    char real[PATH_MAX] = {};
    // Reading the path back from the open descriptor names the folder really opened, even if links
    // change later. Without a readable /proc, the path as given is used.
    std::string link = "/proc/self/fd/" + std::to_string(rootFd_);
    ssize_t n = ::readlink(link.c_str(), real, sizeof real - 1);
    root_ = n > 0 ? fs::path(std::string(real, static_cast<std::size_t>(n))) : root;

    // Held open for reading only, so the station keeps no file open for
    // writing between sets (a folder may then be remounted read-only).
    lockFd_ = ::openat(rootFd_, LOCK_FILE, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        // The destructor does not run for a constructor that throws, so each failure from here
        // closes the descriptors itself. errno is saved because close may change it.
        int e = errno;
        ::close(rootFd_);
        throw std::runtime_error("cannot lock the folder " + root_.string() + ": " + std::strerror(e));
    }
    // The lock belongs to the open file, not to the file's presence: the kernel drops it when the
    // holder ends, so a lock file left on disk blocks nobody.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        ssize_t got = ::pread(lockFd_, pid, sizeof pid - 1, 0);
        std::string holder = got > 0 ? std::string(pid, static_cast<std::size_t>(got)) : "unknown";
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
            holder.pop_back();
        ::close(lockFd_);
        ::close(rootFd_);
        throw std::runtime_error(
            "the folder " + root_.string() + " is in use by another station (process id " + holder + ")");
    }
    // Truncated before writing, or a shorter id would leave old digits: "99" over "12345" would
    // read as "99", then "45". Closing this second descriptor does not release the flock held
    // through lockFd_.
    std::string pid = std::to_string(::getpid()) + "\n";
    Fd writer(::openat(rootFd_, LOCK_FILE, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (writer.Get() < 0 || ::ftruncate(writer.Get(), 0) != 0 || ::pwrite(writer.Get(), pid.data(), pid.size(), 0) < 0) {
        // The lock holds without the process id in it.
    }
    // Runs under the lock, when no other station can be adding sets.
    IndexStoredSets();
}

SetStore::~SetStore()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
    if (rootFd_ >= 0)
        ::close(rootFd_);
}

// A replacement must behave like fsync, returning nonzero on failure; Write then looks at errno
// and takes EIO if it is 0.
int SetStore::Sync(int fd, const fs::path& what) const { return hooks_.sync ? hooks_.sync(fd, what) : ::fsync(fd); }

// Fixed width and no hyphen: IndexStoredSets relies on names sorting by time, and SetLabel on the
// first hyphen ending the stamp.
std::string SetStore::UtcStamp(std::chrono::system_clock::time_point when)
{
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

std::string SetStore::Manifest(const SetToStore& set, const ManifestExtra& extra)
{
    using base::JsonString;
    // ReadManifest finds its members by this exact spacing and these line starts, so a change of
    // layout here makes stored sets unknown at the next start. The hex form keeps name bytes that
    // are not valid UTF-8.
    std::string m = "{\n  \"name\": " + JsonString(set.name) + ",\n  \"name_hex\": " + JsonString(Hex(set.name))
        + ",\n  \"sender\": " + JsonString(set.sender) + ",\n  \"time\": " + JsonString(UtcStamp(set.when))
        + ",\n  \"sha256\": " + JsonString(set.messageSha256);
    if (set.device)
        m += ",\n  \"transport\": \"tls\",\n  \"device\": { \"id\": " + JsonString(set.device->id)
            + ", \"label\": " + JsonString(set.device->label) + ", \"key_sha256\": " + JsonString(set.device->key)
            + " }";
    else
        m += ",\n  \"transport\": \"plaintext\",\n  \"unpaired\": true";
    m += ",\n  \"photos\": [";
    for (std::size_t i = 0; i < set.photos.size(); ++i) {
        auto& p = set.photos[i];
        m += std::string(i ? "," : "") + "\n    { \"kind\": " + JsonString(p.kind) + ", \"file\": "
            + JsonString(p.kind + ".jpg") + ", \"size\": " + std::to_string(p.bytes.size())
            + ", \"sha256\": " + JsonString(p.sha256) + ", \"test_camera\": " + (p.testCamera ? "true" : "false");
        if (i < extra.photos.size())
            for (auto& [k, v] : extra.photos[i])
                m += ", " + JsonString(k) + ": " + v;
        m += " }";
    }
    m += set.photos.empty() ? "]" : "\n  ]";
    // Values go in verbatim, so a hook must give finished JSON: a number as it is, a string with
    // its quotes and escapes.
    for (auto& [k, v] : extra.set)
        m += ",\n  " + JsonString(k) + ": " + v;
    return m + "\n}\n";
}

namespace {

// The string value after `key` (as Manifest writes it: `key` ends in ": \"").
std::optional<std::string_view> Field(std::string_view text, std::string_view key)
{
    // Stops at the next quote and knows no escapes, which suits the hex values it is used for.
    auto at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto from = at + key.size();
    auto end = text.find('"', from);
    if (end == std::string_view::npos)
        return std::nullopt;
    return text.substr(from, end - from);
}

// Takes lower case only, as Hex writes it; -1 marks anything else.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}

std::optional<ManifestSummary> SetStore::ReadManifest(std::string_view text)
{
    if (!text.starts_with("{\n  \"name\": "))
        return std::nullopt;
    // The raw newline and two spaces in the key pick the top-level member. A photo's own sha256
    // follows a comma on its line, and JSON strings cannot contain a raw newline, so a set's name
    // cannot imitate a key.
    auto hex = Field(text, "\n  \"name_hex\": \"");
    auto sha = Field(text, "\n  \"sha256\": \"");
    if (!hex || !sha || hex->size() % 2 != 0)
        return std::nullopt;
    ManifestSummary m;
    for (std::size_t i = 0; i < hex->size(); i += 2) {
        int high = HexDigit((*hex)[i]), low = HexDigit((*hex)[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "2f" gives 2 * 16 + 15 = 47, the byte for "/".
        m.name += static_cast<char>(high * 16 + low);
    }
    m.messageSha256 = *sha;
    // Each photo entry opens with this text, so counting it counts the photos without parsing
    // them.
    constexpr std::string_view photo = "\n    { \"kind\": ";
    for (auto at = text.find(photo); at != std::string_view::npos; at = text.find(photo, at + 1))
        ++m.photos;
    return m;
}

// For folder "T-Ann-2" and name "Ann", the stamp is "T", the rebuilt start "T-Ann" and the suffix
// "-2", giving "set T-...-2 with a name of 3 bytes".
std::string SetStore::SetLabel(std::string_view folderName, std::string_view name)
{
    auto stamp = folderName.substr(0, folderName.find('-'));
    std::string first = std::string(stamp) + "-" + SafeName(name);
    std::string_view suffix;
    // A folder name that does not begin as rebuilt gets no suffix, so that no part of a name slips
    // into a log.
    if (folderName.size() > first.size() && folderName.starts_with(first))
        suffix = folderName.substr(first.size());
    return "set " + std::string(stamp) + (suffix.empty() ? "" : "-..." + std::string(suffix)) + " with a name of "
        + std::to_string(name.size()) + " bytes";
}

std::uint64_t SetStore::FreeBytes() const
{
    if (hooks_.freeBytes)
        return hooks_.freeBytes();
    struct statvfs s {};
    // Unknown counts as none free, so storing is refused rather than tried blindly.
    if (::fstatvfs(rootFd_, &s) != 0)
        return 0;
    // f_bavail leaves out blocks reserved for root. Widening before the multiplication keeps the
    // product in 64 bits.
    return std::uint64_t(s.f_bavail) * s.f_frsize;
}

std::optional<std::string> SetStore::CannotStoreReason() const
{
    struct stat st {};
    // A deleted folder stays open through its descriptor; a link count of 0 gives it away.
    if (::fstat(rootFd_, &st) != 0 || st.st_nlink == 0)
        return "the folder " + root_.string() + " is gone";
    struct statvfs s {};
    // Missing write permission is reported as read-only too, judged by the effective user, as real
    // file creation is.
    if (::fstatvfs(rootFd_, &s) != 0 || (s.f_flag & ST_RDONLY) || ::faccessat(rootFd_, ".", W_OK, AT_EACCESS) != 0)
        return "the folder " + root_.string() + " is read-only";
    if (FreeBytes() < MIN_FREE_BYTES)
        return "less than 1 MB is free on " + root_.string();
    return std::nullopt;
}

fs::path SetStore::Store(const SetToStore& set)
{
    // Copied because the other overloads let a callback change the set.
    SetToStore copy = set;
    return Store(copy, {}).folder;
}

StoreResult SetStore::Store(SetToStore& set, const std::function<void(SetToStore&)>& photosWritten)
{
    return Store(set, photosWritten, {});
}

StoreResult SetStore::Store(SetToStore& set, const std::function<void(SetToStore&)>& photosWritten,
    const std::function<void(const SetToStore&)>& beforeRename)
{
    // A copy, since photosWritten may change the set, and the digest claimed must be the one
    // released.
    const std::string sha = set.messageSha256;
    auto write = [&] {
        // Two photos of 3 MB need 7 MB free. The manifest and any files a hook makes have to fit
        // in that extra megabyte.
        std::uint64_t need = MIN_FREE_BYTES;
        for (auto& p : set.photos)
            need += p.bytes.size();
        if (FreeBytes() < need)
            throw StoreError(Refusal::NoSpace, "less room on " + root_.string() + " than the set needs");
        std::vector<std::string> kinds;
        for (auto& p : set.photos)
            kinds.push_back(p.kind);
        auto in = Begin(kinds);
        for (std::size_t i = 0; i < set.photos.size(); ++i) {
            // A failed write does not throw here; it is kept in the IncomingSet and raised by
            // Write below.
            in->Write(i, 0, set.photos[i].bytes);
            in->PhotoDone(i);
        }
        return Write(*in, set, photosWritten, beforeRename);
    };
    // Without a digest there is nothing to compare, so the set is stored unconditionally and not
    // indexed.
    if (sha.empty())
        return write();
    if (auto before = StoredOrClaim(sha))
        return *before;
    StoreResult result;
    try {
        result = write();
    } catch (...) {
        // A claim left behind would keep later copies of this message waiting forever.
        Unclaim(sha, nullptr);
        throw;
    }
    Unclaim(sha, &result);
    return result;
}

// Has no check for free room: the photos are on disk already, and a disk that filled up meanwhile
// shows as the kept failure.
StoreResult SetStore::Store(IncomingSet& in, SetToStore& set, const std::function<void(SetToStore&)>& photosWritten,
    const std::function<void(const SetToStore&)>& beforeRename)
{
    const std::string sha = set.messageSha256;
    if (sha.empty())
        return Write(in, set, photosWritten, beforeRename);
    if (auto before = StoredOrClaim(sha))
        return *before;
    StoreResult result;
    try {
        result = Write(in, set, photosWritten, beforeRename);
    } catch (...) {
        Unclaim(sha, nullptr);
        throw;
    }
    Unclaim(sha, &result);
    return result;
}

std::optional<StoreResult> SetStore::StoredOrClaim(const std::string& sha)
{
    std::unique_lock lock(indexMutex_);
    // After the wait, the index tells how the other copy ended: found there, it was stored;
    // absent, it failed and this caller takes over the claim.
    indexChanged_.wait(lock, [&] { return !claimed_.contains(sha); });
    if (auto it = index_.find(sha); it != index_.end()) {
        // A set removed from the folder since is no copy any more.
        struct stat st {};
        // A symbolic link under that name does not count as the stored set.
        if (::fstatat(rootFd_, it->second.folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            return StoreResult { root_ / it->second.folder, it->second.photos, true };
        index_.erase(it);
    }
    claimed_.insert(sha);
    return std::nullopt;
}

void SetStore::Unclaim(const std::string& sha, const StoreResult* stored)
{
    {
        // The claim goes and the entry comes under one lock, so a waiter cannot see the moment
        // between them and store the message again.
        std::lock_guard lock(indexMutex_);
        claimed_.erase(sha);
        if (stored)
            index_[sha] = { stored->folder.filename().string(), stored->photos };
    }
    // Wakes all, as waiters may be waiting for different digests and a single wake could reach the
    // wrong one.
    indexChanged_.notify_all();
}

void SetStore::IndexStoredSets()
{
    std::vector<std::string> folders;
    std::error_code ec;
    // A root that cannot be listed gives an empty index rather than an error. Names with a leading
    // dot are skipped, which leaves out temporary folders.
    for (auto& e : fs::directory_iterator(root_, ec)) {
        auto name = e.path().filename().string();
        std::error_code ignored;
        if (!name.starts_with(".") && e.is_directory(ignored) && !e.is_symlink(ignored))
            folders.push_back(name);
    }
    // Oldest first: of two copies stored before sets were known again, the first stays the one.
    std::sort(folders.begin(), folders.end());
    std::lock_guard lock(indexMutex_);
    for (auto& name : folders) {
        // A missing manifest reads as empty text, which ReadManifest turns down, so that folder is
        // simply not indexed.
        std::ifstream in(root_ / name / "manifest.json", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto m = ReadManifest(text); m && !m->messageSha256.empty())
            index_.try_emplace(m->messageSha256, Known { name, m->photos });
    }
}

IncomingSet::~IncomingSet()
{
    // Entries at -1 were closed while the set was being sealed.
    for (int fd : files_)
        if (fd >= 0)
            ::close(fd);
    if (folderFd_ >= 0)
        ::close(folderFd_);
    if (!kept_ && rootFd_ >= 0 && !temp_.empty())
        RemoveTree(rootFd_, temp_);
    if (rootFd_ >= 0)
        ::close(rootFd_);
}

// The files stay open until the destructor, so late writes still have valid descriptors but land
// in files without a name. Setting kept_ here means there is nothing left to remove.
void IncomingSet::Discard()
{
    if (!kept_ && rootFd_ >= 0 && !temp_.empty())
        RemoveTree(rootFd_, temp_);
    kept_ = true;
}

void IncomingSet::Write(std::size_t photo, std::size_t offset, std::span<const std::uint8_t> bytes)
{
    // The first failure stands; writing on after it could leave a hole in a photo.
    if (failure_)
        return;
    try {
        std::size_t done = 0;
        // pwrite may take less than asked: of 10 bytes at offset 100, if 4 are taken, the next
        // round writes 6 at offset 104.
        while (done < bytes.size()) {
            ssize_t n = ::pwrite(files_.at(photo), bytes.data() + done, bytes.size() - done, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                Fail("cannot write " + names_.at(photo));
            }
            done += static_cast<std::size_t>(n);
        }
    } catch (...) {
        // Also catches the out-of-range error from at() when there is no such photo.
        failure_ = std::current_exception();
    }
}

// This starts writeback of the whole file but does not make it durable; that still takes the sync
// in SetStore::Write.
void IncomingSet::PhotoDone(std::size_t photo)
{
    // The disk works on this photo while the next arrives, so that the
    // syncs after the last one find little left to do.
    if (!failure_)
        ::sync_file_range(files_.at(photo), 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::shared_ptr<IncomingSet> SetStore::Begin(const std::vector<std::string>& kinds)
{
    // The constructor is private, so make_shared cannot be used. From here on, a throw destroys
    // this object, which closes and removes whatever was made so far.
    std::shared_ptr<IncomingSet> in(new IncomingSet);
    // A duplicate, so that the set can clean up after itself even when it outlives the store.
    in->rootFd_ = ::fcntl(rootFd_, F_DUPFD_CLOEXEC, 0);
    if (in->rootFd_ < 0)
        Fail("cannot open " + root_.string());
    for (int attempt = 0;; ++attempt) {
        std::string temp = std::string(TEMP_PREFIX) + RandomSuffix();
        if (::mkdirat(rootFd_, temp.c_str(), 0700) == 0) {
            // Recorded only once mkdirat succeeded; otherwise the destructor could remove a folder
            // that belongs to another set.
            in->temp_ = temp;
            break;
        }
        // A taken name is tried again; the 102nd clash in a row gives up.
        if (errno != EEXIST || attempt > 100)
            Fail("cannot make a folder in " + root_.string());
    }
    in->folderFd_ = ::openat(rootFd_, in->temp_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (in->folderFd_ < 0)
        Fail("cannot open a folder in " + root_.string());
    ::fchmod(in->folderFd_, 0700);
    for (auto& kind : kinds) {
        std::string name = kind + ".jpg";
        // O_EXCL makes a kind listed twice fail instead of having two photos share a file.
        int fd = ::openat(in->folderFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            Fail("cannot create " + name);
        in->files_.push_back(fd);
        in->names_.push_back(name);
    }
    return in;
}

// The order carries the guarantee: contents and folder are synced before the rename, and the root
// after it, so a final name should not outlast a crash without its contents.
StoreResult SetStore::Write(IncomingSet& in, SetToStore& set, const std::function<void(SetToStore&)>& photosWritten,
    const std::function<void(const SetToStore&)>& beforeRename)
{
    const std::string temp = in.temp_;
    try {
        // Earlier write errors surface here, before any callback runs.
        if (in.failure_)
            std::rethrow_exception(in.failure_);
        if (in.files_.size() != set.photos.size())
            throw StoreError(Refusal::CannotStore, "the set's files do not match its photos");
        if (photosWritten)
            photosWritten(set);
        ManifestExtra extra;
        if (hooks_.beforeSeal)
            extra = hooks_.beforeSeal(in.folderFd_, set);
        std::string manifest = Manifest(set, extra);
        // O_EXCL also refuses the set if the hook has made a manifest.json of its own.
        int fd = ::openat(in.folderFd_, "manifest.json", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            Fail("cannot create manifest.json");
        // Listed beside the photos, so that the manifest is written, synced and closed in the same
        // way.
        in.files_.push_back(fd);
        in.names_.push_back("manifest.json");
        in.Write(in.files_.size() - 1, 0, std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()));
        if (in.failure_)
            std::rethrow_exception(in.failure_);
        // The photos and the manifest are synced at once: the file system
        // then commits them together rather than one after the other.
        std::vector<int> errors(in.files_.size(), 0);
        // Runs on several threads without a lock: each call touches only its own index, and
        // neither vector changes size meanwhile. errno is per thread, so the error is carried back
        // in errors.
        auto seal = [&](std::size_t i) {
            int e = 0;
            if (Sync(in.files_[i], root_ / temp / in.names_[i]) != 0)
                e = errno ? errno : EIO;
            // Marked closed first, so that the destructor does not close the number again after it
            // may have been reused.
            int closing = std::exchange(in.files_[i], -1);
            if (::close(closing) != 0 && !e)
                e = errno ? errno : EIO;
            errors[i] = e;
        };
        {
            std::vector<std::thread> others;
            // The calling thread seals file 0 itself: three photos and a manifest take three extra
            // threads.
            for (std::size_t i = 1; i < in.files_.size(); ++i)
                others.emplace_back(seal, i);
            seal(0);
            for (auto& t : others)
                t.join();
        }
        for (std::size_t i = 0; i < errors.size(); ++i)
            if (errors[i]) {
                // Put back for Fail, which builds the refusal from errno. With several failures,
                // the first in file order is reported.
                errno = errors[i];
                Fail("cannot sync " + in.names_[i]);
            }
        // Syncing the files does not cover their names; the folder's own sync does.
        if (Sync(in.folderFd_, root_ / temp) != 0)
            Fail("cannot sync the set's folder");
        ::close(in.folderFd_);
        in.folderFd_ = -1;
        if (beforeRename)
            beforeRename(set);

        std::string base = UtcStamp(set.when) + "-" + SafeName(set.name);
        // Tries the plain name, then "-2" up to "-9999". Only a taken name moves on to the next
        // number; another error ends the attempt.
        for (int n = 1; n < 10000; ++n) {
            std::string target = n == 1 ? base : base + "-" + std::to_string(n);
            // Never over an existing set.
            if (::renameat2(rootFd_, temp.c_str(), rootFd_, target.c_str(), RENAME_NOREPLACE) == 0) {
                // Set straight after the rename: the temporary name is gone, and neither the
                // handler below nor the destructor should try to remove it.
                in.kept_ = true;
                fs::path final = root_ / target;
                if (Sync(rootFd_, root_) != 0) {
                    // In place but maybe not durable: say so rather than confirm it.
                    RemoveTree(rootFd_, target);
                    Fail("cannot sync " + root_.string());
                }
                if (hooks_.stored) {
                    try {
                        hooks_.stored(final, set);
                    } catch (...) {
                        // The set is stored whatever its watchers make of it.
                    }
                }
                return { final, set.photos.size(), false };
            }
            if (errno != EEXIST)
                Fail("cannot rename into " + target);
        }
        errno = EEXIST;
        Fail("no free folder name for the set");
    } catch (...) {
        // Reached as well when a callback or the hook throws to refuse the set; the exception then
        // goes on to the caller unchanged.
        if (!in.kept_)
            RemoveTree(rootFd_, temp);
        in.kept_ = true; // removed already
        throw;
    }
}

// A set still being written has the same prefix and would be removed too, so this belongs before
// the first Begin.
void SetStore::RemoveLeftovers()
{
    // closedir will close this duplicate and leave rootFd_ open. Both share one read position,
    // hence the rewind before listing.
    int fd = ::dup(rootFd_);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    ::rewinddir(dir);
    std::vector<std::string> leftovers;
    while (dirent* e = ::readdir(dir))
        if (std::string_view(e->d_name).starts_with(TEMP_PREFIX))
            leftovers.push_back(e->d_name);
    ::closedir(dir);
    for (auto& n : leftovers)
        RemoveTree(rootFd_, n);
}

}
