/*
 * Loads and saves a configuration as a bare XML document, with FileText doing the parsing and
 * writing and the configuration's isResource choosing the source.
 */
#include "lib/model/data/RawXmlSerializer.h"

#include <stdexcept>

#include "lib/model/data/FileText.h"

namespace Vardel::Lib::Model::DataManager {

void RawXmlSerializer::Asset2XmlReader(
    const std::vector<std::uint8_t>& xmlFile, pugi::xml_document& into, const std::string& where)
{
    FileText::Parse(into, xmlFile, where);
}

void RawXmlSerializer::Save(const DataObject& root, const Configuration& conf)
{
    std::shared_ptr<const pugi::xml_document> document = root.As<pugi::xml_document>();
    // As matches the exact type only, so a document held as a RawXmlSerializer must be asked for
    // separately.
    if (!document)
        document = root.As<RawXmlSerializer>();
    if (!document)
        throw std::invalid_argument("The object to save is not an XML document");
    // ToText runs before the file is touched, so a refused document leaves it unchanged.
    FileText::WriteAtomically(conf.GetSavePath(), FileText::ToText(*document));
}

DataObject RawXmlSerializer::Load(const Configuration& conf)
{
    if (conf.isResource)
        Asset2XmlReader(FileText::LoadTextResource(conf), *this, FileText::ResourceName(conf));
    else
        FileText::ParseFile(*this, conf.URL() + conf.Extension());
    // Shares ownership of the serializer but points to its base, so the DataObject records
    // pugi::xml_document as its type.
    return DataObject(std::shared_ptr<pugi::xml_document>(shared_from_this(), static_cast<pugi::xml_document*>(this)));
}

}
