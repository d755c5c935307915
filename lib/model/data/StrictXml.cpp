/*
 * Turns raw bytes into a pugixml tree in two stages. Decode first settles the encoding from the
 * leading bytes and the XML declaration and yields UTF-8 text, throwing through RefuseText when
 * the bytes do not fit. Parse then feeds that text to expat, whose callbacks share one Builder
 * holding the current node, the depth and the text collected so far. Expat reports positions in
 * the decoded text, so OriginalOffset maps them back to the caller's bytes. The caller's document
 * is touched only once the whole text has parsed.
 */
#include "lib/model/data/StrictXml.h"

#include "base/Utf8.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace Vardel::Lib::Model::DataManager {

namespace {

// windows-1252 code points for 0x80..0x9F; -1 where the code page has none.
constexpr int windows1252High[32] = {
    0x20AC, -1, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, -1, 0x017D, -1,
    -1, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1, 0x017E,
    0x0178,
};

// How the bytes were written; the parser itself only ever reads UTF-8, so
// what it accepts is what a UTF-8 save of the document gives back.
enum class Source { Utf8, Utf16Le, Utf16Be, Latin1, Ascii, Windows1252 };

// Ignores ASCII case, but folds only `a`, so `b` must be given in lower case. Both must end
// together: "utf-16le" does not match "utf-16".
bool SameName(std::string_view a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return i == a.size() && b[i] == 0;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding named by the declaration at the start of ASCII-compatible
// text; empty when there is no declaration or it names none. A malformed
// declaration is left to the parser to refuse.
std::string_view DeclaredEncoding(std::string_view text)
{
    // White space must follow, so an xml-stylesheet instruction is not taken for the declaration.
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsSpace(text[5]))
        return {};
    std::size_t at = 5;
    while (at < text.size()) {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        std::size_t nameStart = at;
        while (at < text.size() && ((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z')))
            ++at;
        std::string_view name = text.substr(nameStart, at - nameStart);
        // The question mark that closes the declaration is no letter, so it gives an empty name
        // and ends the scan.
        if (name.empty())
            return {};
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        if (at >= text.size() || text[at] != '=')
            return {};
        ++at;
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            return {};
        char quote = text[at++];
        std::size_t close = text.find(quote, at);
        if (close == std::string_view::npos)
            return {};
        // Other pairs, such as the version, are stepped over. The result is a view into `text`,
        // without its quotes.
        if (name == "encoding")
            return text.substr(at, close - at);
        at = close + 1;
    }
    return {};
}

// A refusal before the parser runs, in the parser's own form. `decoded` is
// the text decoded so far, which gives the line and column.
[[noreturn]] void RefuseText(const std::string& where, const std::string& reason, std::string_view decoded,
    std::size_t byteOffset)
{
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(decoded[i]);
        // CR LF is one line end, counted at the LF, and a CR on its own counts too. Only the first
        // byte of a UTF-8 sequence moves the column, so columns count characters and not bytes.
        if (c == '\n' || (c == '\r' && (i + 1 == decoded.size() || decoded[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80 && c != '\r') {
            ++column;
        }
    }
    throw std::runtime_error("There is an error in XML document" + (where.empty() ? "" : " '" + where + "'") + ": "
        + reason + " at line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte offset "
        + std::to_string(byteOffset) + ")");
}

// For UTF-8 input `text` views the caller's bytes and `owned` stays empty; for the other sources
// `text` views `owned`.
struct Decoded {
    Source source { Source::Utf8 };
    std::size_t skipped { 0 }; // the byte-order mark
    std::string owned;
    std::string_view text;
};

// Refuses ill-formed UTF-16 (a lone or reversed surrogate, an odd byte)
// rather than let a surrogate swallow the character after it.
void DecodeUtf16(Decoded& d, const std::uint8_t* bytes, std::size_t size, const std::string& where)
{
    bool big = d.source == Source::Utf16Be;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        return big ? std::uint32_t(bytes[i] << 8 | bytes[i + 1]) : std::uint32_t(bytes[i + 1] << 8 | bytes[i]);
    };
    d.owned.reserve(size);
    std::size_t i = d.skipped;
    for (; i + 1 < size; i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xDC00 && u <= 0xDFFF)
            RefuseText(where, "ill-formed UTF-16 (a low surrogate without its high one)", d.owned, i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A pair cut off by the end of the input gives 0 here, which fails the range test
            // below like any other wrong unit.
            std::uint32_t low = i + 3 < size ? unit(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                RefuseText(where, "ill-formed UTF-16 (a high surrogate without its low one)", d.owned, i);
            // For example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
            // step of two then passes the second unit of the pair.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        base::Utf8::Append(d.owned, char32_t(u));
    }
    // The loop stops at `size` for an even number of bytes and on the last byte for an odd one.
    if (i != size)
        RefuseText(where, "ill-formed UTF-16 (an odd number of bytes)", d.owned, i);
    d.text = d.owned;
}

// Works for the three single-byte sources, where each byte is one character. A Latin-1 byte is its
// own code point; windows-1252 differs from that only in 0x80..0x9F, so 0x80 becomes 0x20AC while
// 0xE9 stays 0xE9.
void DecodeByTable(Decoded& d, const std::uint8_t* bytes, std::size_t size, const std::string& where)
{
    d.owned.reserve(size + size / 4);
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t b = bytes[i];
        if (b >= 0x80) {
            if (d.source == Source::Ascii)
                RefuseText(where, "a byte over 0x7F in a US-ASCII document", d.owned, i);
            if (d.source == Source::Windows1252 && b < 0xA0) {
                int cp = windows1252High[b - 0x80];
                if (cp < 0)
                    RefuseText(where, "a byte windows-1252 has no character for", d.owned, i);
                b = std::uint32_t(cp);
            }
        }
        base::Utf8::Append(d.owned, char32_t(b));
    }
    d.text = d.owned;
}

// The leading bytes come first and the declared name second: the declaration can only be read once
// the width of a character is known, and it may then confirm or refine the choice but not
// contradict it.
Decoded Decode(const std::vector<std::uint8_t>& bytes, const std::string& where)
{
    const std::uint8_t* b = bytes.data();
    std::size_t n = bytes.size();
    Decoded d;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        d.skipped = 3;
    } else if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        d.source = b[0] == 0xFF ? Source::Utf16Le : Source::Utf16Be;
        d.skipped = 2;
    } else if (n >= 2 && ((b[0] == '<' && b[1] == 0) || (b[0] == 0 && b[1] == '<'))) {
        // Without a mark, a zero byte beside the opening '<' shows both the two-byte width and the
        // byte order. Nothing is skipped in this case.
        d.source = b[0] == 0 ? Source::Utf16Be : Source::Utf16Le;
    }

    if (d.source != Source::Utf8) {
        DecodeUtf16(d, b, n, where);
        // The byte order is already known from the bytes, so any of the three UTF-16 names will
        // do, as will no name at all.
        auto name = DeclaredEncoding(d.text);
        if (!name.empty() && !SameName(name, "utf-16") && !SameName(name, "utf-16le") && !SameName(name, "utf-16be"))
            RefuseText(where, "encoding specified in XML declaration is incorrect", {}, 0);
        return d;
    }

    // No copy is made, so the caller's bytes must outlive the result. Ill-formed UTF-8 passes
    // through here and is refused by expat.
    d.text = std::string_view(reinterpret_cast<const char*>(b) + d.skipped, n - d.skipped);
    auto name = DeclaredEncoding(d.text);
    if (name.empty() || SameName(name, "utf-8"))
        return d;
    // A UTF-8 mark rules out any other encoding, and text whose declaration was readable byte by
    // byte cannot be UTF-16.
    if (d.skipped || SameName(name, "utf-16"))
        RefuseText(where, "encoding specified in XML declaration is incorrect", {}, 0);
    if (SameName(name, "iso-8859-1"))
        d.source = Source::Latin1;
    else if (SameName(name, "us-ascii"))
        d.source = Source::Ascii;
    else if (SameName(name, "windows-1252") || SameName(name, "cp1252"))
        d.source = Source::Windows1252;
    else
        RefuseText(where, "unknown encoding", {}, 0);
    DecodeByTable(d, b, n, where);
    return d;
}

// The offset in the original bytes of an offset in the decoded text.
std::size_t OriginalOffset(const Decoded& d, std::size_t decodedOffset)
{
    // UTF-8 text was not converted, so only the byte-order mark shifts the offset.
    if (d.source == Source::Utf8)
        return d.skipped + decodedOffset;
    // Counts source units: one for each decoded character, or two for a four-byte sequence, which
    // was a surrogate pair in UTF-16. With a mark and one three-byte character before the
    // position, decoded offset 3 becomes 2 + 2 * 1 = 4. The single-byte sources never yield a
    // four-byte sequence.
    std::size_t units = 0;
    for (std::size_t i = 0; i < decodedOffset && i < d.text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(d.text[i]);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    bool wide = d.source == Source::Utf16Le || d.source == Source::Utf16Be;
    return d.skipped + (wide ? 2 * units : units);
}

// The state shared by the expat callbacks. `current` is the node that receives children, and
// `depth` counts the open elements.
struct Builder {
    XML_Parser parser {};
    pugi::xml_document document;
    pugi::xml_node current;
    std::size_t depth { 0 };
    std::string text;
    bool inCdata { false };
    std::string refusal;

    // Keeps the first reason and aborts the parse. XML_Parse then returns an error, and Parse
    // reports `refusal` in place of expat's own message.
    void Refuse(std::string reason)
    {
        if (refusal.empty())
            refusal = std::move(reason);
        XML_StopParser(parser, XML_FALSE);
    }

    // Expat may deliver one run of text in several pieces, so it is gathered and written as one
    // node when an element or CDATA section starts or an element ends. Comments have no handler
    // and do not split it: "a", a comment and "b" become the single node "ab". White space around
    // real text is kept.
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
    // Level 256 is accepted and level 257 refused. The refused element is counted but not
    // appended, which does no harm because the builder's document is discarded.
    if (++b.depth > StrictXml::MAX_DEPTH) {
        b.Refuse("elements nested deeper than " + std::to_string(StrictXml::MAX_DEPTH) + " levels");
        return;
    }
    b.current = b.current.append_child(name);
    // Expat passes names and values alternately in one array that ends with a null pointer.
    for (auto** a = attributes; *a; a += 2)
        b.current.append_attribute(a[0]).set_value(a[1]);
}

void XMLCALL EndElement(void* data, const XML_Char*)
{
    auto& b = *static_cast<Builder*>(data);
    // Text before the end tag belongs to the element being closed, so it must be written before
    // `current` moves up.
    b.FlushText();
    --b.depth;
    b.current = b.current.parent();
}

void XMLCALL CharacterData(void* data, const XML_Char* s, int length)
{
    // The piece is not null-terminated, so its length is needed. CDATA content arrives here as
    // well.
    static_cast<Builder*>(data)->text.append(s, std::size_t(length));
}

void XMLCALL StartCdata(void* data)
{
    auto& b = *static_cast<Builder*>(data);
    // Writes the ordinary text before the section as its own node; otherwise it would end up
    // inside the CDATA node.
    b.FlushText();
    b.inCdata = true;
}

void XMLCALL EndCdata(void* data)
{
    auto& b = *static_cast<Builder*>(data);
    // Appended without the blank test of FlushText, so a CDATA section that is empty or only white
    // space is kept.
    b.current.append_child(pugi::node_cdata).set_value(b.text.c_str());
    b.text.clear();
    b.inCdata = false;
}

void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // Expat calls this before it reads an internal subset, so stopping here comes ahead of any
    // entity declaration.
    static_cast<Builder*>(data)->Refuse("document type declarations are not accepted");
}

}

void StrictXml::Parse(pugi::xml_document& document, const std::vector<std::uint8_t>& bytes, const std::string& where)
{
    Decoded decoded = Decode(bytes, where);
    // The tree is built apart from the caller's document, which is what leaves that one unchanged
    // on failure.
    Builder b;
    // Told UTF-8, expat ignores the declared encoding: the text is UTF-8 now.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), &XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    b.parser = parser.get();
    b.current = b.document;
    XML_SetUserData(b.parser, &b);
    XML_SetElementHandler(b.parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(b.parser, CharacterData);
    XML_SetCdataSectionHandler(b.parser, StartCdata, EndCdata);
    XML_SetStartDoctypeDeclHandler(b.parser, StartDoctype);

    // expat takes an int length: feed large inputs in pieces.
    constexpr std::size_t piece = 1 << 24;
    std::string_view text = decoded.text;
    std::size_t done = 0;
    XML_Status status = XML_STATUS_OK;
    // The body runs at least once, so empty input still gets a final call and is refused for
    // having no element. An input of 40 MiB goes in as 16, 16 and 8 MiB, with `last` set on the
    // third; expat itself joins tokens cut between pieces.
    do {
        std::size_t n = std::min(piece, text.size() - done);
        bool last = done + n == text.size();
        status = XML_Parse(b.parser, text.data() + done, int(n), last);
        done += n;
    } while (status == XML_STATUS_OK && done < text.size());

    if (status != XML_STATUS_OK) {
        std::string reason = b.refusal.empty() ? XML_ErrorString(XML_GetErrorCode(b.parser)) : b.refusal;
        // Expat gives -1 when it has no position, which is reported as offset 0. Its columns start
        // at 0, hence the + 1 below.
        auto at = XML_GetCurrentByteIndex(b.parser);
        throw std::runtime_error("There is an error in XML document" + (where.empty() ? "" : " '" + where + "'")
            + ": " + reason + " at line " + std::to_string(XML_GetCurrentLineNumber(b.parser)) + ", column "
            + std::to_string(XML_GetCurrentColumnNumber(b.parser) + 1) + " (byte offset "
            + std::to_string(OriginalOffset(decoded, at < 0 ? 0 : std::size_t(at))) + ")");
    }
    document.reset(b.document);
}

// Walks in document order through parent and sibling links. `depth` is the number of levels below
// the children of `node`, so an element directly under it counts as 1. Text in the innermost
// element adds no level.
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
        // Climbs until a node has a next sibling. Stopping at `node` keeps the walk out of that
        // node's own siblings when it is not the document; `depth` is not used after that.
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
