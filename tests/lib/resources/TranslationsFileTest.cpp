/*
 * Checks the content of the shipped translation file: its languages, labels and some of its
 * wording. The fixture parses the file before each test into a map from language to label to text,
 * and reports duplicates while doing so. Most tests then only walk that map, so they do not depend
 * on how the application looks texts up. The last test loads the same file through the
 * application's own catalogue and compares the two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "engine/device/Resources.h"
#include "lib/model/data/StrictXml.h"
#include "lib/model/language/LanguageManager.h"
#include "lib/model/language/VardelLanguage.h"
#include "lib/utils/Config.h"
#include "tests/support/SceneHarness.h"

using Vardel::Lib::Model::LanguageManager::LanguageManager;
namespace Utils = Vardel::Lib::Utils;

namespace {

// The shipped file, found as the application finds it ($QV_RESOURCES, or
// "resources" beside the test program).
class TranslationsFile : public testing::Test {
protected:
    // A failed ASSERT here makes the framework skip the test body, so a test never runs on a file
    // that was not found or not parsed.
    void SetUp() override
    {
        engine::Resources resources;
        auto bytes = resources.LoadText("translations.data");
        ASSERT_TRUE(bytes) << "translations.data.xml not found among the packaged resources";
        // The application reads it with the strict parser, so must the test.
        ASSERT_NO_THROW(Vardel::Lib::Model::DataManager::StrictXml::Parse(doc, *bytes, "translations.data.xml"));
        for (auto node : doc.select_nodes("root/language")) {
            std::string lang = node.node().attribute("name").value();
            // Without this check a second element of the same language would be merged silently
            // into the first.
            ASSERT_FALSE(labels.contains(lang)) << lang << " is split over several elements";
            auto& mine = labels[lang];
            for (auto text : node.node().select_nodes("text")) {
                std::string label = text.node().attribute("label").value();
                // emplace keeps the first text and reports false for a repeated label. As an
                // EXPECT it lets the loop go on, so all repeated labels are listed in one run.
                EXPECT_TRUE(mine.emplace(label, text.node().child_value()).second) << lang << ": " << label << " twice";
            }
        }
    }

    pugi::xml_document doc;
    std::map<std::string, std::map<std::string, std::string>> labels;
};

// Works both ways: each name in the file must parse as a language of the application, and the set
// must be exactly these six.
TEST_F(TranslationsFile, HoldsTheSixLanguagesByTheirNames)
{
    std::set<std::string> names;
    for (const auto& [lang, _] : labels) {
        names.insert(lang);
        EXPECT_TRUE(Utils::TryParseVardelLanguage(lang)) << lang;
    }
    EXPECT_EQ(names, (std::set<std::string> { "English", "French", "German", "Spanish", "Italian", "Portuguese" }));
}

// English serves as the reference and the others are compared with it in both directions, so a
// label missing from English shows up as an extra one elsewhere.
TEST_F(TranslationsFile, EveryLanguageHasTheSameLabelsEachWithAText)
{
    // Must come before the lookup below, since operator[] would add an empty English entry.
    ASSERT_TRUE(labels.contains("English"));
    std::set<std::string> reference;
    for (const auto& [label, _] : labels["English"])
        reference.insert(label);
    // regex_match tests the whole label: "HOME_SLOT_RETRACTOR_2" passes, while a lower-case letter
    // or a leading digit fails.
    const std::regex upper("[A-Z][A-Z0-9_]*");
    for (const auto& [lang, texts] : labels) {
        std::set<std::string> mine;
        for (const auto& [label, text] : texts) {
            mine.insert(label);
            EXPECT_TRUE(std::regex_match(label, upper)) << lang << ": " << label;
            // A text of nothing but spaces, tabs or line ends counts as empty.
            EXPECT_NE(text.find_first_not_of(" \t\r\n"), std::string::npos) << lang << ": " << label << " is empty";
        }
        std::vector<std::string> missing, extra;
        // set_difference needs sorted input, which std::set gives. With reference {A, B} and mine
        // {B, C}, missing becomes {A} and extra {C}.
        std::ranges::set_difference(reference, mine, std::back_inserter(missing));
        std::ranges::set_difference(mine, reference, std::back_inserter(extra));
        EXPECT_TRUE(missing.empty()) << lang << " lacks " << testing::PrintToString(missing);
        EXPECT_TRUE(extra.empty()) << lang << " alone has " << testing::PrintToString(extra);
    }
}

// The chooser's items are captioned each in its own language, whatever the current one.
TEST_F(TranslationsFile, LanguageNamesAreWrittenInTheirOwnLanguage)
{
    // The keys are the label suffixes, the values the one caption expected under every language.
    const std::map<std::string, std::string> own { { "ENGLISH", "English" }, { "FRENCH", "Français" },
        { "GERMAN", "Deutsch" }, { "SPANISH", "Español" }, { "ITALIAN", "Italiano" }, { "PORTUGUESE", "Português" } };
    for (const auto& [lang, texts] : labels)
        for (const auto& [suffix, caption] : own) {
            auto it = texts.find("LANGUAGE_NAME_" + suffix);
            // Fatal, because the iterator is dereferenced on the next line.
            ASSERT_NE(it, texts.end()) << lang << " lacks LANGUAGE_NAME_" << suffix;
            EXPECT_EQ(it->second, caption) << lang;
        }
}

// A question asks in the word of the control that asked it: the delete
// questions use the Delete button's verb, the retake question Retake's, in
// every language.
TEST_F(TranslationsFile, QuestionsUseTheWordOfTheirControl)
{
    auto lower = [](std::string s) {
        // The verbs begin with an ASCII capital; other bytes stay as they are.
        for (auto& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Pairs the label of a control with the labels of the questions it asks.
    const std::pair<const char*, std::vector<const char*>> asks[] {
        { "HOME_DELETE",
            { "HOME_CONFIRM_DELETE_PHOTO", "HOME_CONFIRM_DELETE_FACE", "HOME_CONFIRM_DELETE_CLOSEUP",
                "HOME_CONFIRM_DELETE_RETRACTOR_1", "HOME_CONFIRM_DELETE_RETRACTOR_2" } },
        { "EDIT_RETAKE", { "EDIT_CONFIRM_RETAKE" } },
    };
    for (const auto& [lang, texts] : labels)
        for (const auto& [control, questions] : asks) {
            // at() throws on an absent label, which fails the test instead of comparing with an
            // empty text.
            const std::string& caption = texts.at(control);
            // The verb is the first word of the caption. Without a space, find gives npos and
            // substr takes the whole caption.
            std::string verb = lower(caption.substr(0, caption.find(' ')));
            for (const char* question : questions)
                EXPECT_NE(lower(texts.at(question)).find(verb), std::string::npos)
                    << lang << " " << question << ": '" << texts.at(question) << "' does not say '" << caption << "'";
        }
}

// The catalogue must hold as many texts as the fixture counted over all languages, so the
// application's loader may neither drop nor add one, and it must log no warning. The two lookups
// then sample the result, one of them with a non-ASCII letter.
TEST_F(TranslationsFile, LoadsCleanlyAsTheDefaultCatalogue)
{
    qvtest::SceneHarness h;
    EXPECT_EQ(Utils::Config::DEFAULT_TRANSLATION_FILE, "translations.data.xml");
    auto catalogue = LanguageManager::LoadTranslations();
    std::size_t pairs = 0;
    for (const auto& [_, texts] : labels)
        pairs += texts.size();
    EXPECT_EQ(catalogue->Count(), pairs);
    EXPECT_EQ(h.Logs().Count(engine::LogLevel::Warning), 0u);
    EXPECT_EQ(LanguageManager::STranslate("German", "EDIT_BRIGHTNESS"), "Helligkeit");
    EXPECT_EQ(LanguageManager::STranslate("French", "HOME_SLOT_RETRACTOR_2"), "Vue avec écarteur 2");
}

}
