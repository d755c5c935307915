#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId { 1 };
    bool console { true };
};

LogState& State()
{
    static LogState state;
    return state;
}

}

const char* LogLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Information:
        return "Information";
    case LogLevel::Warning:
        return "Warning";
    case LogLevel::Error:
        return "Error";
    }
    return "?";
}

void Log::Info(std::string_view message, const Object* context) { Write(LogLevel::Information, message, context); }
void Log::Warning(std::string_view message, const Object* context) { Write(LogLevel::Warning, message, context); }
void Log::Error(std::string_view message, const Object* context) { Write(LogLevel::Error, message, context); }

void Log::Exception(const std::exception& e, const Object* context)
{
    Write(LogLevel::Error, e.what(), context);
}

void Log::Write(LogLevel level, std::string_view message, const Object* context)
{
    LogEntry entry { level, std::string(message), context ? context->ToString() : std::string(),
        context ? context->InstanceId() : 0 };
    auto print = [&] {
        if (entry.context.empty())
            std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), entry.message.c_str());
        else
            std::fprintf(stderr, "[%s] %s (%s)\n", LogLevelName(level), entry.message.c_str(), entry.context.c_str());
    };
    // A sink that logs would take the lock its thread already holds; what it
    // logs goes to standard error only.
    thread_local bool inSink = false;
    if (inSink) {
        print();
        return;
    }
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.console)
        print();
    inSink = true;
    for (auto& [id, sink] : s.sinks) {
        // Logging is where failures are reported, so a failing sink must not
        // throw out of it (past the frame loop's guard).
        try {
            sink(entry);
        } catch (...) {
            std::fprintf(stderr, "[Error] A log sink failed\n");
        }
    }
    inSink = false;
}

int Log::AddSink(Sink sink)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](auto& p) { return p.first == id; });
}

void Log::SetConsoleEnabled(bool on)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.console = on;
}

}
