#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

struct ForwardOptions {
    ForwardTarget target;
    std::string callingAet { "QUORVANTELIS" };
    std::chrono::milliseconds firstBackoff { 1000 };
    std::chrono::milliseconds maxBackoff { 5 * 60 * 1000 };
    std::chrono::seconds associationTimeout { 10 };
    std::chrono::seconds storeTimeout { 30 };
    // Called on the forwarding thread after each instance the PACS stored.
    std::function<void(const std::string& sopInstanceUid)> afterStore;
};

// Sends the queued sets of an out folder to the PACS by C-STORE, on a
// thread of its own, in the order received. Each set's progress is kept in
// its "forward.json", so a stop or a crash loses nothing and an instance
// the PACS stored is never sent again. After a failed round the queue
// waits, from firstBackoff doubling up to maxBackoff.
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
    // Waits for the set under way (bounded by the time-outs). Any thread.
    void Stop();

    std::size_t ForwardedCount() const;
    std::size_t FailureCount() const;

private:
    enum class Outcome { Forwarded, Dropped, Unreachable, Failed };
    Outcome Forward(const std::filesystem::path& folder, std::string& error, std::size_t& sent);
    void Run();

    std::filesystem::path out_;
    ForwardOptions options_;
    Log log_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::filesystem::path> queue_;
    bool stopping_ { false };
    std::size_t forwarded_ { 0 };
    std::size_t failures_ { 0 };
    std::thread thread_;
};

}
