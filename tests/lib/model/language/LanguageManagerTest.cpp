/*
 * Exercises the translation catalogue, from reading its XML to the shared instance behind the
 * static calls. The first tests build a catalogue in memory through Parse and query it directly.
 * The later ones write files into a temporary directory and go through the static calls, which
 * depend on the data manager, the stored settings and the device language that the harness
 * supplies. There the order counts: files and settings must be in place before the first lookup,
 * because the default catalogue is loaded once and then kept, even when loading failed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "lib/model/data/DataManager.h"
#include "lib/model/language/LanguageManager.h"
#include "lib/utils/Config.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/TempDir.h"

using Vardel::Lib::Model::LanguageManager::LanguageManager;
using Vardel::Lib::Model::DataManager::ConfigurationFileType;
using Vardel::Lib::Model::DataManager::DataManager;
using engine::LogLevel;

namespace {

// A literal that is not well formed fails the calling test but does not stop it, as EXPECT_TRUE
// goes on. The document is destroyed on return, so the catalogue may hold no pointer into it: the
// callers query it afterwards.
LanguageManager Parse(const char* xml)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml));
    LanguageManager catalogue;
    catalogue.ParseXmlDocument(doc);
    return catalogue;
}

// Passing no fallback leaves the default one, French, in force. A label that the language lacks
// therefore gives the French text if there is one, and otherwise the label itself.
std::string Text(const LanguageManager& c, const std::string& lang, const std::string& label)
{
    return c.Translate(lang, label, std::nullopt);
}

// ---- Reading the file format -------------------------------------------

TEST(LanguageManagerParse, PairsInDocumentOrderTheLastTextWinning)
{
    // The second English element adds to the first instead of replacing it. Four texts give three
    // pairs, because label A of English is stored twice under one key and keeps "second".
    auto c = Parse(R"(<root>
        <language name="English"><text label="A">first</text><text label="A">second</text></language>
        <language name="French"><text label="A">premier</text></language>
        <language name="English"><text label="B">bee</text></language>
    </root>)");
    EXPECT_EQ(c.Count(), 3u);
    EXPECT_EQ(Text(c, "English", "A"), "second");
    EXPECT_EQ(Text(c, "English", "B"), "bee");
    EXPECT_EQ(Text(c, "French", "A"), "premier");
}

TEST(LanguageManagerParse, TextContentJoinsAllTextBelowTheElement)
{
    // The text of A is put together from "Hello ", "big", " & ", "<raw>" and " world": the entity
    // is decoded, the CDATA section is taken literally, and the nested element gives its text
    // without its tags.
    auto c = Parse(R"(<root><language name="English">
        <text label="A">Hello <b>big</b> &amp; <![CDATA[<raw>]]> world</text>
        <text label="B">  ${name} [photo|photos]  </text>
        <text label="E"></text>
        <text label="U">Prénom – 名前</text>
    </language></root>)");
    EXPECT_EQ(Text(c, "English", "A"), "Hello big & <raw> world");
    EXPECT_EQ(Text(c, "English", "B"), "  ${name} [photo|photos]  ") << "stored as written";
    // An empty text counts as a translation that was found. Were it taken for a missing one, the
    // lookup would end with the label and give "E".
    EXPECT_EQ(Text(c, "English", "E"), "");
    EXPECT_EQ(Text(c, "English", "U"), "Prénom – 名前");
}

TEST(LanguageManagerParse, EverythingElseIsIgnored)
{
    // Only a text element directly inside a language element directly inside the root is read, and
    // neither may be in a namespace, whether by prefix or by default. Attributes that are not
    // needed, such as extra or lang, do no harm. One pair out of the seven texts and notes
    // remains.
    auto c = Parse(R"(<root version="2">
        <meta><language name="English"><text label="NESTED_LANGUAGE">x</text></language></meta>
        <language name="English" extra="1">
            <group><text label="NESTED_TEXT">x</text></group>
            <note label="NOTE">x</note>
            <x:text xmlns:x="urn:x" label="PREFIXED">x</x:text>
            <text xmlns="urn:x" label="DEFAULT_NS">x</text>
            <text label="KEPT" lang="fr">kept</text>
        </language>
        <language xmlns="urn:x" name="German"><text label="IN_NS">x</text></language>
    </root>)");
    EXPECT_EQ(c.Count(), 1u);
    EXPECT_EQ(Text(c, "English", "KEPT"), "kept");
}

TEST(LanguageManagerParse, OtherDocumentElementGivesNothingQuietly)
{
    // A document element with another name is no error: nothing is thrown and nothing is logged,
    // in contrast to the missing attributes tested next.
    qvtest::LogCapture logs;
    auto c = Parse(R"(<translations><language name="English"><text label="A">a</text></language></translations>)");
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(logs.Entries().size(), 0u);
}

TEST(LanguageManagerParse, MissingNameOrLabelFails)
{
    // In the second document a valid text comes before the faulty one, so the failure must also
    // come when pairs have already been read.
    for (const char* xml : {
             R"(<root><language><text label="A">a</text></language></root>)",
             R"(<root><language name="English"><text label="A">a</text><text>b</text></language></root>)",
         }) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml));
        LanguageManager c;
        EXPECT_THROW(c.ParseXmlDocument(doc), std::runtime_error) << xml;
    }
}

TEST(LanguageManagerParse, KeysArePlainConcatenations)
{
    // The key is the language, a hyphen and the label, with no escaping. Here "a-b" with "c" and
    // "a" with "b-c" both give "a-b-c", so the second text overwrites the first and is then found
    // under the other language too.
    auto c = Parse(R"(<root>
        <language name="a-b"><text label="c">first</text></language>
        <language name="a"><text label="b-c">second</text></language>
    </root>)");
    EXPECT_EQ(c.Count(), 1u);
    EXPECT_EQ(Text(c, "a-b", "c"), "second");
}

// ---- Lookups -------------------------------------------------------------

constexpr const char* fallbackXml = R"(<root>
    <language name="French"><text label="ONLY_FR">fr only</text><text label="BOTH">fr both</text></language>
    <language name="English"><text label="BOTH">en both</text><text label="X">en x</text><text label="ONLY_EN">en only</text></language>
</root>)";

struct LookupCase {
    const char* lang;
    const char* label;
    // The language tried when the asked one lacks the label. Without a value the catalogue falls
    // back to French.
    std::optional<std::string> fallback;
    const char* expected;
};

class LanguageManagerLookup : public testing::TestWithParam<LookupCase> { };

TEST_P(LanguageManagerLookup, FallsBackThenGivesTheLabel)
{
    auto c = Parse(fallbackXml);
    const auto& p = GetParam();
    EXPECT_EQ(c.Translate(p.lang, p.label, p.fallback), p.expected);
}

// The order is the asked language, then a single fallback, then the label itself. ONLY_EN asked
// for in French ends as the label, because French is its own fallback and English is not
// consulted. Language names are case-sensitive: "english" matches no element, so the lookup goes
// on to French, finds no ONLY_EN there and gives the label.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageManagerLookup,
    testing::Values(LookupCase { "English", "BOTH", std::nullopt, "en both" },
        LookupCase { "English", "ONLY_FR", std::nullopt, "fr only" },
        LookupCase { "English", "NOWHERE", std::nullopt, "NOWHERE" },
        LookupCase { "German", "X", "English", "en x" }, LookupCase { "German", "BOTH", "English", "en both" },
        LookupCase { "German", "NOWHERE", "English", "NOWHERE" },
        // The given fallback replaces French, it does not add to it.
        LookupCase { "German", "ONLY_FR", "English", "ONLY_FR" },
        LookupCase { "French", "ONLY_EN", std::nullopt, "ONLY_EN" },
        LookupCase { "english", "ONLY_EN", std::nullopt, "ONLY_EN" },
        LookupCase { "ChineseSimplified", "BOTH", std::nullopt, "fr both" }));

struct ParameterCase {
    const char* text;
    LanguageManager::Parameters parameters;
    const char* expected;
};

class LanguageManagerParameters : public testing::TestWithParam<ParameterCase> { };

TEST_P(LanguageManagerParameters, FillsMarks)
{
    EXPECT_EQ(LanguageManager::ReplaceParameters(GetParam().text, GetParam().parameters), GetParam().expected);
}

// A mark must match exactly: other case, inner spaces or a missing dollar or brace leave the text
// alone, as does a name without a parameter. The two cases whose values are marks themselves cover
// both orders of replacement: filling a before b would turn the first result into "B", and filling
// b before a would turn the second into "A".
INSTANTIATE_TEST_SUITE_P(Cases, LanguageManagerParameters,
    testing::Values(ParameterCase { "Hello ${name}", { { "name", "world" } }, "Hello world" },
        ParameterCase { "Hello ${name} ${other}", { { "name", "world" } }, "Hello world ${other}" },
        ParameterCase { "${a}${a} ${a}", { { "a", "x" } }, "xx x" },
        ParameterCase { "$name ${ name} {name} ${NAME}", { { "name", "x" } }, "$name ${ name} {name} ${NAME}" },
        ParameterCase { "Bonjour ${nom}", { { "nom", "Éloïse" } }, "Bonjour Éloïse" },
        // A value goes in as it stands, whatever marks it holds.
        ParameterCase { "${a}", { { "a", "${b}" }, { "b", "B" } }, "${b}" },
        ParameterCase { "${b}", { { "a", "A" }, { "b", "${a}" } }, "${a}" },
        ParameterCase { "no marks", {}, "no marks" }));

struct PluralCase {
    const char* text;
    const char* plural;
    const char* singular;
};

class LanguageManagerPlural : public testing::TestWithParam<PluralCase> { };

// Each text is resolved both ways: true keeps what follows the bar of a choice, false what comes
// before it.
TEST_P(LanguageManagerPlural, ResolvesChoices)
{
    EXPECT_EQ(LanguageManager::ReplacePlural(GetParam().text, true), GetParam().plural);
    EXPECT_EQ(LanguageManager::ReplacePlural(GetParam().text, false), GetParam().singular);
}

// In "[x] and [y|z]" the closing bracket after x does not end the match, since no bar has been met
// yet, so the first half is "x] and [y" and the second "z". In "[[a|b]|c]" the match starts at the
// outer bracket, with the halves "[a" and "b"; the rest, "|c]", is copied, which gives "b|c]" and
// "[a|c]". Further bars belong to the second half, so "[a|b|c]" gives "b|c".
INSTANTIATE_TEST_SUITE_P(Cases, LanguageManagerPlural,
    testing::Values(PluralCase { "[item|items]", "items", "item" },
        PluralCase { "1 [photo|photos] [was|were] sent", "1 photos were sent", "1 photo was sent" },
        PluralCase { "[a|b] and [a|b]", "b and b", "a and a" }, PluralCase { "[|s]", "s", "" },
        // A match runs from a bracket to the first bar after it, brackets included.
        PluralCase { "[x] and [y|z]", "z", "x] and [y" }, PluralCase { "[a|b|c]", "b|c", "a" },
        PluralCase { "[a|b]]", "b]", "a]" }, PluralCase { "[[a|b]|c]", "b|c]", "[a|c]" },
        PluralCase { "[one\nline|two\nlines]", "two\nlines", "one\nline" },
        PluralCase { "[photo envoyée|photos envoyées]", "photos envoyées", "photo envoyée" },
        // No bar after the bracket, or no closing bracket after the bar: left alone.
        PluralCase { "[open only", "[open only", "[open only" }, PluralCase { "a | b [x|", "a | b [x|", "a | b [x|" },
        PluralCase { "] [a|b", "] [a|b", "] [a|b" }, PluralCase { "", "", "" }));

// The scan must resolve exactly what the choice's regular expression finds,
// each match once.
TEST(LanguageManagerPluralScan, AgreesWithTheRegularExpression)
{
    // The first half takes anything but a bar, the second anything but a closing bracket. Both
    // negated classes accept line breaks as well, so a choice may span lines.
    const std::regex choice(R"(\[([^\|]*)\|([^\]]*)\])");
    // Half of these characters are marks, so that even short texts often hold complete, nested and
    // broken choices. The line break is there because a choice may contain one.
    const std::string alphabet = "[|]ab\n";
    // The fixed seed gives the same texts on each run, so a failure can be repeated. Taking
    // remainders instead of a library distribution keeps them the same across standard libraries,
    // as the generator's sequence is set by the standard.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Lengths run from 0 to 13, so the empty text is among the possible ones.
        auto length = random() % 14;
        for (unsigned j = 0; j < length; ++j)
            text += alphabet[random() % alphabet.size()];
        for (bool isPlural : { true, false }) {
            // The replacement goes through the matches from left to right, copies what lies
            // between them and does not look at its own output again. The scan has to behave the
            // same way.
            std::string expected = std::regex_replace(text, choice, isPlural ? "$2" : "$1");
            ASSERT_EQ(LanguageManager::ReplacePlural(text, isPlural), expected) << '"' << text << '"';
        }
    }
}

// What one choice or one value gives is never worked on again.
TEST(LanguageManagerTranslate, ReplacementsAreNotReplacedAgain)
{
    struct Case {
        const char* text;
        LanguageManager::Parameters parameters;
        bool isPlural;
        const char* shown;
    };
    // With the plural chosen, "[x|[a|b]] [a|b]" first matches up to the first closing bracket and
    // gives "[a|b"; the copied "]" then makes it look like a choice, which must stay. In "$${n}}
    // ${missing} ${n" only the complete mark ${n} is filled, leaving the first dollar, the spare
    // brace, the unknown name and the unclosed mark. In "${${n}}" the inner mark is filled, and
    // the "${1}" that results is not taken for a new one.
    const Case cases[] = {
        { "${name} at ${station}", { { "name", "Smith [Jr|Sr]" }, { "station", "Room 2" } }, true,
            "Smith [Jr|Sr] at Room 2" },
        { "${a}-${b}", { { "a", "${b}" }, { "b", "x" } }, false, "${b}-x" },
        { "${b}-${a}", { { "a", "x" }, { "b", "${a}" } }, false, "${a}-x" },
        { "[x|[a|b]] [a|b]", {}, true, "[a|b] b" },
        { "${count} [photo|photos] sent to ${station}", { { "count", "3" }, { "station", "Salle 2" } }, true,
            "3 photos sent to Salle 2" },
        { "$${n}} ${missing} ${n", { { "n", "1" } }, false, "$1} ${missing} ${n" },
        { "${${n}}", { { "n", "1" } }, false, "${1}" },
    };
    for (const auto& c : cases) {
        // The text is put into the XML unescaped, so a new case must not contain a less-than sign
        // or an ampersand.
        std::string xml = std::string("<root><language name=\"English\"><text label=\"L\">") + c.text
            + "</text></language></root>";
        auto catalogue = Parse(xml.c_str());
        EXPECT_EQ(catalogue.Translate("English", "L", c.parameters, c.isPlural), c.shown) << c.text;
    }
}

TEST(LanguageManagerTranslate, ChoicesAndParametersTogether)
{
    auto c = Parse(R"(<root><language name="English">
        <text label="SENT">${count} [photo|photos] sent to ${station}</text>
    </language></root>)");
    EXPECT_EQ(c.Translate("English", "SENT", LanguageManager::Parameters { { "count", "3" }, { "station", "Salle 2" } }, true),
        "3 photos sent to Salle 2");
    // A parameter that is not given leaves its mark visible and does not fail the lookup.
    EXPECT_EQ(c.Translate("English", "SENT", LanguageManager::Parameters { { "count", "1" } }, false), "1 photo sent to ${station}");
    // Neither German nor the French fallback has SENT, so the label comes back and the parameters
    // have nothing to fill.
    EXPECT_EQ(c.Translate("German", "SENT", LanguageManager::Parameters { { "count", "1" } }), "SENT");
}

// ---- Searching keys ------------------------------------------------------

TEST(LanguageManagerSearch, KeysOfTheLanguageHoldingTheValue)
{
    // The language and the value are looked for separately in the key: English-SUB-TITLE is found
    // although it does not contain "English-TITLE". The result is keyed by the label alone, cut
    // off at the first hyphen, so the label's own hyphen survives.
    auto c = Parse(R"(<root>
        <language name="English"><text label="TITLE_A">Title</text><text label="MENU">Menu</text>
            <text label="SUB-TITLE">Sub</text></language>
        <language name="French"><text label="TITLE_A">Titre</text></language>
    </root>)");
    auto found = c.SearchKeysContains("English", "TITLE");
    EXPECT_EQ(found, (std::map<std::string, std::string> { { "TITLE_A", "Title" }, { "SUB-TITLE", "Sub" } }));
    EXPECT_TRUE(c.SearchKeysContains("German", "TITLE").empty());
}

TEST(LanguageManagerSearch, ContainmentNotPrefix)
{
    // The key French-OLD_English-TITLE contains both "English" and "TITLE", so a search in English
    // returns a French text. Callers cannot take the language of a result for granted.
    auto c = Parse(R"(<root>
        <language name="French"><text label="OLD_English-TITLE">vieux</text></language>
        <language name=""><text label="English-TITLE">no language</text></language>
    </root>)");
    // The key without language splits into one part only and is left out.
    EXPECT_EQ(c.SearchKeysContains("English", "TITLE"),
        (std::map<std::string, std::string> { { "OLD_English-TITLE", "vieux" } }));
}

TEST(LanguageManagerSearch, TwoKeysGivingOneLabelFail)
{
    // OldEnglish-L contains "English" as well, and both keys shorten to the label L. The search
    // throws rather than keep one of the two texts, so a catalogue in which one language's name
    // contains another's can make it fail.
    auto c = Parse(R"(<root>
        <language name="English"><text label="L">one</text></language>
        <language name="OldEnglish"><text label="L">two</text></language>
    </root>)");
    EXPECT_THROW((void)c.SearchKeysContains("English", "L"), std::invalid_argument);
}

// ---- The shared catalogue and the current language ------------------------

class LanguageManagerStatic : public testing::Test {
protected:
    qvtest::SceneHarness h;
    qvtest::TempDir dir;

    // Runs before each test body on a new fixture, so each test starts with an empty resource
    // directory and writes its files before its first lookup.
    void SetUp() override { h.UseResources(dir.Path()); }
    void WriteTranslations(const std::string& xml) { dir.Write("translations.data.xml", xml); }
    engine::StoredSettings& Settings() { return *h.Device().settings; }
    engine::Application& App() { return *h.Device().application; }
};

TEST_F(LanguageManagerStatic, LoadsTheDefaultFileOnceThroughTheDataManager)
{
    // The text holds both a mark and a choice, so that the three lookups below can show which of
    // them each form of the call resolves.
    WriteTranslations(R"(<root><language name="English"><text label="N">${n} [file|files]</text></language></root>)");
    auto first = LanguageManager::LoadTranslations();
    ASSERT_TRUE(first);
    EXPECT_EQ(LanguageManager::STranslate("English", "N"), "${n} [file|files]");
    // Giving parameters alone fills the marks and leaves the choice as written; it is resolved
    // only when the plural flag is given too.
    EXPECT_EQ(LanguageManager::STranslate("English", "N", { { "n", "2" } }), "2 [file|files]");
    EXPECT_EQ(LanguageManager::STranslate("English", "N", { { "n", "2" } }, true), "2 files");

    // The file is rewritten after the first load. Getting the same catalogue with the old text
    // shows that the file was not read again.
    WriteTranslations(R"(<root><language name="English"><text label="N">changed</text></language></root>)");
    EXPECT_EQ(LanguageManager::LoadTranslations(), first);
    EXPECT_EQ(LanguageManager::STranslate("English", "N"), "${n} [file|files]");

    // Loading registers a configuration under this name with the data manager. The file name is
    // split at its last dot, so "translations.data.xml" gives the URL "translations.data" and the
    // extension ".xml".
    auto* conf = DataManager::Instance()->FindConfiguration("VardelTranslation");
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->fileType, ConfigurationFileType::TRANSLATION);
    EXPECT_TRUE(conf->isResource);
    EXPECT_EQ(conf->URL(), "translations.data");
    EXPECT_EQ(conf->Extension(), ".xml");
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 0u);
}

struct BrokenFile {
    const char* name;
    const char* xml; // none: no file at all
    // Only a part of the expected message, as it is searched for inside the logged one.
    const char* warning;
};

class LanguageManagerBrokenFile : public LanguageManagerStatic, public testing::WithParamInterface<BrokenFile> { };

TEST_P(LanguageManagerBrokenFile, OneWarningAndAnEmptyCatalogueThatStays)
{
    // Without a text no file is written, which is the case of the missing resource.
    if (GetParam().xml)
        WriteTranslations(GetParam().xml);
    // This first lookup triggers the load. The failure does not reach the caller: it becomes a
    // warning, and the label is returned as for any unknown text.
    EXPECT_EQ(LanguageManager::STranslate("English", "A"), "A");
    EXPECT_EQ(LanguageManager::LoadTranslations()->Count(), 0u) << "a partly read catalogue is dropped";
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
    EXPECT_EQ(h.Logs().CountContaining(LogLevel::Warning, GetParam().warning), 1u);

    // The empty catalogue counts as loaded. Repairing the file therefore changes nothing until the
    // next run, and the warning is not repeated at each lookup.
    WriteTranslations(R"(<root><language name="English"><text label="A">fixed</text></language></root>)");
    EXPECT_EQ(LanguageManager::STranslate("English", "A"), "A") << "not reloaded during the run";
    EXPECT_EQ(h.Logs().Count(LogLevel::Warning), 1u);
}

// Both cases with a missing attribute put a valid pair before the fault, so a count of 0 proves
// that pairs already read are thrown away. The name field becomes part of the test's name, for
// which googletest requires unique names made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageManagerBrokenFile,
    testing::Values(BrokenFile { "Missing", nullptr,
                        "DataManager Load catch : std::runtime_error: Unable to load translations.data from resources folder" },
        BrokenFile { "Malformed", R"(<root><language name="English"><text label="A">a</language></root>)",
            "DataManager Load catch : std::runtime_error: There is an error in XML document" },
        BrokenFile { "LanguageWithoutName",
            R"(<root><language name="English"><text label="A">a</text></language><language/></root>)",
            "DataManager Load catch : std::runtime_error: [LanguageManager] A language element has no attribute" },
        BrokenFile { "TextWithoutLabel",
            R"(<root><language name="English"><text label="A">a</text><text>b</text></language></root>)",
            "DataManager Load catch : std::runtime_error: [LanguageManager] A text element of English has no" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanguageManagerStatic, CollectionsAreReadAnewAtEveryCall)
{
    // Collections have a file of their own. The lookups ask for English while the file has only
    // French, so they also show that the French fallback holds here.
    dir.Write("translations.collections.data.xml",
        R"(<root><language name="French"><text label="C">un</text></language></root>)");
    EXPECT_EQ(LanguageManager::STranslateCollection("English", "C"), "un");
    dir.Write("translations.collections.data.xml",
        R"(<root><language name="French"><text label="C">deux</text></language></root>)");
    EXPECT_EQ(LanguageManager::STranslateCollection("English", "C"), "deux");
    // Two loads in a row give two different catalogues, and the data manager keeps neither. Each
    // collection lookup thus costs a full read of the file.
    EXPECT_NE(LanguageManager::LoadTranslationsCollection(), LanguageManager::LoadTranslationsCollection());
    EXPECT_EQ(DataManager::Instance()->GetData("TranslateCollection"), nullptr);
}

TEST_F(LanguageManagerStatic, LookupsAfterQuitGiveTheLabelWithoutReviving)
{
    WriteTranslations(R"(<root><language name="English"><text label="A">a</text></language></root>)");
    // Proves that the text can be found before the quit, so that the label returned afterwards
    // cannot come from a missing file.
    EXPECT_EQ(LanguageManager::STranslate("English", "A"), "a");
    h.Engine().Quit();
    // Before the quit a first lookup would create the data manager on demand. Afterwards it must
    // not, or objects would appear in an engine that is shutting down; the checks below confirm
    // that none did.
    EXPECT_EQ(LanguageManager::STranslate("English", "A"), "A");
    EXPECT_FALSE(DataManager::IsAlive());
    EXPECT_EQ(h.Engine().Roots().size(), 0u);
}

struct DeviceCase {
    const char* device;
    const char* stored;
};

class LanguageManagerFirstRun : public LanguageManagerStatic, public testing::WithParamInterface<DeviceCase> { };

TEST_P(LanguageManagerFirstRun, StoresTheDeviceLanguage)
{
    // Nothing is stored under "Lang" yet, so the first read takes the device's language and writes
    // it to the settings.
    App().SetDeviceLanguage(GetParam().device);
    EXPECT_EQ(LanguageManager::GetCurrentLanguage(), GetParam().stored);
    EXPECT_EQ(Settings().GetString("Lang"), GetParam().stored);

    App().SetDeviceLanguage("Italian");
    EXPECT_EQ(LanguageManager::GetCurrentLanguage(), GetParam().stored) << "the first run fixes it";
}

// An unknown or empty device language is stored as French. ChineseSimplified is stored as it
// comes, although VardelLanguage has no such name, so code that reads the setting cannot expect it
// to parse.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageManagerFirstRun,
    testing::Values(DeviceCase { "German", "German" }, DeviceCase { "English", "English" },
        DeviceCase { "Unknown", "French" }, DeviceCase { "", "French" },
        DeviceCase { "ChineseSimplified", "ChineseSimplified" }));

TEST_F(LanguageManagerStatic, StoredLanguageWinsOverTheDevice)
{
    Settings().SetString("Lang", "Italian");
    App().SetDeviceLanguage("German");
    EXPECT_EQ(LanguageManager::GetCurrentLanguage(), "Italian");

    LanguageManager::SetCurrentLanguage("Spanish");
    EXPECT_EQ(Settings().GetString(Vardel::Lib::Utils::Config::PLAYER_PREF_LANG), "Spanish");
    EXPECT_EQ(LanguageManager::GetCurrentLanguage(), "Spanish");
    // Each key has its own value: nothing is stored under "Other", so the device's German is used
    // and the Spanish chosen under the default key plays no part.
    EXPECT_EQ(LanguageManager::GetCurrentLanguage("Other"), "German");
}

TEST_F(LanguageManagerStatic, SetFromAnEmptyKeyStoresTheDeviceLanguageUnderBoth)
{
    Settings().SetString("Lang", "Italian");
    App().SetDeviceLanguage("Portuguese");
    // "Previous" is empty, so reading it follows the first-run rule and stores the device's
    // Portuguese there. That value is then copied over the Italian under "Lang".
    LanguageManager::SetCurrentLanguageFrom("Previous");
    EXPECT_EQ(Settings().GetString("Previous"), "Portuguese");
    EXPECT_EQ(Settings().GetString("Lang"), "Portuguese");
}

// The choice survives an end of the application without a quit.
TEST(LanguageManagerSettings, ChosenLanguageIsKeptAcrossRuns)
{
    // Declared outside the block, so the settings file outlives the first harness and is still
    // there for the second.
    qvtest::TempDir dir;
    auto file = dir / "settings";
    {
        qvtest::SceneHarness h;
        h.UseSettingsFile(file);
        h.Device().application->SetDeviceLanguage("English");
        EXPECT_EQ(LanguageManager::GetCurrentLanguage(), "English");
        // No quit follows, so the choice must have reached the file by the time this harness is
        // destroyed.
        LanguageManager::SetCurrentLanguage("German");
    }
    qvtest::SceneHarness h;
    h.UseSettingsFile(file);
    // The device now reports a third language, so German can come only from the file: neither the
    // device nor the English stored at first would give it.
    h.Device().application->SetDeviceLanguage("French");
    EXPECT_EQ(LanguageManager::GetCurrentLanguage(), "German");
}

}
