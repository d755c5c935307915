#include "tools/station/Admission.h"

#include <algorithm>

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

Admission::Fit Admission::Fits(const std::string& owner, std::size_t bytes) const
{
    if (used_ + bytes > maxMemory_)
        return Fit::NotGlobally;
    std::size_t held = HeldBy(owner);
    if (held > 0 && held + bytes > maxMemory_ / 2)
        return Fit::NotItsShare;
    return Fit::Yes;
}

std::size_t Admission::HeldBy(const std::string& owner) const
{
    auto it = held_.find(owner);
    return it == held_.end() ? 0 : it->second;
}

void Admission::Take(const std::string& owner, std::size_t bytes)
{
    used_ += bytes;
    held_[owner] += bytes;
    shown_ = used_;
}

bool Admission::Reserve(const std::shared_ptr<Connection>& c, const std::string& owner, std::size_t bytes)
{
    // Only those waiting for the whole budget come first, and the owner's
    // own earlier ones; others waiting for their own share do not.
    bool queueAhead = std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
        return !w.connection.expired() && (w.owner == owner || Fits(w.owner, w.bytes) == Fit::NotGlobally);
    });
    if (!queueAhead && Fits(owner, bytes) == Fit::Yes) {
        Take(owner, bytes);
        return true;
    }
    waiting_.push_back({ c, owner, bytes });
    return false;
}

void Admission::Release(const std::string& owner, std::size_t bytes)
{
    if (bytes) {
        used_ -= bytes;
        auto it = held_.find(owner);
        if (it != held_.end() && (it->second -= std::min(it->second, bytes)) == 0)
            held_.erase(it);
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
    std::set<std::string> passed; // owners with one waiting ahead: their order stays
    for (auto it = waiting_.begin(); !closed_ && it != waiting_.end();) {
        auto c = it->connection.lock();
        if (!c || c->CurrentPhase() != Connection::Phase::Waiting) {
            it = waiting_.erase(it);
            continue;
        }
        auto fit = passed.count(it->owner) ? Fit::NotItsShare : Fits(it->owner, it->bytes);
        if (fit == Fit::NotGlobally)
            return;
        if (fit == Fit::NotItsShare) {
            passed.insert(it->owner);
            ++it;
            continue;
        }
        Take(it->owner, it->bytes);
        waiting_.erase(it);
        // Granting may come back here (a refusal gives memory back): scan again.
        c->MemoryGranted();
        passed.clear();
        it = waiting_.begin();
    }
}

}
