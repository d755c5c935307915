/*
 * Pins down how a Configuration turns the one string given to SetURL into a location, an extension
 * and the paths for saving and loading. The string is split first, and the paths are then built
 * from the parts, with isResource deciding which form they take. Tables of cases feed the
 * parameterised tests, and resource locations that would climb out of the resources folder must be
 * refused.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "lib/model/data/Configuration.h"

using namespace Vardel::Lib::Model::DataManager;

namespace {

struct UrlCase {
    const char* given;
    const char* url;
    const char* ext;
};

class ConfigurationUrl : public testing::TestWithParam<UrlCase> { };

TEST_P(ConfigurationUrl, SplitsLocationAndExtension)
{
    Configuration conf;
    conf.SetURL(GetParam().given);
    EXPECT_EQ(conf.URL(), GetParam().url);
    EXPECT_EQ(conf.Extension(), GetParam().ext);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationUrl,
    testing::Values(UrlCase { "translations.data.xml", "translations.data", ".xml" },
        UrlCase { "translations.collections.data.xml", "translations.collections.data", ".xml" },
        UrlCase { "settings/app.json", "settings/app", ".json" },
        // A dot in a folder name is no extension.
        UrlCase { "v1.d/settings", "v1.d/settings", "" },
        UrlCase { "settings", "settings", "" },
        // Only the trailing extension goes, not every occurrence of its text.
        UrlCase { "v1.xml.d/a.xml", "v1.xml.d/a", ".xml" },
        UrlCase { "a.xml.xml", "a.xml", ".xml" },
        UrlCase { "notes.", "notes.", "" },
        UrlCase { "", "", "" }));

TEST(Configuration, DefaultsAreAnXmlFileOutsideTheResources)
{
    Configuration conf;
    EXPECT_EQ(conf.fileType, ConfigurationFileType::XML);
    EXPECT_FALSE(conf.isResource);
    EXPECT_FALSE(conf.remote);
    EXPECT_TRUE(conf.rootType.IsNone());
    EXPECT_EQ(Configuration::RESOURCES, "Assets/Resources");
}

struct PathCase {
    // Used as the test's name, so it must be unique and hold only letters, digits or underscores,
    // as gtest demands.
    const char* name;
    const char* given;
    bool isResource;
    const char* savePath;
    const char* loadPath;
};

class ConfigurationPaths : public testing::TestWithParam<PathCase> { };

TEST_P(ConfigurationPaths, SaveAndLoadPaths)
{
    Configuration conf;
    conf.SetURL(GetParam().given);
    conf.isResource = GetParam().isResource;
    EXPECT_EQ(conf.GetSavePath(), GetParam().savePath);
    EXPECT_EQ(conf.GetLoadPath(), GetParam().loadPath);
}

// A resource is saved under the resources root with its extension but loaded by bare location:
// "lang/extra.xml" loads as "lang/extra". Other files use the whole given path both ways.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationPaths,
    testing::Values(PathCase { "Resource", "translations.data.xml", true, "Assets/Resources/translations.data.xml",
                        "translations.data" },
        PathCase { "ResourceInFolder", "lang/extra.xml", true, "Assets/Resources/lang/extra.xml", "lang/extra" },
        PathCase { "File", "/tmp/app/settings.xml", false, "/tmp/app/settings.xml", "/tmp/app/settings.xml" },
        PathCase { "RelativeFile", "settings.xml", false, "settings.xml", "settings.xml" }),
    [](const auto& info) { return std::string(info.param.name); });

class ConfigurationEscape : public testing::TestWithParam<const char*> { };

// A resource location comes from callers' names; saving it must stay inside
// the resources folder.
TEST_P(ConfigurationEscape, ResourceSavePathLeavingTheFolderIsRefused)
{
    Configuration conf;
    conf.SetURL(GetParam());
    conf.isResource = true;
    EXPECT_THROW((void)conf.GetSavePath(), std::invalid_argument);
}

// "lang/../../x.xml" goes back to the folder with its first ".." and out with the second.
// "lang/.." ends at the folder itself, which is no file to write, and is refused too.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationEscape,
    testing::Values("../secrets.xml", "lang/../../x.xml", "/etc/passwd.xml", "lang/..", ".."));

// Only a path part that is exactly ".." climbs, so a check that merely searched for two dots would
// wrongly refuse these names.
TEST(Configuration, DotsInsideNamesStayInside)
{
    Configuration conf;
    conf.SetURL("lang/..hidden/a..b.xml");
    conf.isResource = true;
    EXPECT_EQ(conf.GetSavePath(), "Assets/Resources/lang/..hidden/a..b.xml");
}

}
