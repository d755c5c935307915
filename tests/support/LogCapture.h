#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"

namespace qvtest {

// Captures every log line written while it lives (thread-safe).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<engine::LogEntry> Entries() const;
    std::vector<engine::LogEntry> Entries(engine::LogLevel level) const;
    std::size_t Count(engine::LogLevel level) const;
    // Lines at any level (or at the given one) whose message contains text.
    std::size_t CountContaining(std::string_view text) const;
    std::size_t CountContaining(engine::LogLevel level, std::string_view text) const;
    bool Contains(std::string_view text) const { return CountContaining(text) > 0; }
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<engine::LogEntry> entries_;
    int sink_;
};

}
