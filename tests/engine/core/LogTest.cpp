/*
 * Checks that the log hands its lines to sinks unchanged, keeps going when a sink logs or throws,
 * and escapes control and malformed bytes on the way to the console. Sinks and console settings
 * are shared state behind static calls on Log, so the tests hold them in scoped objects whose
 * destructors undo the change, even when an assertion leaves the test early.
 */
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
    // The key that removes the sink. Copying is deleted because two owners would remove the same
    // id twice.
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
    // "from inside a sink" is missing from the expected list: a line logged by a sink is not
    // handed to the sinks in turn, which also rules out endless recursion.
    EXPECT_EQ(seen, (std::vector<std::string> { "outer", "hook failed" }));
}

struct ConsoleCase {
    const char* name;
    std::string text;
    std::string printed;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleText : public testing::TestWithParam<ConsoleCase> { };

TEST_P(ConsoleText, ReachesTheTerminalWithoutControls)
{
    EXPECT_EQ(Log::ConsoleText(GetParam().text), GetParam().printed);
}

// Split literals such as "\x9b" "31m" keep the hex escape from taking in the digits after it.
// U+009B is valid UTF-8 (c2 9b) but still a control, so both its bytes are escaped, while é and €
// pass.
INSTANTIATE_TEST_SUITE_P(Texts, ConsoleText,
    testing::Values(ConsoleCase { "plain", "Start send buffer", "Start send buffer" },
        ConsoleCase { "utf8", "café € 日本 🙂", "café € 日本 🙂" },
        ConsoleCase { "escapeSequence", "R\x1b[2J\x1b]0;pwned\x07", "R\\x1b[2J\\x1b]0;pwned\\x07" },
        ConsoleCase { "lineBreaks", "a\nforged line\r\tb", "a\\nforged line\\x0d\\tb" },
        ConsoleCase { "delete", "a\x7f", "a\\x7f" },
        ConsoleCase { "c1ControlInUtf8", "a\xc2\x9b" "31m", "a\\xc2\\x9b31m" },
        ConsoleCase { "loneC1Byte", "a\x9b" "31m", "a\\x9b31m" },
        ConsoleCase { "cutSequence", "caf\xc3", "caf\\xc3" },
        ConsoleCase { "surrogate", "a\xed\xa0\x80", "a\\xed\\xa0\\x80" },
        ConsoleCase { "overlong", "a\xe0\x80\xaf", "a\\xe0\\x80\\xaf" }),
    [](const auto& info) { return std::string(info.param.name); });

// Restores the console settings a test changes.
class ConsoleSettings {
public:
    ConsoleSettings() = default;
    ~ConsoleSettings()
    {
        Log::SetConsoleThreshold(threshold_);
        Log::SetConsoleEnabled(enabled_);
    }

private:
    // Read while the object is built, so a test has to declare it before its first Set call.
    bool enabled_ { Log::ConsoleEnabled() };
    LogLevel threshold_ { Log::ConsoleThreshold() };
};

TEST(Log, TheConsolePrintsFromItsThresholdEscapedWhileSinksGetEveryLineAsItIs)
{
    std::vector<std::string> seen;
    ConsoleSettings restore;
    Log::SetConsoleEnabled(true);
    ScopedSink keeps([&](const LogEntry& e) { seen.push_back(e.message); });
    Log::SetConsoleThreshold(LogLevel::Warning);
    testing::internal::CaptureStderr();
    Log::Info("[Singleton] quiet");
    Log::Warning("name \x1b[31mred");
    Log::Error("failed");
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "[Warning] name \\x1b[31mred\n[Error] failed\n");
    EXPECT_EQ(seen, (std::vector<std::string> { "[Singleton] quiet", "name \x1b[31mred", "failed" }));
}

}
