#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Object;

enum class LogLevel { Information, Warning, Error };
const char* LogLevelName(LogLevel);

struct LogEntry {
    LogLevel level { LogLevel::Information };
    std::string message;
    // The context object's text form and id at the moment of logging (the
    // object may be gone by the time a sink reads the entry); empty/0 for none.
    std::string context;
    std::uint64_t contextId { 0 };
};

// The engine's log: thread-safe, several sinks. The default sink writes to
// standard error; tests add a capturing sink.
class Log {
public:
    using Sink = std::function<void(const LogEntry&)>;

    static void Info(std::string_view message, const Object* context = nullptr);
    static void Warning(std::string_view message, const Object* context = nullptr);
    static void Error(std::string_view message, const Object* context = nullptr);
    static void Write(LogLevel, std::string_view message, const Object* context = nullptr);
    // Logs a caught failure's full text as an error.
    static void Exception(const std::exception&, const Object* context = nullptr);

    static int AddSink(Sink);
    static void RemoveSink(int id);
    // Whether the default standard-error sink is on (tests turn it off).
    static void SetConsoleEnabled(bool);
    static bool ConsoleEnabled();
    // The least level the standard-error sink prints (default: Information);
    // other sinks get every line.
    static void SetConsoleThreshold(LogLevel);
    static LogLevel ConsoleThreshold();

    // The text as the console prints it: messages carry outside text (file
    // contents, station names), so control characters, C1 controls
    // included, become visible escapes instead of reaching the terminal.
    static std::string ConsoleText(std::string_view text);
};

}
