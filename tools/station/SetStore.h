#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Verdict.h"

namespace station {

using base::Refusal;

// One photo of a set being stored.
struct StoredPhoto {
    std::string kind; // also the file name: "<kind>.jpg"
    std::span<const std::uint8_t> bytes;
    std::string sha256; // lower-case hex
    bool testCamera { false }; // carries the application's test camera comment
};

// The paired tablet a set came from over TLS.
struct SendingDevice {
    std::string id; // as --paired lists it
    std::string label;
    std::string key; // its key's fingerprint, hex
};

// A received, checked set on its way into the folder.
struct SetToStore {
    std::string name; // the bytes exactly as sent (maybe not UTF-8)
    std::string sender; // "address:port"
    std::chrono::system_clock::time_point when;
    std::string messageSha256; // of the whole message, lower-case hex
    std::vector<StoredPhoto> photos;
    // None: a plaintext transfer from a sender nobody paired (--accept-unpaired).
    std::optional<SendingDevice> device;
};

// What a hook adds to manifest.json: members as "key" and a JSON value text.
struct ManifestExtra {
    using Members = std::vector<std::pair<std::string, std::string>>;
    Members set; // at the top level
    std::vector<Members> photos; // per photo, in SetToStore::photos order (may be shorter)
};

// The points where others take part in storing a set. Each runs on the
// storing thread of that set; several sets may be stored at once.
struct StoreHooks {
    // After the photos are written into the set's temporary folder (`folder`
    // is its descriptor), before manifest.json, the syncs and the rename.
    // It may create files in that folder (openat relative to `folder`, each
    // synced by the hook itself); they appear with the set or not at all.
    // Throwing refuses the set (StoreError's refusal, else cannot-store).
    std::function<ManifestExtra(int folder, const SetToStore&)> beforeSeal;
    // After the set is durably in place under its final folder.
    std::function<void(const std::filesystem::path& folder, const SetToStore&)> stored;
    // Syncs one descriptor as fsync does: each photo file and the manifest,
    // then the set's folder, then (after the rename) the out folder, each
    // named by its path at that moment. Tests replace it to see the order
    // or to make it fail.
    std::function<int(int fd, const std::filesystem::path& what)> sync;
    // The bytes free for the station on the out folder's file system, as
    // statvfs gives them; tests replace it to play a fuller disk.
    std::function<std::uint64_t()> freeBytes;
};

// What a stored set's manifest says of it, enough to know it again.
struct ManifestSummary {
    std::string name; // the exact bytes sent
    std::string messageSha256;
    std::size_t photos { 0 };
};

// Where a set went.
struct StoreResult {
    std::filesystem::path folder;
    std::size_t photos { 0 };
    // The same message (by its SHA-256) was stored before, as `folder`:
    // nothing was written and no hook ran.
    bool storedBefore { false };
};

// A set that could not be stored, and the refusal it gives.
class StoreError : public std::runtime_error {
public:
    StoreError(Refusal refusal, const std::string& what)
        : std::runtime_error(what)
        , refusal_(refusal)
    {
    }
    Refusal refusal() const { return refusal_; }

private:
    Refusal refusal_;
};

// A set whose photos are written as they arrive, into a temporary folder
// made as soon as its header is whole (SetStore::Begin). Unless SetStore
// stores it, the folder and all in it go with the last holder, on whatever
// thread that is; it needs nothing of the store for that.
class IncomingSet {
public:
    ~IncomingSet();
    IncomingSet(const IncomingSet&) = delete;
    IncomingSet& operator=(const IncomingSet&) = delete;

    // Writes bytes at `offset` of photo i; one call at a time. A failure
    // (a full disk) is kept and given by SetStore::Store.
    void Write(std::size_t photo, std::size_t offset, std::span<const std::uint8_t> bytes);
    // The photo's last byte is written: its writeback starts.
    void PhotoDone(std::size_t photo);
    // Removes the folder now (a refused set); later writes go nowhere.
    void Discard();

private:
    friend class SetStore;
    IncomingSet() = default;

    int rootFd_ { -1 }; // a handle of its own on the root
    std::string temp_;
    int folderFd_ { -1 };
    std::vector<int> files_;
    std::vector<std::string> names_;
    std::exception_ptr failure_;
    bool kept_ { false };
};

// Stores received sets under a root folder, atomically: everything is
// written into a hidden temporary folder that is renamed to
// "<UTC time>-<safe name>" (with "-2", "-3", ... when a set of the same
// second and name is there) once complete and synced. Folders 0700, files
// 0600. The root is opened once and locked (flock on a lock file in it):
// every later operation is relative to that handle, and a second store on
// the same root fails before touching anything. Store is safe to call from
// several threads at once.
//
// A message is stored once: the store knows the SHA-256 of every message
// it holds (read from the manifests at start), and the same message again,
// even while the first is still being written, gives the set it has.
class SetStore {
public:
    // Creates the root (0700) when missing, but never its parent.
    // std::runtime_error when it cannot be opened or another station holds it.
    explicit SetStore(const std::filesystem::path& root, StoreHooks hooks = {});
    ~SetStore();
    SetStore(const SetStore&) = delete;
    SetStore& operator=(const SetStore&) = delete;

    // The real folder behind the root handle (symbolic links resolved at start).
    const std::filesystem::path& Root() const { return root_; }

    // The final folder; StoreError (nothing left behind) on failure.
    std::filesystem::path Store(const SetToStore& set);
    // The same, calling `photosWritten` once the photos are written, before
    // the hooks and the manifest (the files are synced together after it):
    // it may complete the set (digests, checks done meanwhile elsewhere) or
    // throw to refuse it.
    StoreResult Store(SetToStore& set, const std::function<void(SetToStore&)>& photosWritten);
    // The same with the last word kept for the end: `photosWritten` fills
    // in what the manifest needs, then the photos, the manifest and the
    // folder are synced while `beforeRename` waits for what only decides
    // whether the set goes in (the decode checks), so that only the rename
    // and the root's sync wait for them. Either may throw to refuse the set.
    StoreResult Store(SetToStore& set, const std::function<void(SetToStore&)>& photosWritten,
        const std::function<void(const SetToStore&)>& beforeRename);
    // A set's temporary folder with an empty file per kind, for its photos
    // to be written as they arrive; StoreError when it cannot be made.
    std::shared_ptr<IncomingSet> Begin(const std::vector<std::string>& kinds);
    // Stores the set whose photos (the same kinds, in order) were written
    // into `incoming`, as the overload above does once its photos are
    // written. A message stored before leaves `incoming` as it is, for its
    // holder to let go.
    StoreResult Store(IncomingSet& incoming, SetToStore& set, const std::function<void(SetToStore&)>& photosWritten,
        const std::function<void(const SetToStore&)>& beforeRename);

    // Removes temporary folders a stopped run may have left.
    void RemoveLeftovers();

    // Why no set can be stored now (folder gone or read-only, under 1 MB
    // free), or nothing when one can.
    std::optional<std::string> CannotStoreReason() const;
    // Bytes free for us on the root's file system.
    std::uint64_t FreeBytes() const;

    static constexpr std::uint64_t MIN_FREE_BYTES = 1024 * 1024;
    // The name start of a set still being written, before it is renamed.
    static constexpr const char* TEMP_PREFIX = ".incoming-";
    static constexpr const char* LOCK_FILE = ".quorvantelis-station.lock";

    static std::string UtcStamp(std::chrono::system_clock::time_point when);
    static std::string Manifest(const SetToStore& set, const ManifestExtra& extra);
    // Reads back what Manifest wrote; none for a text it did not write.
    static std::optional<ManifestSummary> ReadManifest(std::string_view text);
    // How logs name a stored set without its patient's name: "set <time>
    // with a name of N bytes", with the folder's "-2", "-3", ... when one
    // of the same second and name was there first ("set <time>-...-2 ...").
    static std::string SetLabel(std::string_view folderName, std::string_view name);

private:
    int Sync(int fd, const std::filesystem::path& what) const;
    StoreResult Write(IncomingSet& incoming, SetToStore& set, const std::function<void(SetToStore&)>& photosWritten,
        const std::function<void(const SetToStore&)>& beforeRename);
    void IndexStoredSets();
    // Waits while the same message is being stored elsewhere; then the set
    // that holds it, if one does, or none after claiming it for the caller.
    std::optional<StoreResult> StoredOrClaim(const std::string& sha);
    void Unclaim(const std::string& sha, const StoreResult* stored);

    std::filesystem::path root_;
    StoreHooks hooks_;
    int rootFd_ { -1 };
    int lockFd_ { -1 };

    struct Known {
        std::string folder; // its name in the root
        std::size_t photos { 0 };
    };
    std::mutex indexMutex_;
    std::condition_variable indexChanged_;
    std::map<std::string, Known> index_; // by the message's SHA-256
    std::set<std::string> claimed_; // being stored now
};

}
