#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The few UTF-8 operations text input needs.
class Utf8 {
public:
    // Length of the well-formed sequence at s[i] (1..4), or 0 when the bytes
    // there are not one (stray continuation, overlong form, surrogate, above U+10FFFF, cut off).
    static std::size_t SequenceLength(std::string_view s, std::size_t i);
    static std::size_t CodePointCount(std::string_view s);
    // Removes the last code point; nothing for an empty string.
    static void PopBack(std::string& s);
    // Well-formed sequences only, without control characters (line breaks included).
    static std::string Printable(std::string_view s);
    // At most n code points, never a partial one.
    static std::string Truncate(std::string_view s, std::size_t n);
};

}
