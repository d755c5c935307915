/*
 * Checks how a translation catalogue is read from a packaged resource, a plain file or bytes in
 * memory, and how failures are reported. Conf describes the source, the serializer reads it and
 * returns a DataObject, and As gives the catalogue back with its type. Saving is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/model/data/IOError.h"
#include "lib/model/language/LanguageManager.h"
#include "lib/model/language/TranslationSerializer.h"
#include "lib/model/language/TranslationSerializerXml.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

using namespace Vardel::Lib::Model::DataManager;
using Catalogue = Vardel::Lib::Model::LanguageManager::LanguageManager;

namespace {

constexpr const char* xml = R"(<root><language name="English"><text label="A">one</text></language></root>)";

// The flag decides how the url is read: within the resource folder when true, as a file path
// otherwise.
Configuration Conf(const std::string& url, bool isResource)
{
    Configuration c;
    c.fileType = ConfigurationFileType::TRANSLATION;
    c.SetURL(url);
    c.isResource = isResource;
    return c;
}

TEST(TranslationSerializer, SaveIsNotOffered)
{
    TranslationSerializer serializer;
    // Written out instead of using EXPECT_THROW because the message is compared too; FAIL covers a
    // Save that returns normally.
    try {
        serializer.Save(DataObject(std::make_shared<Catalogue>()), Conf("t.xml", false));
        FAIL();
    } catch (const IOError& e) {
        EXPECT_STREQ(e.what(), "Method save is not implemented for translation");
    }
}

TEST(TranslationSerializer, EachLoadMakesANewCatalogueFromAResourceOrAFile)
{
    qvtest::SceneHarness h;
    qvtest::TempDir dir;
    h.UseResources(dir.Path());
    dir.Write("lang/t.xml", xml);
    TranslationSerializer serializer;

    auto fromResource = serializer.Load(Conf("lang/t.xml", true)).As<Catalogue>();
    ASSERT_TRUE(fromResource);
    EXPECT_EQ(fromResource->Translate("English", "A", std::nullopt), "one");

    auto file = dir.Write("other.xml", R"(<root><language name="English"><text label="B">two</text></language></root>)");
    // The same serializer is used again on purpose: the second catalogue must hold B alone, with
    // nothing left over from the first load.
    auto fromFile = serializer.Load(Conf(file.string(), false)).As<Catalogue>();
    ASSERT_TRUE(fromFile);
    EXPECT_NE(fromFile, fromResource);
    EXPECT_EQ(fromFile->Count(), 1u) << "the document's earlier content is gone";
    EXPECT_EQ(fromFile->Translate("English", "B", std::nullopt), "two");

    // An absent resource need only give a runtime_error, whereas an absent file must give an
    // IOError.
    EXPECT_THROW((void)serializer.Load(Conf("lang/absent.xml", true)), std::runtime_error);
    EXPECT_THROW((void)serializer.Load(Conf((dir / "absent.xml").string(), false)), IOError);
}

TEST(TranslationSerializerXml, BuildsACatalogueFromResourceBytes)
{
    std::string text = xml;
    TranslationSerializerXml reader;
    auto catalogue = reader.Load(std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->Translate("English", "A", std::nullopt), "one");

    // The elements are never closed, so the bytes must be refused rather than give a partial
    // catalogue.
    std::string bad = "<root><language name=\"English\">";
    EXPECT_THROW((void)reader.Load(std::vector<std::uint8_t>(bad.begin(), bad.end())), std::runtime_error);
}

}
