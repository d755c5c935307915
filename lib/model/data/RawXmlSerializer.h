#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "lib/model/data/ISerializer.h"

namespace Vardel::Lib::Model::DataManager {

// Reads a configuration as a plain XML document. The serializer is itself
// the document it loads into: every load returns this same document with new
// content. Made shared (the data manager holds it so), since a load hands
// out a share of it.
class RawXmlSerializer : public pugi::xml_document,
                         public ISerializer,
                         public std::enable_shared_from_this<RawXmlSerializer> {
public:
    RawXmlSerializer() = default;

    // Parses the raw bytes of a text resource into the document, replacing
    // its content; malformed XML is a failure naming `where`, and leaves the
    // document as it was.
    static void Asset2XmlReader(
        const std::vector<std::uint8_t>& xmlFile, pugi::xml_document& into, const std::string& where = {});

    // root must be an XML document (a failure otherwise); it replaces the
    // file at conf.GetSavePath().
    void Save(const DataObject& root, const Configuration& conf) override;
    // This document, as a pugi::xml_document.
    DataObject Load(const Configuration& conf) override;
};

}
