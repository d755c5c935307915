/*
 * Parses the bytes of a translation resource into its own document, then copies the texts into a
 * new catalogue that the caller shares ownership of.
 */
#include "lib/model/language/TranslationSerializerXml.h"

#include "lib/model/data/RawXmlSerializer.h"
#include "lib/model/language/LanguageManager.h"

namespace Vardel::Lib::Model::DataManager {

std::shared_ptr<LanguageManager::LanguageManager> TranslationSerializerXml::Load(const std::vector<std::uint8_t>& r)
{
    RawXmlSerializer::Asset2XmlReader(r, *this);
    auto catalogue = std::make_shared<LanguageManager::LanguageManager>();
    catalogue->ParseXmlDocument(*this);
    return catalogue;
}

}
