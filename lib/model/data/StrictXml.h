#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace Vardel::Lib::Model::DataManager {

// Reads XML 1.0 with a strict parser (expat) and builds the pugixml document
// that the rest of the library queries. pugixml on its own accepts much that
// is not XML (a bare '&', undeclared entities, two roots, duplicate
// attributes, bytes that are not UTF-8), so it never sees the raw bytes.
//
// The text is decoded to UTF-8 from UTF-8, UTF-16 (with a byte-order mark),
// ISO-8859-1, US-ASCII or windows-1252; any other declared encoding is
// refused. Document type declarations are refused, so no entity is ever
// declared or expanded, and elements nested deeper than MAX_DEPTH are
// refused before they can exhaust anything.
//
// What is kept: elements, attributes, text and CDATA sections; text that is
// only white space is dropped, as are comments, processing instructions
// and the declaration.
class StrictXml {
public:
    StrictXml() = delete;

    static constexpr std::size_t MAX_DEPTH = 256;

    // Replaces the document's content with the parsed text. A failure is a
    // std::runtime_error naming `where` (when not empty) and the parser's
    // reason with its line, column and byte offset; the document is then
    // left as it was.
    static void Parse(pugi::xml_document& document, const std::vector<std::uint8_t>& bytes,
        const std::string& where);

    // The element nesting depth of a document (0 for an empty one), counted
    // without recursion.
    static std::size_t Depth(const pugi::xml_node& node);
};

}
