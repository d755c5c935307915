/*
 * Covers the serializer that hands out a whole pugixml document instead of converting it to
 * another type. One serializer keeps a single document and refills it on each successful load, so
 * earlier callers see the new content through the pointer they hold. Failures come out as
 * exceptions here, and a refused save must leave the disk as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "lib/model/data/RawXmlSerializer.h"
#include "lib/model/data/StrictXml.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

using namespace Vardel::Lib::Model::DataManager;

namespace {

class RawXmlSerializerTest : public testing::Test {
protected:
    qvtest::SceneHarness h;
    qvtest::TempDir dir;
    std::shared_ptr<RawXmlSerializer> serializer { std::make_shared<RawXmlSerializer>() };

    Configuration Resource(const std::string& url)
    {
        Configuration c;
        c.fileType = ConfigurationFileType::RAWXML;
        c.SetURL(url);
        c.isResource = true;
        return c;
    }
};

TEST_F(RawXmlSerializerTest, EveryLoadReturnsTheSameDocumentWithNewContent)
{
    h.UseResources(dir.Path());
    dir.Write("doc.xml", "<a><b>one</b></a>");
    auto first = serializer->Load(Resource("doc.xml")).As<pugi::xml_document>();
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->child("a").child_value("b"), "one");

    dir.Write("doc.xml", "<c/>");
    auto second = serializer->Load(Resource("doc.xml")).As<pugi::xml_document>();
    // Same address, new content: whoever kept the first pointer sees <c/> now, and nodes taken
    // from the old tree must not be used any more.
    EXPECT_EQ(second.get(), first.get());
    EXPECT_FALSE(first->child("a"));
    EXPECT_TRUE(first->child("c"));
}

TEST_F(RawXmlSerializerTest, FileRoundTrip)
{
    auto file = dir.Write("doc.xml", "<a x=\"é\">text</a>");
    Configuration conf;
    conf.fileType = ConfigurationFileType::RAWXML;
    conf.SetURL(file.string());
    auto doc = serializer->Load(conf).As<pugi::xml_document>();
    ASSERT_TRUE(doc);
    doc->child("a").append_child("b");

    // Only the location changes, so the edited document goes to a second file.
    conf.SetURL((dir / "copy.xml").string());
    serializer->Save(DataObject(doc), conf);
    // A fresh serializer starts with no content, so what is checked comes from the file. It is
    // gone after this statement, yet the returned pointer keeps the document alive.
    auto copy = std::make_shared<RawXmlSerializer>()->Load(conf).As<pugi::xml_document>();
    EXPECT_STREQ(copy->child("a").attribute("x").value(), "é");
    EXPECT_TRUE(copy->child("a").child("b"));
}

TEST_F(RawXmlSerializerTest, FailuresReachTheCaller)
{
    h.UseResources(dir.Path());
    // The closing tag of b is missing, so the file is found but cannot be parsed.
    dir.Write("bad.xml", "<a><b></a>");
    EXPECT_THROW((void)serializer->Load(Resource("bad.xml")), std::runtime_error);
    try {
        (void)serializer->Load(Resource("absent.xml"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to load absent from resources folder (searched: " + dir.Path().string() + ")");
    }
    Configuration conf;
    conf.SetURL((dir / "x.xml").string());
    // An int is not an XML document. The type must be checked before the file is opened, which the
    // missing x.xml confirms.
    EXPECT_THROW(serializer->Save(DataObject(std::make_shared<int>(1)), conf), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.xml"));
}

}

namespace {

// Indenting a document grows with the square of its depth: one too deep to
// read back is refused before anything is written.
TEST_F(RawXmlSerializerTest, ADocumentTooDeepToReadBackIsNotWritten)
{
    auto file = dir.Write("deep.xml", "<old/>");
    Configuration conf;
    conf.fileType = ConfigurationFileType::RAWXML;
    conf.SetURL(file.string());
    auto deep = std::make_shared<pugi::xml_document>();
    pugi::xml_node at = *deep;
    // The <= makes MAX_DEPTH + 1 nested elements, one more than the limit.
    for (std::size_t i = 0; i <= StrictXml::MAX_DEPTH; ++i)
        at = at.append_child("a");
    EXPECT_THROW(serializer->Save(DataObject(deep), conf), std::invalid_argument);
    // Reading "old" back shows that the refusal came before the existing file was cut or
    // overwritten.
    EXPECT_STREQ(std::make_shared<RawXmlSerializer>()->Load(conf).As<pugi::xml_document>()->first_child().name(),
        "old");
}

}
