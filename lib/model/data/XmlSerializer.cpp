/*
 * Converts between a DataObject and an XML document with one root element named after the type.
 * The RootType does the work inside that element; the code here adds the declaration, checks the
 * root and picks the source or target from the Configuration. Save goes through Serialize and Load
 * through Deserialize, so the in-memory and file forms share the same checks.
 */
#include "lib/model/data/XmlSerializer.h"

#include <stdexcept>

#include "lib/model/data/FileText.h"

namespace Vardel::Lib::Model::DataManager {

XmlSerializer::XmlSerializer(RootType type)
    : type(std::move(type))
{
}

std::string XmlSerializer::Serialize(const DataObject& root) const
{
    if (root.IsNone())
        throw std::invalid_argument("There is no object to write as '" + type.Name() + "'");
    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    type.Write(root, document.append_child(type.Name().c_str()));
    return FileText::ToText(document, settings.indent, settings.flags, settings.encoding);
}

DataObject XmlSerializer::Deserialize(const pugi::xml_document& document) const
{
    auto element = document.document_element();
    // The name must match exactly, including case. A missing root is refused as well, with an
    // empty name in the message.
    if (!element || type.Name() != element.name())
        throw std::runtime_error("There is an error in XML document: <" + std::string(element.name())
            + "> was not expected, <" + type.Name() + "> is");
    return type.Read(element);
}

void XmlSerializer::Save(const DataObject& root, const Configuration& conf)
{
    // Serialize finishes before WriteAtomically is entered, so its exceptions come before any
    // write.
    FileText::WriteAtomically(conf.GetSavePath(), Serialize(root));
}

DataObject XmlSerializer::Load(const Configuration& conf)
{
    pugi::xml_document document;
    if (conf.isResource) {
        FileText::Parse(document, FileText::LoadTextResource(conf), FileText::ResourceName(conf));
    } else {
        FileText::ParseFile(document, conf.URL() + conf.Extension());
    }
    return Deserialize(document);
}

}
