#include "engine/ui/Utf8.h"

#include "base/Utf8.h"

namespace engine {

// One reading of UTF-8 for the whole program: the station's and the text
// fields' agree on what is well-formed.
std::size_t Utf8::SequenceLength(std::string_view s, std::size_t i) { return base::Utf8::SequenceLength(s, i); }

std::size_t Utf8::CodePointCount(std::string_view s)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = SequenceLength(s, i);
        i += n ? n : 1;
        ++count;
    }
    return count;
}

void Utf8::PopBack(std::string& s)
{
    if (s.empty())
        return;
    std::size_t i = s.size() - 1;
    // Step back over at most three continuation bytes to a lead byte that
    // starts a sequence reaching exactly the end.
    for (std::size_t back = 0; back < 4 && back <= s.size() - 1; ++back) {
        std::size_t start = s.size() - 1 - back;
        if (SequenceLength(s, start) == back + 1) {
            s.erase(start);
            return;
        }
    }
    s.erase(i); // a malformed tail goes byte by byte
}

std::string Utf8::Printable(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = SequenceLength(s, i);
        if (n == 0) {
            ++i;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool control = n == 1 && (c < 0x20 || c == 0x7F);
        // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F.
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0)
            control = true;
        if (!control)
            out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string Utf8::Truncate(std::string_view s, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < n; ++count) {
        std::size_t len = SequenceLength(s, i);
        i += len ? len : 1;
    }
    return std::string(s.substr(0, i));
}

}
