#include "tools/station/SafeName.h"

#include "engine/ui/Utf8.h"

namespace station {

std::string SafeName(std::string_view name)
{
    constexpr std::size_t limit = 80;
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t n = engine::Utf8::SequenceLength(name, i);
        std::string piece;
        if (n == 0) {
            piece = "_";
            n = 1;
        } else if (n == 1) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            piece = (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? "_" : std::string(1, name[i]);
        } else {
            // C1 controls (U+0080..U+009F) are controls too.
            unsigned char c1 = static_cast<unsigned char>(name[i + 1]);
            bool control = static_cast<unsigned char>(name[i]) == 0xC2 && c1 < 0xA0;
            piece = control ? "_" : std::string(name.substr(i, n));
        }
        if (out.size() + piece.size() > limit)
            break;
        out += piece;
        i += n;
    }
    while (!out.empty() && out.front() == '.')
        out.front() = '_';
    return out.empty() ? "_" : out;
}

}
