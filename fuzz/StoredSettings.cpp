// The stored settings file's reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/device/StoredSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto values = engine::StoredSettings::Decode(std::string(reinterpret_cast<const char*>(data), size));
    if (values) {
        // What was read writes back and reads the same.
        auto again = engine::StoredSettings::Decode(engine::StoredSettings::Encode(*values));
        if (!again || *again != *values)
            __builtin_trap();
    }
    return 0;
}
