/*
 * Checks how the data manager registers configurations, picks a serializer by file type, caches
 * loaded objects and writes them back. All tests share one fixture with a scene harness that
 * records the log and a temporary directory that stands in for the packaged resources. A typical
 * test registers a configuration built around a one-integer object, puts a file in the directory
 * or an object in the cache, and then compares values, failure texts and log counts. The cache is
 * the state to watch: one way of loading fills it, the other bypasses it, and saving reads from
 * it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "lib/model/data/DataManager.h"
#include "lib/model/data/IOError.h"
#include "lib/model/data/RawXmlSerializer.h"
#include "lib/model/data/XmlSerializer.h"
#include "lib/model/language/LanguageManager.h"
#include "lib/model/language/TranslationSerializer.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

using namespace Vardel::Lib::Model::DataManager;
using Catalogue = Vardel::Lib::Model::LanguageManager::LanguageManager;
using engine::LogLevel;

namespace {

// The default of 0 marks an object that was built but not read, so the files and persisted objects
// whose values are compared use other numbers.
struct Counter {
    int value { 0 };
};

// The two lambdas are the writer and the reader of the root element. A missing attribute reads as
// 0, the same as the default.
RootType CounterType()
{
    return RootType::Xml<Counter>(
        "Counter", [](const Counter& c, pugi::xml_node n) { n.append_attribute("value") = c.value; },
        [](Counter& c, pugi::xml_node n) { c.value = n.attribute("value").as_int(); });
}

// Only builds the configuration; the caller registers it. The default root type is made anew on
// each call. With isResource set, the URL is looked up in the resources directory, otherwise it is
// a path on disk.
Configuration Conf(ConfigurationFileType type, const std::string& url, bool isResource = false,
    RootType root = CounterType())
{
    Configuration c;
    c.fileType = type;
    // The extension does not survive: "a.xml" is read back from URL() as "a".
    c.SetURL(url);
    c.isResource = isResource;
    c.rootType = std::move(root);
    return c;
}

// Turns a thrown exception into its text, so that one comparison checks both that the call failed
// and how. A call that returns normally gives "(no failure)", which matches no expected text.
std::string FailureText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

class DataManagerTest : public testing::Test {
protected:
    // Members are built in the order of declaration, so the harness exists before the manager is
    // asked for.
    qvtest::SceneHarness h;
    qvtest::TempDir dir;
    DataManager* manager { DataManager::Instance() };

    void SetUp() override
    {
        ASSERT_NE(manager, nullptr);
        h.UseResources(dir.Path());
        // Cleared last, because the tests count messages exactly and setting up may have logged
        // some.
        h.Logs().Clear();
    }
    // Goes through the cache: the first call for a name loads and stores, later ones return the
    // stored object. The name must give a Counter, as the pointer is not checked.
    int LoadedValue(const std::string& name) { return manager->GetOrLoadData(name).As<Counter>()->value; }
};

// The second call differs in both type and URL, so a replacement of either would show. The
// serializer is compared by address, which also rules out a new one of the same kind.
TEST_F(DataManagerTest, SecondRegistrationChangesNothing)
{
    manager->CreateConfiguration("counter", Conf(ConfigurationFileType::XML, "a.xml"));
    auto* serializer = manager->FindSerializer("counter");
    manager->CreateConfiguration("counter", Conf(ConfigurationFileType::RAWXML, "b.xml"));

    EXPECT_TRUE(manager->ConfigurationExists("counter"));
    EXPECT_EQ(manager->FindConfiguration("counter")->URL(), "a");
    EXPECT_EQ(manager->FindSerializer("counter"), serializer);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Information, "[DataManager] Configuration \"counter\" registered"), 1u);
}

// The two halves of a registration are kept apart: the configuration stays the first one, while
// the empty serializer slot is filled by the second call. Afterwards fileType says JSON though the
// serializer is an XML one.
TEST_F(DataManagerTest, JsonHasNoSerializerAndALaterXmlRegistrationAddsOne)
{
    manager->CreateConfiguration("mixed", Conf(ConfigurationFileType::JSON, "m.json"));
    EXPECT_EQ(manager->FindSerializer("mixed"), nullptr);

    manager->CreateConfiguration("mixed", Conf(ConfigurationFileType::XML, "m.xml"));
    EXPECT_EQ(manager->FindConfiguration("mixed")->fileType, ConfigurationFileType::JSON);
    auto* xml = dynamic_cast<XmlSerializer*>(manager->FindSerializer("mixed"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->Type().Name(), "Counter");
}

// The cast gives null both for no serializer and for one of another class, so a single check
// covers both.
TEST_F(DataManagerTest, EachKindGetsItsSerializer)
{
    manager->CreateConfiguration("xml", Conf(ConfigurationFileType::XML, "x.xml"));
    manager->CreateConfiguration("raw", Conf(ConfigurationFileType::RAWXML, "r.xml"));
    manager->CreateConfiguration("lang", Conf(ConfigurationFileType::TRANSLATION, "t.xml"));
    EXPECT_NE(dynamic_cast<XmlSerializer*>(manager->FindSerializer("xml")), nullptr);
    EXPECT_NE(dynamic_cast<RawXmlSerializer*>(manager->FindSerializer("raw")), nullptr);
    EXPECT_NE(dynamic_cast<TranslationSerializer*>(manager->FindSerializer("lang")), nullptr);
}

// "json" is registered but has no serializer, "unknown" was never registered; both fail with the
// same text, and by an exception instead of a logged warning.
TEST_F(DataManagerTest, LoadWithoutSerializerFails)
{
    manager->CreateConfiguration("json", Conf(ConfigurationFileType::JSON, "j.json"));
    for (const char* name : { "json", "unknown" }) {
        EXPECT_EQ(FailureText([&] { (void)manager->Load(name); }),
            std::string("Unable to load data for configuration ") + name);
        EXPECT_EQ(FailureText([&] { (void)manager->GetOrLoadData(name); }),
            std::string("Unable to load data for configuration ") + name);
    }
}

// A serializer that fails to read is handled inside the load: the error is logged and a default
// object of the root type is returned and cached.
TEST_F(DataManagerTest, MissingResourceWarnsOnceAndKeepsTheDefaultObject)
{
    manager->CreateConfiguration("counter", Conf(ConfigurationFileType::XML, "conf/counter.xml", true));

    auto first = manager->GetOrLoadData("counter");
    ASSERT_TRUE(first.Is<Counter>());
    EXPECT_EQ(first.As<Counter>()->value, 0);
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Warning,
                  "DataManager Load catch : std::runtime_error: Unable to load conf/counter from resources folder"),
        1u);

    // The file now exists, yet the cached default object still comes back and no second warning
    // appears.
    dir.Write("conf/counter.xml", R"(<Counter value="5"/>)");
    EXPECT_EQ(manager->GetOrLoadData("counter"), first) << "a failed load is not retried";
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
}

TEST_F(DataManagerTest, LoadReadsAnewWhileGetOrLoadDataKeeps)
{
    dir.Write("counter.xml", R"(<Counter value="1"/>)");
    manager->CreateConfiguration("counter", Conf(ConfigurationFileType::XML, "counter.xml", true));

    EXPECT_EQ(LoadedValue("counter"), 1);
    dir.Write("counter.xml", R"(<Counter value="2"/>)");
    EXPECT_EQ(LoadedValue("counter"), 1);
    // Reads the file again and returns 2, but leaves the cached 1 in place, as the next line
    // shows.
    EXPECT_EQ(manager->Load("counter").As<Counter>()->value, 2);
    EXPECT_EQ(LoadedValue("counter"), 1) << "Load does not store";

    // Persisting null empties the cache entry, so the next call reads the file and finds 2.
    manager->Persist("counter", nullptr);
    EXPECT_EQ(LoadedValue("counter"), 2) << "none persisted: loaded anew";
}

TEST_F(DataManagerTest, PersistReplacesAndSaveWritesThePersistedObject)
{
    auto file = dir / "counter.xml";
    manager->CreateConfiguration("counter", Conf(ConfigurationFileType::XML, file.string()));
    manager->Persist("counter", std::make_shared<Counter>(Counter { 3 }));
    manager->Persist("counter", std::make_shared<Counter>(Counter { 4 }));
    EXPECT_EQ(manager->GetData("counter").As<Counter>()->value, 4);

    // No file exists before this, so the 4 that Load reads next can only come from what Save
    // wrote.
    manager->Save("counter");
    EXPECT_EQ(manager->Load("counter").As<Counter>()->value, 4);
}

// The raw XML serializer is itself the cached document: a reload that fails
// must leave it whole, or the next save writes it empty over the good file.
TEST_F(DataManagerTest, FailedReloadOfRawXmlKeepsTheCachedDocumentAndWhatIsSaved)
{
    auto file = dir.Write("stations.xml", R"(<stations><station name="Room 2"/></stations>)");
    manager->CreateConfiguration("stations", Conf(ConfigurationFileType::RAWXML, file.string()));
    auto cached = manager->GetOrLoadData("stations").As<pugi::xml_document>();
    ASSERT_TRUE(cached);

    // The bare ampersand is not well-formed XML, so this reload fails after the good document was
    // cached.
    dir.Write("stations.xml", R"(<stations><station name="R&D"/></stations>)");
    (void)manager->Load("stations");
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Warning, file.string()), 1u) << "the warning names the file";
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Warning, "at line 1"), 1u) << "and where it went wrong";
    EXPECT_STREQ(cached->child("stations").child("station").attribute("name").value(), "Room 2");

    // Writes the cached document over the malformed file, which the following load then reads.
    manager->Save("stations");
    (void)manager->Load("stations");
    EXPECT_STREQ(cached->child("stations").child("station").attribute("name").value(), "Room 2");
}

TEST_F(DataManagerTest, RefusedTranslationFileWarnsWithItsPathAndGivesAnEmptyCatalogue)
{
    auto file = dir.Write("translations.data.xml",
        "<root>\n<language name=\"English\">\n<text label=\"A\">Save & send</text>\n</language>\n</root>\n");
    // The root type is given here because the fallback object must be a catalogue, not the default
    // Counter.
    manager->CreateConfiguration("tr", Conf(ConfigurationFileType::TRANSLATION, "translations.data.xml", true,
                                           RootType::Of<Catalogue>("LanguageManager")));
    auto catalogue = manager->GetOrLoadData("tr").As<Catalogue>();
    ASSERT_TRUE(catalogue);
    // An empty catalogue answers with the label itself.
    EXPECT_EQ(catalogue->Translate("English", "A", std::nullopt), "A");
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Warning, "'" + file.string() + "'"), 1u);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Warning, "not well-formed (invalid token) at line 3"), 1u);
}

// Saving needs a serializer and a persisted object together. "json" has only the object, "empty"
// only the serializer, "orphan" an object without a configuration, and "unknown" nothing. All four
// give the same text, and no file is created.
TEST_F(DataManagerTest, SaveWithoutWhatItNeedsFails)
{
    manager->CreateConfiguration("json", Conf(ConfigurationFileType::JSON, "j.json"));
    manager->Persist("json", std::make_shared<Counter>());
    manager->CreateConfiguration("empty", Conf(ConfigurationFileType::XML, (dir / "e.xml").string()));
    manager->Persist("orphan", std::make_shared<Counter>());

    for (const char* name : { "empty", "json", "orphan", "unknown" })
        EXPECT_EQ(FailureText([&] { manager->Save(name); }), std::string("Unable to find configuration ") + name);
    EXPECT_FALSE(std::filesystem::exists(dir / "e.xml"));
}

TEST_F(DataManagerTest, TranslationCannotBeSaved)
{
    manager->CreateConfiguration("lang", Conf(ConfigurationFileType::TRANSLATION, "t.xml", true));
    // An object is persisted first, so that the failure comes from the serializer and not from a
    // missing object.
    manager->Persist("lang", std::make_shared<Catalogue>());
    EXPECT_THROW(manager->Save("lang"), IOError);
    EXPECT_EQ(FailureText([&] { manager->Save("lang"); }), "Method save is not implemented for translation");
}

// Without a root type no default object can be built, so the load logs its warning and then throws
// instead of returning a fallback.
TEST_F(DataManagerTest, FailedLoadWithoutRootTypeFailsAfterTheWarning)
{
    manager->CreateConfiguration("raw", Conf(ConfigurationFileType::RAWXML, "absent.xml", true, RootType()));
    EXPECT_THROW((void)manager->Load("raw"), std::logic_error);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Warning, "DataManager Load catch : "), 1u);
}

TEST_F(DataManagerTest, ManagerIsASingleInstanceComponent)
{
    EXPECT_EQ(DataManager::Instance(), manager);
    EXPECT_EQ(DataManager::GetName(), "(singleton) Vardel.Lib.Model.DataManager.DataManager");
    EXPECT_EQ(manager->GetSceneObject().Name(), DataManager::GetName());
}

}
