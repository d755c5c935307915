/*
 * Names a file type through a switch without a default, so a value outside the enumeration, such
 * as 7, reaches the last line and gives "7".
 */
#include "lib/model/data/ConfigurationFileType.h"

namespace Vardel::Lib::Model::DataManager {

std::string ToString(ConfigurationFileType type)
{
    switch (type) {
    case ConfigurationFileType::XML:
        return "XML";
    case ConfigurationFileType::RAWXML:
        return "RAWXML";
    case ConfigurationFileType::JSON:
        return "JSON";
    case ConfigurationFileType::TRANSLATION:
        return "TRANSLATION";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

}
