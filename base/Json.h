#pragma once

#include <string>
#include <string_view>

namespace base {

// The text as a JSON string literal, quotes included. The result is always
// valid UTF-8 JSON: every control character is escaped and each ill-formed
// byte becomes U+FFFD.
std::string JsonString(std::string_view s);

}
