#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Guard.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

// Adds a sink for one test and removes it again.
class ScopedSink {
public:
    explicit ScopedSink(Log::Sink sink)
        : id_(Log::AddSink(std::move(sink)))
    {
    }
    ~ScopedSink() { Log::RemoveSink(id_); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    int id_;
};

TEST(Log, ASinkThatLogsOrFailsDoesNotStopTheLog)
{
    std::vector<std::string> seen;
    {
        ScopedSink logs([](const LogEntry& e) {
            if (e.message == "outer")
                Log::Warning("from inside a sink");
        });
        ScopedSink fails([](const LogEntry&) { throw std::runtime_error("sink down"); });
        ScopedSink keeps([&](const LogEntry& e) { seen.push_back(e.message); });
        EXPECT_NO_THROW(Log::Info("outer"));
        // A failure reported through the guard stays inside it.
        EXPECT_NO_THROW(RunGuarded(nullptr, [] { throw std::runtime_error("hook failed"); }));
    }
    EXPECT_EQ(seen, (std::vector<std::string> { "outer", "hook failed" }));
}

}
