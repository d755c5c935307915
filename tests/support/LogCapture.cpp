/*
 * Collects the engine's log entries in memory for tests to query. The constructor registers a sink
 * that appends under the mutex, and the queries take the same mutex, so logging from other threads
 * can go on meanwhile. Queries that return entries hand out copies.
 */
#include "tests/support/LogCapture.h"

#include <algorithm>

namespace qvtest {

LogCapture::LogCapture()
{
    // The sink holds a pointer to this object, which is why the class cannot be copied and keeps
    // the id for removal.
    sink_ = engine::Log::AddSink([this](const engine::LogEntry& e) {
        std::lock_guard lock(mutex_);
        entries_.push_back(e);
    });
}

// The destructor's body runs before the members are destroyed, so the sink is unregistered while
// the mutex and the list still exist.
LogCapture::~LogCapture() { engine::Log::RemoveSink(sink_); }

std::vector<engine::LogEntry> LogCapture::Entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<engine::LogEntry> LogCapture::Entries(engine::LogLevel level) const
{
    std::lock_guard lock(mutex_);
    std::vector<engine::LogEntry> out;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(out), [&](auto& e) { return e.level == level; });
    return out;
}

// Entries takes the lock, so it must not be held here.
std::size_t LogCapture::Count(engine::LogLevel level) const { return Entries(level).size(); }

std::size_t LogCapture::CountContaining(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    // An empty text is found in every message, so it counts all entries.
    return std::count_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.message.find(text) != std::string::npos; });
}

std::size_t LogCapture::CountContaining(engine::LogLevel level, std::string_view text) const
{
    std::lock_guard lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(),
        [&](auto& e) { return e.level == level && e.message.find(text) != std::string::npos; });
}

void LogCapture::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}
