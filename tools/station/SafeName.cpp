/*
 * Turns any bytes into a name for a folder. It copies the input character by character, putting
 * "_" for what must not appear, then mends the two ends.
 */
#include "tools/station/SafeName.h"

#include "base/Utf8.h"

namespace station {

namespace {

// Characters that would make a folder name read other than it is.
bool Hidden(char32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) // controls
        || cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E)
        || (cp >= 0x2066 && cp <= 0x2069) // bidirectional marks and overrides
        || (cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || cp == 0xFEFF || cp == 0x00AD; // zero width
}

}

std::string SafeName(std::string_view name)
{
    constexpr std::size_t limit = 80;
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t n = base::Utf8::SequenceLength(name, i);
        std::string piece;
        // An ill-formed byte is replaced alone, and reading goes on with the next one.
        if (n == 0) {
            piece = "_";
            n = 1;
        } else {
            char32_t cp = base::Utf8::Decode(name, i, n);
            piece = (Hidden(cp) || cp == '/' || cp == '\\') ? "_" : std::string(name.substr(i, n));
        }
        // Stops before a character that does not fit: at 79 bytes a two-byte letter is left out
        // whole.
        if (out.size() + piece.size() > limit)
            break;
        out += piece;
        i += n;
    }
    // Replacing keeps the length, so the limit still holds: "..a." becomes "_.a_".
    while (!out.empty() && out.front() == '.')
        out.front() = '_';
    for (std::size_t i = out.size(); i > 0 && (out[i - 1] == ' ' || out[i - 1] == '.'); --i)
        out[i - 1] = '_';
    return out.empty() ? "_" : out;
}

}
