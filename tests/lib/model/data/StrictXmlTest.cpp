/*
 * Checks which byte sequences StrictXml::Parse accepts, what tree it builds from them and what it
 * says when it refuses. Small builders make the raw input, and two parameter tables feed it to
 * shared test bodies: one expects an exception with a given reason and an untouched target
 * document, the other expects UTF-8 in text and attribute. Separate tests pin the byte offset in a
 * refusal, the treatment of references, CDATA and blank text, and the depth limit.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lib/model/data/StrictXml.h"

using namespace Vardel::Lib::Model::DataManager;
using namespace std::string_literals;

namespace {

// Copies by the string's length, so the NUL bytes that make up half of ASCII text in UTF-16 reach
// the parser.
std::vector<std::uint8_t> Bytes(const std::string& s) { return { s.begin(), s.end() }; }

// Opens depth elements and closes them again, 7 bytes a level, so the text is well-formed and its
// depth alone decides whether it is accepted.
std::string Nested(std::size_t depth)
{
    std::string s;
    for (std::size_t i = 0; i < depth; ++i)
        s += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

// '@' stands for é and '$' for €, because the loop widens one char at a time and would split their
// multi-byte UTF-8 form into separate units. In little endian '@' becomes E9 00 and '$' becomes AC
// 20, after the mark FF FE.
std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    auto unit = [&](char16_t c) {
        char hi = char(c >> 8), lo = char(c & 0xFF);
        // The braces build the string from a list of two chars, so a zero high byte is kept as a
        // character.
        out += bigEndian ? std::string { hi, lo } : std::string { lo, hi };
    };
    for (char c : ascii) {
        if (c == '@')
            unit(u'é');
        else if (c == '$')
            unit(u'€');
        else
            unit(char16_t(static_cast<unsigned char>(c)));
    }
    return out;
}

// UTF-16 from explicit code units, so ill-formed sequences can be written.
std::string Utf16Units(const std::u16string& units, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    for (char16_t c : units) {
        char hi = char(c >> 8), lo = char(c & 0xFF);
        out += bigEndian ? std::string { hi, lo } : std::string { lo, hi };
    }
    return out;
}

struct Refused {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string xml;
    const char* reason; // part of the parser's reason
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class StrictXmlRefuses : public testing::TestWithParam<Refused> { };

// Each of these a lenient parser takes as a document; none is XML.
TEST_P(StrictXmlRefuses, NamingTheFileAndWhereAndLeavingTheDocumentAsItWas)
{
    pugi::xml_document document;
    // A marker child shows whether a refused parse cleared or extended the document it was given.
    document.append_child("kept");
    try {
        StrictXml::Parse(document, Bytes(GetParam().xml), "conf/file.xml");
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("'conf/file.xml'"), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;
        EXPECT_NE(text.find(" at line "), std::string::npos) << text;
        EXPECT_NE(text.find("byte offset"), std::string::npos) << text;
    }
    EXPECT_TRUE(document.child("kept"));
    // With no sibling after the marker, nothing of the refused input was appended, not even
    // elements read before the error.
    EXPECT_FALSE(document.child("kept").next_sibling());
}

// In loneHighSurrogate the literal is split after D800 because a hex escape takes in the hex
// digits that follow, and the A would become part of it. The extra x in oddUtf16Byte leaves half a
// unit at the end. The last two rows, one level above MAX_DEPTH and a million levels, expect the
// same reason.
INSTANTIATE_TEST_SUITE_P(Files, StrictXmlRefuses,
    testing::Values(Refused { "bareAmpersand", R"(<text label="A">Save & send</text>)", "not well-formed" },
        Refused { "undeclaredEntity", "<t>x&nbsp;y</t>", "undefined entity" },
        Refused { "ampersandInAttribute", R"(<stations><station name="R&D"/></stations>)", "not well-formed" },
        Refused { "twoRoots", "<a/><b/>", "junk after document element" },
        Refused { "textAfterRoot", "<a/>tail", "junk after document element" },
        Refused { "duplicateAttribute", R"(<a x="1" x="2"/>)", "duplicate attribute" },
        Refused { "notUtf8", "<a>caf\xE9</a>", "not well-formed" },
        Refused { "controlCharacter", "<a>\x01</a>", "not well-formed" },
        Refused { "unclosed", "<a><b></a>", "mismatched tag" },
        Refused { "empty", "", "no element found" },
        Refused { "unknownEncoding", R"(<?xml version="1.0" encoding="KOI8-R"?><a/>)", "encoding" },
        Refused { "nestedEntities",
            R"(<!DOCTYPE a [<!ENTITY x "xxxxxxxx"><!ENTITY y "&x;&x;&x;&x;&x;&x;&x;&x;">]><a>&y;&y;</a>)",
            "document type declarations are not accepted" },
        Refused { "externalEntity", R"(<!DOCTYPE a [<!ENTITY e SYSTEM "file:///etc/passwd">]><a>&e;</a>)",
            "document type declarations are not accepted" },
        Refused { "loneHighSurrogate", Utf16Units(u"<t>\xD800" u"A</t>", false), "ill-formed UTF-16" },
        Refused { "loneHighSurrogateAtEnd", Utf16Units(u"<t/>\xD800", true), "ill-formed UTF-16" },
        Refused { "loneLowSurrogate", Utf16Units(u"<t>\xDC00</t>", false), "ill-formed UTF-16" },
        Refused { "oddUtf16Byte", Utf16Units(u"<t/>", false) + "x", "ill-formed UTF-16" },
        Refused { "utf16DeclaredLatin1",
            Utf16Units(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t/>", false), "encoding" },
        Refused { "utf8BomDeclaredLatin1", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t/>",
            "encoding" },
        Refused { "asciiHighByte", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><t>\xE9</t>", "US-ASCII" },
        Refused { "windows1252Unassigned", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\x81</t>",
            "windows-1252" },
        // Only expat's Latin-1 table takes U+00BA as a name character; read
        // as UTF-8, as a saved copy would be, it is none.
        Refused { "latin1OnlyNameCharacter", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t \xBA=\"1\"/>",
            "not well-formed" },
        Refused { "tooDeep", Nested(StrictXml::MAX_DEPTH + 1), "nested deeper than" },
        Refused { "farTooDeep", Nested(1'000'000), "nested deeper than" }),
    [](const auto& info) { return std::string(info.param.name); });

struct Encoded {
    const char* name;
    std::string bytes;
    const char* text; // UTF-8
};

void PrintTo(const Encoded& c, std::ostream* os) { *os << c.name; }

class StrictXmlDecodes : public testing::TestWithParam<Encoded> { };

// The same text stands in the element and in its attribute v, so both have to come out as the same
// UTF-8.
TEST_P(StrictXmlDecodes, ToUtf8)
{
    pugi::xml_document document;
    StrictXml::Parse(document, Bytes(GetParam().bytes), "");
    EXPECT_STREQ(document.child("t").child_value(), GetParam().text);
    EXPECT_STREQ(document.child("t").attribute("v").value(), GetParam().text);
}

// utf16Supplementary holds the pair D83D DE00, which is 0x10000 + (0x3D << 10) + 0x200 = U+1F600,
// four bytes in UTF-8. utf16WithoutBom cuts off the two mark bytes, so the encoding has to be told
// from the text itself. The ISO-8859-1 row leaves out the euro sign because that encoding has
// none; windows-1252 has it at 0x80.
INSTANTIATE_TEST_SUITE_P(Encodings, StrictXmlDecodes,
    testing::Values(Encoded { "utf8", "<t v=\"café €\">café €</t>", "café €" },
        Encoded { "utf8WithBom", "\xEF\xBB\xBF<t v=\"café €\">café €</t>", "café €" },
        Encoded { "windows1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><t v=\"caf\xE9 \x80\">caf\xE9 \x80</t>",
            "café €" },
        Encoded { "iso88591", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t v=\"caf\xE9\">caf\xE9</t>", "café" },
        Encoded { "utf16le", Utf16("<t v=\"caf@ $\">caf@ $</t>", false), "café €" },
        Encoded { "utf16be", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><t v=\"caf@ $\">caf@ $</t>", true),
            "café €" },
        Encoded { "utf16Supplementary", Utf16Units(u"<t v=\"\xD83D\xDE00\">\xD83D\xDE00</t>", false), "\xF0\x9F\x98\x80" },
        Encoded { "utf16WithoutBom", Utf16Units(u"<t v=\"caf\xE9\">caf\xE9</t>", false).substr(2), "café" },
        Encoded { "asciiDeclaredSingleQuotes", "<?xml version='1.0' encoding = 'us-ascii'?><t v=\"cafe\">cafe</t>",
            "cafe" }),
    [](const auto& info) { return std::string(info.param.name); });

// The offset in a refusal is one in the file as it is on disk, whatever the
// text was decoded from.
TEST(StrictXml, RefusalsGiveTheByteOffsetInTheFile)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t offset;
    };
    // Each E9 is one byte here but two in UTF-8: the 01 byte is at 48 in the file and would be at
    // 50 in the decoded text.
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>\xE9\xE9\x01</t>";
    std::string utf16 = Utf16Units(u"<t>\xE9\xD83D\xDE00\x01</t>", false);
    std::string utf8 = "\xEF\xBB\xBF<t>\xC3\xA9\x01</t>";
    // Six units come before the 01 unit, two of them the surrogate pair, so its offset is 2 mark
    // bytes + 2 * 6 = 14. In UTF-8 the mark counts as well: 3 + 3 + 2 = 8.
    for (const auto& c : { Case { "latin1", latin1, latin1.find('\x01') }, Case { "utf16", utf16, 2 + 2 * 6 },
             Case { "utf8WithBom", utf8, utf8.find('\x01') } }) {
        pugi::xml_document document;
        try {
            StrictXml::Parse(document, Bytes(c.bytes), "");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::runtime_error& e) {
            // The closing parenthesis keeps 14 from matching a longer number such as 140.
            EXPECT_NE(std::string(e.what()).find("(byte offset " + std::to_string(c.offset) + ")"), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

TEST(StrictXml, KeepsElementsAttributesTextAndCdataWithReferencesResolved)
{
    pugi::xml_document document;
    StrictXml::Parse(document,
        Bytes("<?xml version=\"1.0\"?>\n<!-- note -->\n<root a=\"1 &amp; 2\">\n  <x>R&amp;D &#233;&lt;</x>\n"
              "  <y><![CDATA[<raw> & ]]></y>\n  <z>  spaced  </z>\n</root>\n"),
        "");
    auto root = document.document_element();
    EXPECT_STREQ(root.name(), "root");
    EXPECT_EQ(document.first_child(), root) << "declaration and comment are not kept";
    EXPECT_STREQ(root.attribute("a").value(), "1 & 2");
    EXPECT_STREQ(root.child_value("x"), "R&D é<");
    // CDATA stays a node of its own type, and the & inside it is plain text, not the start of a
    // reference.
    EXPECT_EQ(root.child("y").first_child().type(), pugi::node_cdata);
    EXPECT_STREQ(root.child("y").first_child().value(), "<raw> & ");
    // Blanks around real text survive, while the line break and indent in front of x do not become
    // a node.
    EXPECT_STREQ(root.child_value("z"), "  spaced  ");
    EXPECT_EQ(root.first_child().type(), pugi::node_element) << "blank text between elements is dropped";
}

TEST(StrictXml, AcceptsTheDeepestAllowedNestingAndCountsDepth)
{
    pugi::xml_document document;
    StrictXml::Parse(document, Bytes(Nested(StrictXml::MAX_DEPTH)), "");
    EXPECT_EQ(StrictXml::Depth(document), StrictXml::MAX_DEPTH);

    pugi::xml_document tree;
    auto a = tree.append_child("a");
    a.append_child("b").append_child("c");
    a.append_child("d").append_child(pugi::node_pcdata).set_value("t");
    // Depth is the longest branch, a to b to c, not the count of the tree's five nodes.
    EXPECT_EQ(StrictXml::Depth(tree), 3u);
    EXPECT_EQ(StrictXml::Depth(pugi::xml_document()), 0u);
}

}
