#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// UTF-8 as the station and the application both read it: well-formed means
// no stray continuation, overlong form, surrogate or value above U+10FFFF.
namespace Utf8 {

// Length of the well-formed sequence at s[i] (1..4), or 0 when the bytes
// there are not one (or i is past the end).
std::size_t SequenceLength(std::string_view s, std::size_t i);

// The code point of the well-formed sequence of length n at s[i].
char32_t Decode(std::string_view s, std::size_t i, std::size_t n);

bool IsWellFormed(std::string_view s);

// The text with each ill-formed byte replaced by U+FFFD.
std::string Repaired(std::string_view s);

// Appends the UTF-8 form of a code point.
void Append(std::string& out, char32_t cp);

}

}
