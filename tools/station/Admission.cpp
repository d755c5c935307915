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

bool Admission::Reserve(const std::shared_ptr<Connection>& c, std::size_t bytes)
{
    if (waiting_.empty() && used_ + bytes <= maxMemory_) {
        used_ += bytes;
        shown_ = used_;
        return true;
    }
    waiting_.push_back({ c, bytes });
    return false;
}

void Admission::Release(std::size_t bytes)
{
    used_ -= bytes;
    shown_ = used_;
    LetIn();
}

void Admission::Close()
{
    closed_ = true;
    waiting_.clear();
}

void Admission::LetIn()
{
    while (!closed_ && !waiting_.empty()) {
        auto next = waiting_.front();
        auto c = next.connection.lock();
        if (!c || c->CurrentPhase() != Connection::Phase::Waiting) {
            waiting_.pop_front();
            continue;
        }
        if (used_ + next.bytes > maxMemory_)
            return;
        waiting_.pop_front();
        used_ += next.bytes;
        shown_ = used_;
        c->MemoryGranted();
    }
}

}
