#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace station {

class Connection;

// Which transfers the station takes at once: at most maxConnections
// receiving or storing, and the messages' bytes in memory together within
// maxMemoryBytes. Memory is counted as the bytes arrive, a chunk at a time,
// not as a header announces it: a sender that is slow holds only what it
// sent. A message whose next chunk does not fit waits, unread in its
// socket, until there is room.
//
// One sender cannot starve the others: each paired tablet, and all unpaired
// senders together, hold at most half of the memory at once (a message may
// take more while it is its owner's only one holding memory, when it fits).
//
// A chunk is only given when, afterwards, the messages holding memory can
// still all be finished one after the other, each within the budget and its
// share, so messages that each hold a part never wait for one another for
// ever.
//
// Lives on the station's io_context, as the connections do.
class Admission {
public:
    Admission(std::size_t maxConnections, std::size_t maxMemoryBytes);

    // The connection to turn away as busy now that `fresh` came, if there
    // are too many: the oldest one without a whole header (a real sender
    // sends that at once, a connection squatting on a slot does not), or
    // `fresh` itself when every other one is under way.
    std::shared_ptr<Connection> OneTooMany(const std::shared_ptr<Connection>& fresh,
        const std::set<std::shared_ptr<Connection>>& connections) const;

    using Id = std::uint64_t;
    // `bytes` more of message `id`, of `total` bytes in all under `owner`
    // (the paired tablet's id, empty for the unpaired senders): true when
    // had at once; false when it waits, and `granted` is called once it is
    // had (from within a later Release).
    bool Reserve(Id id, const std::string& owner, std::size_t total, std::size_t bytes, std::function<void()> granted);
    // All that message `id` holds back, and it waits no more; then the
    // waiting are let in as far as it goes.
    void Release(Id id);
    // Held by one owner, and by one message, now.
    std::size_t HeldBy(const std::string& owner) const;
    std::size_t HeldFor(Id id) const;
    // No one is let in any more (the station stops).
    void Close();

    std::size_t MaxConnections() const { return maxConnections_; }
    std::size_t MaxMemory() const { return maxMemory_; }
    // Any thread.
    std::size_t InUse() const { return shown_; }

private:
    struct Holding {
        std::string owner;
        std::size_t total { 0 };
        std::size_t held { 0 };
    };
    struct Waiting {
        Id id;
        std::size_t bytes;
        std::function<void()> granted;
    };
    bool Fits(Id id, const Holding& h, std::size_t bytes) const;
    bool SafeAfter(Id id, std::size_t bytes) const;
    void Take(Holding& h, std::size_t bytes);
    void LetIn();

    std::size_t maxConnections_;
    std::size_t maxMemory_;
    std::size_t used_ { 0 };
    std::atomic<std::size_t> shown_ { 0 };
    std::map<Id, Holding> holdings_;
    std::map<std::string, std::size_t> held_; // by owner
    std::deque<Waiting> waiting_;
    bool closed_ { false };
    bool lettingIn_ { false };
    bool again_ { false };
};

}
