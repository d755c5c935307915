/*
 * Checks, decodes, repairs and writes UTF-8. SequenceLength holds the validity rules; IsWellFormed
 * and Repaired walk a text by the lengths it returns, and Decode relies on a length already
 * obtained from it. Append is the encoding direction and does no validity check of its own.
 */
#include "base/Utf8.h"

namespace base::Utf8 {

std::size_t SequenceLength(std::string_view s, std::size_t i)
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
    // A sequence cut off by the end of the text is ill-formed; this check also keeps b(k) inside
    // the view.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    static constexpr char32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // A value below the minimum for its length is overlong: C0 80 decodes to 0, under 0x80, so it
    // is refused.
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

char32_t Decode(std::string_view s, std::size_t i, std::size_t n)
{
    auto c = static_cast<unsigned char>(s[i]);
    if (n == 1)
        return c;
    // The shift leaves the lead byte's payload bits: 0x1F for n = 2, 0x0F for 3, 0x07 for 4.
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

bool IsWellFormed(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = SequenceLength(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string Repaired(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = SequenceLength(s, i);
        if (n == 0) {
            Append(out, 0xFFFD);
            // E2 82 41 yields two U+FFFD and then A, since the scan resumes at the very next byte.
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

void Append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}
