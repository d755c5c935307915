/*
 * Checks that XML text survives the way through FileText::Parse and FileText::ToText, above all
 * carriage returns, which an XML parser turns into line feeds unless they are written as character
 * references. Documents are parsed from bytes, written out and parsed again, in several encodings.
 * Characters that XML cannot hold must stop the writing with an exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lib/model/data/FileText.h"

using namespace Vardel::Lib::Model::DataManager;
using namespace std::string_literals;

namespace {

// Each char becomes one byte, including zeros and values above 127, so the encoded samples reach
// the parser unchanged.
std::vector<std::uint8_t> Bytes(const std::string& s) { return { s.begin(), s.end() }; }

struct RoundTrip {
    const char* name;
    std::string xml;
    std::string text; // what <t> holds, as read and as read back
};

// gtest finds this by its name and signature and uses it in failure messages in place of a dump of
// the struct's bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class FileTextRoundTrip : public testing::TestWithParam<RoundTrip> { };

// What is read is written so that it reads back the same.
TEST_P(FileTextRoundTrip, ReadsBackWhatWasRead)
{
    pugi::xml_document first;
    FileText::Parse(first, Bytes(GetParam().xml));
    ASSERT_EQ(first.child("t").child_value(), GetParam().text);
    std::string saved = FileText::ToText(first);

    pugi::xml_document second;
    ASSERT_NO_THROW(FileText::Parse(second, Bytes(saved))) << saved;
    EXPECT_EQ(second.child("t").child_value(), GetParam().text) << saved;
    EXPECT_STREQ(second.child("t").attribute("v").value(), first.child("t").attribute("v").value()) << saved;
    // Writing must also settle at once: a second pass over its own output may not change a
    // character.
    EXPECT_EQ(FileText::ToText(second), saved);
}

// Raw "\r\n" and "\r" both read as "\n", while &#13; stays a carriage return. The UTF-16 sample
// needs the s suffix, since a plain C string would end at its first zero byte.
INSTANTIATE_TEST_SUITE_P(Documents, FileTextRoundTrip,
    testing::Values(RoundTrip { "carriageReturnReference", "<t>a&#13;b&#13;&#10;c</t>", "a\rb\r\nc" },
        RoundTrip { "carriageReturnInAttribute", "<t v=\"a&#13;&#9;b\">x</t>", "x" },
        RoundTrip { "rawCarriageReturnIsALineFeed", "<t>a\r\nb\rc</t>", "a\nb\nc" },
        RoundTrip { "markupCharacters", "<t v=\"&lt;&amp;&quot;'\">&lt;a&gt; &amp; ]]&gt;</t>", "<a> & ]]>" },
        RoundTrip { "latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t v=\"\xE9\">caf\xE9</t>", "café" },
        RoundTrip { "utf16", "\xFF\xFE<\0t\0>\0\xE9\0<\0/\0t\0>\0"s, "é" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileText, ACdataSectionKeepsItsCarriageReturnsAsText)
{
    pugi::xml_document document;
    // A CDATA section cannot contain character references, so a carriage return inside one
    // survives only if the section is written as escaped text.
    document.append_child("t").append_child(pugi::node_cdata).set_value("a\r\nb");
    pugi::xml_document back;
    FileText::Parse(back, Bytes(FileText::ToText(document)));
    EXPECT_STREQ(back.child("t").child_value(), "a\r\nb");
    EXPECT_EQ(document.child("t").first_child().type(), pugi::node_cdata) << "the document written is left alone";
}

TEST(FileText, EscapesCarriageReturnsInWideEncodings)
{
    pugi::xml_document document;
    document.append_child("t").text().set("a\rb");
    for (auto encoding : { pugi::encoding_utf16_le, pugi::encoding_utf16_be }) {
        // The byte order mark lets Parse tell the two byte orders apart.
        std::string saved = FileText::ToText(document, "", pugi::format_raw | pugi::format_write_bom, encoding);
        pugi::xml_document back;
        FileText::Parse(back, Bytes(saved));
        EXPECT_STREQ(back.child("t").child_value(), "a\rb") << int(encoding);
    }
}

// XML 1.0 cannot carry these at all: a file holding one would not be read
// again, so it is not written.
TEST(FileText, RefusesToWriteControlCharacters)
{
    for (const char* value : { "a\x01", "\x1F", "x\x0B" }) {
        pugi::xml_document text;
        text.append_child("t").text().set(value);
        EXPECT_THROW((void)FileText::ToText(text), std::invalid_argument) << int(value[1]);
        // Text and attribute values get a document each, so neither refusal can hide a missing
        // check in the other.
        pugi::xml_document attribute;
        attribute.append_child("t").append_attribute("v") = value;
        EXPECT_THROW((void)FileText::ToText(attribute), std::invalid_argument);
    }
    // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 allows,
    // so the check must let them through.
    pugi::xml_document fine;
    fine.append_child("t").text().set("tab\tline\nreturn\r");
    EXPECT_NO_THROW((void)FileText::ToText(fine));
}

}
