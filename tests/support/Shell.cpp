/*
 * Runs shell commands through popen, collects what they print and quotes words for them.
 */
#include "tests/support/Shell.h"

#include <sys/wait.h>

#include <cstdio>

namespace qvtest {

int RunShell(const std::string& command, std::string& output)
{
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        output.append(buf, n);
    return ::pclose(p);
}

bool ExitedWithZero(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string ShellQuoted(std::string_view s)
{
    std::string q = "'";
    // A quote inside closes the word, adds an escaped quote and opens it again: a'b becomes
    // 'a'\''b'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}
