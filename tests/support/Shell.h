#pragma once

#include <string>
#include <string_view>

namespace qvtest {

// Runs a command under /bin/sh, its standard error joined to its output,
// which is appended to output; the wait status, -1 when it could not start.
int RunShell(const std::string& command, std::string& output);
// Whether a wait status is a clean exit with status 0.
bool ExitedWithZero(int status);
// s as one shell word in single quotes.
std::string ShellQuoted(std::string_view s);

}
