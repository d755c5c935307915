#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/station/dicom/ForwardRecord.h"

namespace station::dicom {

// Where the sets go: "AET@HOST:PORT".
struct ForwardTarget {
    std::string calledAet;
    std::string host;
    std::uint16_t port { 0 };

    // std::invalid_argument with a message for the user.
    static ForwardTarget Parse(std::string_view text);
    std::string Text() const { return calledAet + "@" + host + ":" + std::to_string(port); }
};

// std::invalid_argument unless the text can be an AE title (1 to 16
// characters, printable ASCII without "\", not only spaces).
void CheckAeTitle(std::string_view title, std::string_view what);

// DICOM over TLS to the PACS: its certificate must chain to `ca` or its
// public key match `pin`; the station shows `certificate` with `key`.
struct ForwardTls {
    bool enabled { false };
    std::string ca; // PEM file of the certificates to trust
    std::string pin; // SHA-256 of the PACS's public key (SubjectPublicKeyInfo), 64 hex digits
    std::string certificate; // PEM file
    std::string key; // PEM file

    // The pin as 64 lower-case hex digits ("AB:CD:..." accepted);
    // std::invalid_argument otherwise.
    static std::string NormalisePin(std::string_view text);
};

struct ForwardOptions {
    ForwardTarget target;
    std::string callingAet { "QUORVANTELIS" };
    ForwardTls tls;
    std::chrono::milliseconds firstBackoff { 1000 };
    std::chrono::milliseconds maxBackoff { 5 * 60 * 1000 };
    std::chrono::seconds associationTimeout { 10 };
    std::chrono::seconds storeTimeout { 30 };
    // Attempts in which the PACS refuses a set before the set is parked.
    long maxAttempts { 20 };
    // Syncs the records; tests record or fail it.
    ForwardRecord::Sync sync;
    // Called on the forwarding thread after each instance the PACS stored.
    std::function<void(const std::string& sopInstanceUid)> afterStore;
};

// Sends the queued sets of an out folder to the PACS by C-STORE, on a
// thread of its own, in the order the sets were stored (the sequence
// number in each record). Each set's progress is kept in its
// "forward.json", written before each store (so a full disk stops the
// queue instead of sending an instance twice) and renamed into place once
// the PACS confirmed it. A PACS that cannot be reached holds the queue,
// waiting from firstBackoff doubling up to maxBackoff; a set the PACS
// refuses waits on its own, the others go on, and after maxAttempts such
// attempts it is parked until someone retries it.
class Forwarder {
public:
    using Log = std::function<void(const std::string&)>;

    // Picks up the sets a previous run left waiting; `log` gets one line
    // per forwarded set and one per failure, from the forwarding thread.
    Forwarder(std::filesystem::path out, ForwardOptions options, Log log);
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // A set folder just stored with its forward.json. Any thread.
    void Enqueue(const std::filesystem::path& folder);
    // Ends the store under way at once (its association aborted; what the
    // PACS confirmed is kept) and waits for the thread. Any thread.
    void Stop();

    std::size_t ForwardedCount() const;
    std::size_t FailureCount() const;
    std::size_t ParkedCount() const;
    // When each attempt started, for the tests of the backoff.
    std::vector<std::chrono::steady_clock::time_point> AttemptTimes() const;

private:
    enum class Outcome { Forwarded, Dropped, Unreachable, Refused, Parked, NoRoom, Stopped };
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::filesystem::path folder;
        std::chrono::milliseconds backoff { 0 };
        Clock::time_point notBefore {};
    };
    Outcome Forward(const std::filesystem::path& folder, std::string& error, std::size_t& sent);
    void Run();
    void Rescan();
    std::chrono::milliseconds Next(std::chrono::milliseconds backoff) const;

    std::filesystem::path out_;
    ForwardOptions options_;
    Log log_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> queue_; // in queue order
    std::chrono::milliseconds queueBackoff_ { 0 };
    Clock::time_point queueNotBefore_ {};
    std::filesystem::file_time_type retrySeen_ {};
    std::atomic<bool> stopping_ { false };
    std::size_t forwarded_ { 0 };
    std::size_t failures_ { 0 };
    std::size_t parked_ { 0 };
    std::vector<Clock::time_point> attempts_;
    // A duplicate of the socket of the association under way, so Stop can
    // shut it down from another thread; -1 when there is none.
    std::mutex socketMutex_;
    int socket_ { -1 };
    std::thread thread_;

    friend class WatchedConnection;
};

}
