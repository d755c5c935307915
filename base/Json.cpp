/*
 * Builds the literal in one pass, copying well-formed multi-byte sequences whole and escaping
 * single bytes through the switch. Utf8::SequenceLength decides which path a position takes.
 */
#include "base/Json.h"

#include "base/Utf8.h"

namespace base {

std::string JsonString(std::string_view s)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(s.size() + 2);
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = Utf8::SequenceLength(s, i);
        if (n == 0) {
            Utf8::Append(out, 0xFFFD);
            // Skipping just one byte lets a valid character right after the bad byte survive.
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i++]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

}
