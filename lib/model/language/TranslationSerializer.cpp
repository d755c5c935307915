/*
 * Reads a translation file through the serializer's own XML document and hands the filled
 * catalogue back as a data object; saving always throws.
 */
#include "lib/model/language/TranslationSerializer.h"

#include <memory>

#include "lib/model/data/FileText.h"
#include "lib/model/data/IOError.h"
#include "lib/model/data/RawXmlSerializer.h"
#include "lib/model/language/LanguageManager.h"

namespace Vardel::Lib::Model::DataManager {

void TranslationSerializer::Save(const DataObject&, const Configuration&)
{
    throw IOError("Method save is not implemented for translation");
}

DataObject TranslationSerializer::Load(const Configuration& conf)
{
    // Both branches parse into this object, which ParseXmlDocument then reads.
    if (conf.isResource)
        RawXmlSerializer::Asset2XmlReader(FileText::LoadTextResource(conf), *this, FileText::ResourceName(conf));
    else
        FileText::ParseFile(*this, conf.URL() + conf.Extension());
    // If ParseXmlDocument throws, this new catalogue is dropped, so no partly filled one reaches
    // the caller.
    auto catalogue = std::make_shared<LanguageManager::LanguageManager>();
    catalogue->ParseXmlDocument(*this);
    return DataObject(std::move(catalogue));
}

}
