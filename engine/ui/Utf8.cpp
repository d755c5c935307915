#include "engine/ui/Utf8.h"

namespace engine {

std::size_t Utf8::SequenceLength(std::string_view s, std::size_t i)
{
    if (i >= s.size())
        return 0;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    std::size_t n;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    static constexpr char32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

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
