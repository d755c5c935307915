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
    // "Unable to load <load path> from resources folder" when there is none.
    static std::vector<std::uint8_t> LoadTextResource(const Configuration& conf);

    // Replaces the file's content as a whole: written to a temporary file
    // beside it, then renamed over it, so a failure leaves the old file as it
    // was. IOError on failure.
    static void WriteAtomically(const std::string& path, const std::string& content);

    // Parses into the document, replacing its content. A text that is not
    // well-formed XML is a failure (std::runtime_error); the document is then empty.
    static void Parse(pugi::xml_document& document, const std::vector<std::uint8_t>& bytes);
    // The same for an existing file; a missing file is an IOError.
    static void ParseFile(pugi::xml_document& document, const std::string& path);

    // The document as UTF-8 text with its declaration.
    static std::string ToText(const pugi::xml_document& document, const std::string& indent = "  ",
        unsigned flags = pugi::format_default);
};

}
