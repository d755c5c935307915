/*
 * Turns a message into an entry and passes it to standard error and to the registered sinks. Info,
 * Warning, Error and Exception end in Write, which builds the entry first and then locks the one
 * mutex that guards the sink list, the console switch and the threshold. Sinks run under that
 * mutex, so they are called one at a time, in the order they were added. A sink must not call
 * AddSink, RemoveSink or the console settings, because they lock the same mutex.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "base/Utf8.h"
#include "engine/core/Object.h"

namespace engine {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId { 1 };
    bool console { true };
    LogLevel threshold { LogLevel::Information };
};

// Built on the first call, so code that logs during static initialisation already finds it usable.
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
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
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
    // Built before the lock is taken, so ToString() runs without holding it.
    LogEntry entry { level, std::string(message), context ? context->ToString() : std::string(),
        context ? context->InstanceId() : 0 };
    auto print = [&] {
        std::string message = ConsoleText(entry.message);
        if (entry.context.empty())
            std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), message.c_str());
        else
            std::fprintf(stderr, "[%s] %s (%s)\n", LogLevelName(level), message.c_str(),
                ConsoleText(entry.context).c_str());
    };
    // A sink that logs would take the lock its thread already holds; what it
    // logs goes to standard error only.
    thread_local bool inSink = false;
    // Tested before locking, since std::mutex is not recursive. A nested line is printed whatever
    // the console switch and the threshold say, and reaches no sink.
    if (inSink) {
        print();
        return;
    }
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Relies on the enumerators rising in severity: with the threshold at Warning (1), Information
    // (0) is not printed but still goes to the sinks below.
    if (s.console && int(level) >= int(s.threshold))
        print();
    // Set per thread, so a different thread that logs meanwhile waits for the lock and its line
    // still reaches the sinks.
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
    // Ids count up from 1 and are not handed out again on removal, so a stale id cannot remove a
    // newer sink.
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

bool Log::ConsoleEnabled()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.console;
}

void Log::SetConsoleThreshold(LogLevel level)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.threshold = level;
}

LogLevel Log::ConsoleThreshold()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.threshold;
}

std::string Log::ConsoleText(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // Writes the high four bits, then the low four: 0x1B becomes \x1b. A backslash already in the
    // text is not escaped, so the result cannot be turned back into the original without doubt.
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c < 0x20 || c == 0x7F)
                escape(c);
            else
                out += char(c);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence goes through as it is, except the C1
        // controls (U+0080..U+009F); any byte that starts none is escaped.
        std::size_t length = base::Utf8::SequenceLength(text, i);
        bool whole = length > 0;
        // Reading the second byte is in range because a whole sequence led by C2 has two bytes.
        // For U+0085 (C2 85) only C2 is escaped here; the next pass finds 85 starting no sequence
        // and escapes it too, giving \xc2\x85.
        bool c1 = whole && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (!whole || c1) {
            escape(c);
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

void Log::SetConsoleEnabled(bool on)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.console = on;
}

}
