// The station's parser of transfer messages.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/station/MessageParser.h"
#include "tools/station/SafeName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parsed = station::ParseMessage(std::span(data, size));
    if (parsed.ok) {
        std::size_t end = parsed.headerSize;
        for (auto& p : parsed.photos) {
            if (p.offset != end || p.offset + p.size > size)
                __builtin_trap();
            end += p.size;
        }
        if (end != size || station::SafeName(parsed.name).find('/') != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
