// The station's reader of transfer messages, whole and as they arrive.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "base/MessageParser.h"
#include "base/Utf8.h"
#include "base/Wire.h"
#include "tools/station/SafeName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parsed = base::ParseMessage(std::span(data, size));
    if (parsed.ok) {
        std::size_t end = parsed.headerSize;
        for (auto& p : parsed.photos) {
            if (p.offset != end || p.offset + p.size > size)
                __builtin_trap();
            end += p.size;
        }
        // What the station read is what the application's builder writes.
        std::vector<base::Wire::PhotoGroup> groups;
        for (auto& p : parsed.photos)
            groups.push_back({ p.kind, p.size });
        auto header = base::Wire::Header(parsed.name, groups);
        if (std::string_view(reinterpret_cast<const char*>(data), parsed.headerSize) != header
            || base::Wire::NameEndsLikeAPhoto(parsed.name))
            __builtin_trap();
        if (end != size || parsed.photos.empty() || station::SafeName(parsed.name).find('/') != std::string::npos
            || !base::Utf8::IsWellFormed(base::JsonString(parsed.name)))
            __builtin_trap();
    }
    // Arriving in two pieces, the header reads as it does at once.
    std::string_view all(reinterpret_cast<const char*>(data), size);
    base::HeaderScanner whole, pieces;
    auto a = whole.Scan(all, true);
    (void)pieces.Scan(all.substr(0, size / 2), false);
    auto b = pieces.Scan(all, true);
    if (a.state != b.state || a.size != b.size || a.name != b.name || a.photos.size() != b.photos.size())
        __builtin_trap();
    return 0;
}
