#pragma once

#include <cstdint>
#include <string>

namespace Vardel::Lib::Model::DataManager {

// The kind of a configuration's file; it chooses the serializer.
enum class ConfigurationFileType : std::int32_t {
    XML = 0,
    RAWXML = 1,
    JSON = 2,
    TRANSLATION = 3,
};

// The enumerator's name; a value outside the enumeration is written as its number.
std::string ToString(ConfigurationFileType type);

}
