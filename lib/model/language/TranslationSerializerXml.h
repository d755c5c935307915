#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <pugixml.hpp>

namespace Vardel::Lib::Model::LanguageManager {
class LanguageManager;
}

namespace Vardel::Lib::Model::DataManager {

// Builds a catalogue from the bytes of a translation text resource, outside
// the data manager.
class TranslationSerializerXml : public pugi::xml_document {
public:
    TranslationSerializerXml() = default;

    std::shared_ptr<LanguageManager::LanguageManager> Load(const std::vector<std::uint8_t>& r);
};

}
