#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace {

struct Run {
    int status { -1 };
    std::string out;
};

Run RunProgram(const std::string& command)
{
    Run r;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    r.status = ::pclose(p);
    return r;
}

// The text after prefix up to the end of its line, or "".
std::string After(const std::string& text, const std::string& prefix)
{
    auto at = text.find(prefix);
    if (at == std::string::npos)
        return {};
    at += prefix.size();
    return text.substr(at, text.find('\n', at) - at);
}

// What the demo's station stored holds photos and names: it goes when the
// demo ends, unless asked to keep it, and then the demo says where it is.
// The frame it writes is the user's alone.
TEST(DemoRun, RemovesItsStationFolderUnlessAskedToKeepIt)
{
    auto program = std::filesystem::current_path() / "quorvantelis";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    for (bool keep : { false, true }) {
        SCOPED_TRACE(keep ? "kept" : "removed");
        qvtest::TempDir tmp;
        auto frame = tmp / "frame.png";
        auto run = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR='" + tmp.Path().string() + "' '"
            + program.string() + "' --demo --camera none --offscreen --frames 2 --out '" + frame.string() + "'"
            + (keep ? " --keep-demo-sets" : "") + " 2>/dev/null");
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
        std::filesystem::path folder = After(run.out, "stores what it receives in: ");
        ASSERT_FALSE(folder.empty()) << run.out;
        EXPECT_EQ(folder.parent_path(), tmp.Path());
        if (keep) {
            EXPECT_EQ(After(run.out, "Demo sets kept in: "), folder.string());
            EXPECT_TRUE(std::filesystem::is_directory(folder));
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder));
            EXPECT_EQ(run.out.find("kept"), std::string::npos);
        }
        using std::filesystem::perms;
        EXPECT_EQ(std::filesystem::status(frame).permissions() & perms::all, perms::owner_read | perms::owner_write);
    }
}

}
