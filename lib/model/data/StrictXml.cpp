#include "lib/model/data/StrictXml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace Vardel::Lib::Model::DataManager {

namespace {

// windows-1252 code points for 0x80..0x9F; -1 where the code page has none.
constexpr int windows1252High[32] = {
    0x20AC, -1, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, -1, 0x017D, -1,
    -1, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1, 0x017E,
    0x0178,
};

bool SameName(const XML_Char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        if (x != *b)
            return false;
    }
    return *a == 0 && *b == 0;
}

int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    if (!SameName(name, "windows-1252") && !SameName(name, "cp1252"))
        return XML_STATUS_ERROR;
    for (int i = 0; i < 256; ++i)
        info->map[i] = i >= 0x80 && i < 0xA0 ? windows1252High[i - 0x80] : i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

struct Builder {
    XML_Parser parser {};
    pugi::xml_document document;
    pugi::xml_node current;
    std::size_t depth { 0 };
    std::string text;
    bool inCdata { false };
    std::string refusal;

    void Refuse(std::string reason)
    {
        if (refusal.empty())
            refusal = std::move(reason);
        XML_StopParser(parser, XML_FALSE);
    }

    void FlushText()
    {
        if (text.empty())
            return;
        bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
        if (!blank && depth > 0)
            current.append_child(pugi::node_pcdata).set_value(text.c_str());
        text.clear();
    }
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& b = *static_cast<Builder*>(data);
    b.FlushText();
    if (++b.depth > StrictXml::MAX_DEPTH) {
        b.Refuse("elements nested deeper than " + std::to_string(StrictXml::MAX_DEPTH) + " levels");
        return;
    }
    b.current = b.current.append_child(name);
    for (auto** a = attributes; *a; a += 2)
        b.current.append_attribute(a[0]).set_value(a[1]);
}

void XMLCALL EndElement(void* data, const XML_Char*)
{
    auto& b = *static_cast<Builder*>(data);
    b.FlushText();
    --b.depth;
    b.current = b.current.parent();
}

void XMLCALL CharacterData(void* data, const XML_Char* s, int length)
{
    static_cast<Builder*>(data)->text.append(s, std::size_t(length));
}

void XMLCALL StartCdata(void* data)
{
    auto& b = *static_cast<Builder*>(data);
    b.FlushText();
    b.inCdata = true;
}

void XMLCALL EndCdata(void* data)
{
    auto& b = *static_cast<Builder*>(data);
    b.current.append_child(pugi::node_cdata).set_value(b.text.c_str());
    b.text.clear();
    b.inCdata = false;
}

void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<Builder*>(data)->Refuse("document type declarations are not accepted");
}

}

void StrictXml::Parse(pugi::xml_document& document, const std::vector<std::uint8_t>& bytes, const std::string& where)
{
    Builder b;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    b.parser = parser.get();
    b.current = b.document;
    XML_SetUserData(b.parser, &b);
    XML_SetElementHandler(b.parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(b.parser, CharacterData);
    XML_SetCdataSectionHandler(b.parser, StartCdata, EndCdata);
    XML_SetStartDoctypeDeclHandler(b.parser, StartDoctype);
    XML_SetUnknownEncodingHandler(b.parser, UnknownEncoding, nullptr);

    // expat takes an int length: feed large inputs in pieces.
    constexpr std::size_t piece = 1 << 24;
    std::size_t done = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        std::size_t n = std::min(piece, bytes.size() - done);
        bool last = done + n == bytes.size();
        status = XML_Parse(b.parser, reinterpret_cast<const char*>(bytes.data() + done), int(n), last);
        done += n;
    } while (status == XML_STATUS_OK && done < bytes.size());

    if (status != XML_STATUS_OK) {
        std::string reason = b.refusal.empty() ? XML_ErrorString(XML_GetErrorCode(b.parser)) : b.refusal;
        throw std::runtime_error("There is an error in XML document" + (where.empty() ? "" : " '" + where + "'")
            + ": " + reason + " at line " + std::to_string(XML_GetCurrentLineNumber(b.parser)) + ", column "
            + std::to_string(XML_GetCurrentColumnNumber(b.parser) + 1) + " (byte offset "
            + std::to_string(XML_GetCurrentByteIndex(b.parser)) + ")");
    }
    document.reset(b.document);
}

std::size_t StrictXml::Depth(const pugi::xml_node& node)
{
    std::size_t deepest = 0;
    std::size_t depth = 0;
    pugi::xml_node at = node.first_child();
    while (at) {
        if (at.type() == pugi::node_element)
            deepest = std::max(deepest, depth + 1);
        if (at.first_child()) {
            at = at.first_child();
            ++depth;
            continue;
        }
        while (at && !at.next_sibling() && at != node) {
            at = at.parent();
            --depth;
        }
        if (!at || at == node)
            break;
        at = at.next_sibling();
    }
    return deepest;
}

}
