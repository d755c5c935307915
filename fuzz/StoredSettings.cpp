// The stored settings file's reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/device/StoredSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using engine::StoredSettings;
    auto read = StoredSettings::Decode(std::string(reinterpret_cast<const char*>(data), size));
    if (read.verdict == StoredSettings::Decoded::Verdict::Unreadable)
        return 0;
    // Whatever was kept, whole or in part, writes back and reads the same, whole.
    auto again = StoredSettings::Decode(StoredSettings::Encode(read.values));
    if (again.verdict != StoredSettings::Decoded::Verdict::Whole || again.values != read.values)
        __builtin_trap();
    return 0;
}
