#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "lib/model/data/Configuration.h"

namespace Vardel::Lib::Model::DataManager {

// File and parse helpers shared by the serializers.
class FileText {
public:
    FileText() = delete;

    // The raw bytes of the packaged text resource conf.URL(); a failure
    // "Unable to load <load path> from resources folder (searched: <folders>)"
    // when there is none.
    static std::vector<std::uint8_t> LoadTextResource(const Configuration& conf);

    // Replaces the file's content as a whole: written to a temporary file
    // beside it, then renamed over it, so a failure leaves the old file as it
    // was. IOError on failure.
    static void WriteAtomically(const std::string& path, const std::string& content);

    // The file that holds the packaged resource conf.URL(), for messages;
    // the load path when there is none.
    static std::string ResourceName(const Configuration& conf);

    // Parses into the document, replacing its content (see StrictXml). A
    // text that is not well-formed XML is a failure (std::runtime_error)
    // naming `where`; the document is then left as it was.
    static void Parse(pugi::xml_document& document, const std::vector<std::uint8_t>& bytes,
        const std::string& where = {});
    // The same for an existing file; a missing file is an IOError.
    static void ParseFile(pugi::xml_document& document, const std::string& path);

    // Refuses (std::invalid_argument) a document nested deeper than
    // StrictXml::MAX_DEPTH: its indented text would grow with the square of
    // its depth, and it could not be read back.
    static void CheckDepth(const pugi::xml_node& document);
    // The document as text with its declaration, written so that it reads
    // back as it is: a carriage return in text goes out as a reference.
    // Refuses (std::invalid_argument) what XML cannot carry: control
    // characters other than tab, line feed and carriage return, and nesting
    // deeper than CheckDepth allows.
    static std::string ToText(const pugi::xml_document& document, const std::string& indent = "  ",
        unsigned flags = pugi::format_default, pugi::xml_encoding encoding = pugi::encoding_utf8);
};

}
