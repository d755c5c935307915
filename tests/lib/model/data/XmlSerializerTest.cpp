/*
 * Exercises XmlSerializer on a small Station type whose writer and reader lambdas turn it into XML
 * and back. The fixture supplies a temporary folder, a scene harness that can serve that folder as
 * resources, and a serializer for Station. Tests put a file there, load it through a Configuration
 * and compare fields; the failure cases check the exception type and that a failed save leaves the
 * folder as it was.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/model/data/IOError.h"
#include "lib/model/data/XmlSerializer.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

using namespace Vardel::Lib::Model::DataManager;

namespace {

struct Station {
    std::string name;
    int port { 0 };
    std::vector<std::string> aliases;
};

// Writer and reader must use the same element names. The reader appends aliases without clearing
// them first, so it counts on an empty Station, and pugixml gives an empty string or 0 where a
// child is missing.
RootType StationType()
{
    return RootType::Xml<Station>(
        "Station",
        [](const Station& s, pugi::xml_node n) {
            n.append_child("Name").text() = s.name.c_str();
            n.append_child("Port").text() = s.port;
            auto aliases = n.append_child("Aliases");
            for (const auto& a : s.aliases)
                aliases.append_child("Alias").text() = a.c_str();
        },
        [](Station& s, pugi::xml_node n) {
            s.name = n.child("Name").text().as_string();
            s.port = n.child("Port").text().as_int();
            for (auto a : n.child("Aliases").children("Alias"))
                s.aliases.emplace_back(a.text().as_string());
        });
}

// Binary mode keeps line ends as they are on disk. A file that can't be opened gives an empty
// string, not a failure.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Configuration FileConfiguration(const std::filesystem::path& file)
{
    Configuration conf;
    conf.SetURL(file.string());
    conf.rootType = StationType();
    return conf;
}

class XmlSerializerTest : public testing::Test {
protected:
    qvtest::SceneHarness h;
    qvtest::TempDir dir;
    XmlSerializer serializer { StationType() };
    // The accented name, the en dash and the alias with markup characters make a round trip cover
    // UTF-8 and escaping.
    Station station { "Salle 2 – Éric", 7778, { "front desk", "<b>&" } };
};

TEST_F(XmlSerializerTest, RoundTripThroughAFile)
{
    auto conf = FileConfiguration(dir / "station.xml");
    serializer.Save(DataObject(std::make_shared<Station>(station)), conf);

    auto text = ReadFile(dir / "station.xml");
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Station>"), std::string::npos) << text;
    EXPECT_NE(text.find("Salle 2 – Éric"), std::string::npos) << "UTF-8 written as is";

    auto loaded = serializer.Load(conf).As<Station>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, station.name);
    EXPECT_EQ(loaded->port, 7778);
    EXPECT_EQ(loaded->aliases, station.aliases);
}

TEST_F(XmlSerializerTest, LoadsAResourceByItsPathWithoutExtension)
{
    dir.Write("conf/station.xml", serializer.Serialize(DataObject(std::make_shared<Station>(station))));
    h.UseResources(dir.Path());
    // No rootType is set here, so the type given to the serializer's constructor has to be enough.
    Configuration conf;
    conf.SetURL("conf/station.xml");
    conf.isResource = true;

    auto loaded = serializer.Load(conf).As<Station>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->aliases, station.aliases);
}

TEST_F(XmlSerializerTest, MissingResourceNamesItsLoadPath)
{
    h.UseResources(dir.Path());
    Configuration conf;
    conf.SetURL("conf/absent.xml");
    conf.isResource = true;
    try {
        (void)serializer.Load(conf);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        // The path loses its extension in the message but the folder searched is spelled out, and
        // the whole text is compared.
        EXPECT_EQ(std::string(e.what()), "Unable to load conf/absent from resources folder (searched: " + dir.Path().string() + ")");
    }
}

struct BadInput {
    const char* name;
    const char* xml;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class XmlSerializerBadInput : public XmlSerializerTest, public testing::WithParamInterface<BadInput> { };

TEST_P(XmlSerializerBadInput, IsAFailure)
{
    auto file = dir.Write("station.xml", GetParam().xml);
    EXPECT_THROW((void)serializer.Load(FileConfiguration(file)), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlSerializerBadInput,
    testing::Values(BadInput { "Malformed", "<Station><Name>x</Station>" },
        BadInput { "OtherRoot", "<Server><Name>x</Name></Server>" }, BadInput { "Empty", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XmlSerializerTest, MissingFileIsAnInputOutputFailure)
{
    EXPECT_THROW((void)serializer.Load(FileConfiguration(dir / "absent.xml")), IOError);
}

// A writer failing half-way must not leave a cut file behind: the old content stays.
TEST_F(XmlSerializerTest, FailedWriteKeepsTheFileAsItWas)
{
    auto file = dir.Write("station.xml", "<Station><Name>old</Name></Station>");
    // The configuration passed to Save below carries the working StationType, so the throw shows
    // that the writer comes from the serializer's own type.
    XmlSerializer failing { RootType::Xml<Station>(
        "Station",
        [](const Station&, pugi::xml_node n) {
            n.append_child("Name").text() = "half";
            throw std::runtime_error("writer failed");
        },
        [](Station&, pugi::xml_node) { }) };

    EXPECT_THROW(failing.Save(DataObject(std::make_shared<Station>(station)), FileConfiguration(file)),
        std::runtime_error);
    EXPECT_EQ(ReadFile(file), "<Station><Name>old</Name></Station>");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary left";
}

TEST_F(XmlSerializerTest, WriteIntoAMissingFolderFailsLoudly)
{
    EXPECT_THROW(serializer.Save(DataObject(std::make_shared<Station>(station)),
                     FileConfiguration(dir / "no/such/folder/station.xml")),
        IOError);
}

TEST_F(XmlSerializerTest, AnObjectOfAnotherTypeIsRefused)
{
    // std::invalid_argument is a logic_error, so a handler for the runtime_error expected on bad
    // input does not catch it. An empty DataObject gets the same answer as one holding an int.
    EXPECT_THROW((void)serializer.Serialize(DataObject(std::make_shared<int>(3))), std::invalid_argument);
    EXPECT_THROW((void)serializer.Serialize(DataObject()), std::invalid_argument);
}

}
