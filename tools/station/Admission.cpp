/*
 * Keeps the count of message memory and picks which connection to turn away. Reserve takes a chunk
 * at once when Fits agrees and queues it otherwise; Release gives a message's bytes back and runs
 * LetIn, which grants what now fits through the stored callbacks. used_, held_ and holdings_ count
 * the same bytes in total, by owner and by message, so they must change together, as in Take and
 * Release. There is no lock: apart from shown_, the state belongs to one thread at a time.
 */
#include "tools/station/Admission.h"

#include <algorithm>
#include <vector>

#include "tools/station/Connection.h"

namespace station {

Admission::Admission(std::size_t maxConnections, std::size_t maxMemoryBytes)
    : maxConnections_(maxConnections)
    , maxMemory_(maxMemoryBytes)
{
}

std::shared_ptr<Connection> Admission::OneTooMany(
    const std::shared_ptr<Connection>& fresh, const std::set<std::shared_ptr<Connection>>& connections) const
{
    auto active = static_cast<std::size_t>(std::count_if(connections.begin(), connections.end(), [](auto& c) {
        return c->Receiving() || c->CurrentPhase() == Connection::Phase::Storing;
    }));
    if (active <= maxConnections_)
        return nullptr;
    std::shared_ptr<Connection> oldest;
    for (auto& o : connections)
        if (o != fresh && o->CurrentPhase() == Connection::Phase::Header && (!oldest || o->Id() < oldest->Id()))
            oldest = o;
    return oldest ? oldest : fresh;
}

bool Admission::Fits(Id id, const Holding& h, std::size_t bytes) const
{
    if (used_ + bytes > maxMemory_)
        return false;
    // The two differ only when another message of this owner holds memory too. With a budget of
    // 100, a message holding 10 beside one holding 30 may not take 20 more, as 60 passes the half
    // of 50; alone it could.
    std::size_t owners = HeldBy(h.owner);
    if (owners != h.held && owners + bytes > maxMemory_ / 2)
        return false;
    return SafeAfter(id, bytes);
}

// With a budget of 100, A holding 40 of 60 and B 30 of 70 under different owners, 20 more for B
// leaves 10 free while each still needs 20: refused. 20 for A completes it, and the 70 then free
// cover B's last 40.
bool Admission::SafeAfter(Id id, std::size_t bytes) const
{
    // Finishing the one that needs least first is the best order there is
    // for the budget, and no worse than another for the shares.
    struct Left {
        const std::string* owner;
        std::size_t held, need;
    };
    std::vector<Left> left;
    std::map<std::string, std::pair<std::size_t, std::size_t>> owners; // held, messages holding
    for (auto& [i, h] : holdings_) {
        std::size_t held = h.held + (i == id ? bytes : 0);
        // A message that holds nothing blocks no other, so it is left out of the order.
        if (held == 0)
            continue;
        left.push_back({ &h.owner, held, h.total > held ? h.total - held : 0 });
        auto& o = owners[h.owner];
        o.first += held;
        ++o.second;
    }
    std::sort(left.begin(), left.end(), [](const Left& a, const Left& b) { return a.need < b.need; });
    // Cannot wrap below zero, because Fits has already checked used_ + bytes against the budget.
    std::size_t free = maxMemory_ - used_ - bytes;
    for (auto& l : left) {
        auto& o = owners[*l.owner];
        if (l.need > free || (o.second > 1 && o.first + l.need > maxMemory_ / 2))
            return false;
        free += l.held;
        o.first -= l.held;
        --o.second;
    }
    return true;
}

std::size_t Admission::HeldBy(const std::string& owner) const
{
    auto it = held_.find(owner);
    return it == held_.end() ? 0 : it->second;
}

std::size_t Admission::HeldFor(Id id) const
{
    auto it = holdings_.find(id);
    return it == holdings_.end() ? 0 : it->second.held;
}

bool Admission::Reserve(Id id, const std::string& owner, std::size_t total, std::size_t bytes, std::function<void()> granted)
{
    // The entry is made even when the request has to wait: LetIn looks up owner and total by id.
    auto& h = holdings_[id];
    h.owner = owner;
    h.total = total;
    if (Fits(id, h, bytes)) {
        Take(h, bytes);
        return true;
    }
    waiting_.push_back({ id, bytes, std::move(granted) });
    return false;
}

void Admission::Take(Holding& h, std::size_t bytes)
{
    h.held += bytes;
    held_[h.owner] += bytes;
    used_ += bytes;
    shown_ = used_;
}

void Admission::Release(Id id)
{
    // Dropped first, so that the LetIn below cannot grant anything to the message being released.
    std::erase_if(waiting_, [id](const Waiting& w) { return w.id == id; });
    if (auto it = holdings_.find(id); it != holdings_.end()) {
        auto& h = it->second;
        used_ -= h.held;
        if (auto o = held_.find(h.owner); o != held_.end() && (o->second -= std::min(o->second, h.held)) == 0)
            held_.erase(o);
        holdings_.erase(it);
        shown_ = used_;
    }
    LetIn();
}

void Admission::Close()
{
    closed_ = true;
    waiting_.clear();
}

void Admission::LetIn()
{
    // A grant may come back here (a refusal gives memory back, a message
    // asks for its next chunk): the outer call scans again instead.
    if (lettingIn_) {
        again_ = true;
        return;
    }
    lettingIn_ = true;
    // Clears the flag even when a callback throws; left set, it would make later calls return
    // without letting anyone in.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done { lettingIn_ };
    do {
        again_ = false;
        // Tried in order of arrival, but a later request that fits passes an earlier one that does
        // not. Memory is taken and the entry erased before the callback runs, since the callback
        // may change waiting_; the scan then starts afresh.
        for (auto it = waiting_.begin(); !closed_ && it != waiting_.end(); ++it) {
            auto h = holdings_.find(it->id);
            if (h == holdings_.end() || !Fits(it->id, h->second, it->bytes))
                continue;
            Take(h->second, it->bytes);
            auto granted = std::move(it->granted);
            waiting_.erase(it);
            again_ = true;
            if (granted)
                granted();
            break;
        }
    } while (again_ && !closed_);
}

}
