/*
 * Runs the current test again as a child of this binary in a new user and network namespace, and
 * tells that child whether it really is isolated. The parent passes its own namespace's identity
 * in an environment variable; its presence marks the child, and its value lets the child see that
 * its namespace differs.
 */
#include "tests/support/PrivateNetwork.h"

#include "tests/support/Shell.h"

#include <net/if.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace qvtest {

namespace {

constexpr const char* VARIABLE = "QV_PRIVATE_NETWORK";

std::string NetworkNamespace()
{
    // An unreadable link gives an empty string, which both callers treat as a failure.
    std::error_code e;
    return std::filesystem::read_symlink("/proc/self/ns/net", e).string();
}

}

bool PrivateNetwork::Inside() { return std::getenv(VARIABLE) != nullptr; }

bool PrivateNetwork::Isolated()
{
    const char* outer = std::getenv(VARIABLE);
    auto own = NetworkNamespace();
    if (!outer || own.empty() || own == outer)
        return false;
    auto* names = ::if_nameindex();
    if (!names)
        return false;
    // Starts true, so one interface other than "lo" is enough to refuse.
    bool onlyLoopback = true;
    for (auto* i = names; i->if_index != 0; ++i)
        if (std::string_view(i->if_name) != "lo")
            onlyLoopback = false;
    ::if_freenameindex(names);
    return onlyLoopback;
}

PrivateNetwork::Outcome PrivateNetwork::RunCurrentTest(std::chrono::seconds limit)
{
    std::string probe;
    // Tried first with a harmless command, so that a system without namespaces reports Refused and
    // not a failed test.
    if (!ExitedWithZero(RunShell("timeout -k 2 30 unshare -rn true", probe)))
        return { Outcome::Refused, probe };

    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::error_code e;
    auto self = std::filesystem::read_symlink("/proc/self/exe", e).string();
    auto outer = NetworkNamespace();
    if (self.empty() || outer.empty())
        return { Outcome::Failed, "cannot find this test binary or its network namespace" };

    // The answer's source is loopback's own address, never 0.0.0.0.
    std::string inside = "ip link set lo up && ip route add broadcast 255.255.255.255 dev lo src 127.0.0.1"
                         " && exec env " + std::string(VARIABLE) + "=\"$2\" \"$0\" --gtest_filter=\"$1\"";
    // The words after the script become $0, $1 and $2: this binary, the test's name and the outer
    // namespace.
    std::string command = "timeout -k 5 " + std::to_string(limit.count()) + " unshare -rn sh -c " + ShellQuoted(inside) + " "
        + ShellQuoted(self) + " " + ShellQuoted(name) + " " + ShellQuoted(outer);
    std::string output;
    int status = RunShell(command, output);
    // The exit status is also 0 when the filter matches nothing or the test skips itself, so its
    // OK line is required too.
    bool ran = output.find("[       OK ] " + name) != std::string::npos;
    if (ExitedWithZero(status) && ran)
        return { Outcome::Passed, output };
    // timeout exits with 124 when the limit ran out.
    std::string why = WIFEXITED(status) && WEXITSTATUS(status) == 124
        ? "killed after " + std::to_string(limit.count()) + " s"
        : "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return { Outcome::Failed, "in the private namespace (" + why + "):\n" + output };
}

}
