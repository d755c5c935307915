#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace station {

class Connection;

// Which transfers the station takes at once: at most maxConnections
// receiving or storing, and the messages in memory together within
// maxMemoryBytes. A message that does not fit waits, unread in its socket,
// until the ones before it have fit (oldest first, so a large message is
// not passed over for ever by small ones).
//
// One sender cannot starve the others: each paired tablet, and all unpaired
// senders together, hold at most half of the memory at once (a first
// message may take more, when it fits). One waiting for its own share does
// not hold up the others behind it.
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

    // Memory for a message of `bytes`: true when it is had at once; false
    // when the message waits its turn, and Connection::MemoryGranted is
    // called once it is had.
    // `owner`: the paired tablet's id, empty for the unpaired senders.
    bool Reserve(const std::shared_ptr<Connection>& c, const std::string& owner, std::size_t bytes);
    // Gives memory back, then lets waiting messages in as far as it goes.
    void Release(const std::string& owner, std::size_t bytes);
    // Held by one owner now.
    std::size_t HeldBy(const std::string& owner) const;
    // No one is let in any more (the station stops).
    void Close();

    std::size_t MaxConnections() const { return maxConnections_; }
    std::size_t MaxMemory() const { return maxMemory_; }
    // Any thread.
    std::size_t InUse() const { return shown_; }

private:
    void LetIn();
    enum class Fit { Yes, NotGlobally, NotItsShare };
    Fit Fits(const std::string& owner, std::size_t bytes) const;
    void Take(const std::string& owner, std::size_t bytes);

    std::size_t maxConnections_;
    std::size_t maxMemory_;
    std::size_t used_ { 0 };
    std::atomic<std::size_t> shown_ { 0 };
    struct Waiting {
        std::weak_ptr<Connection> connection;
        std::string owner;
        std::size_t bytes;
    };
    std::deque<Waiting> waiting_;
    bool closed_ { false };
    std::map<std::string, std::size_t> held_;
};

}
