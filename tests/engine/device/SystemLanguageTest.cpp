/*
 * Checks how a locale string is reduced to one of a fixed set of language names, and that the enum
 * values match those names. Each table row goes through SystemLanguageFromLocale and then
 * SystemLanguageName, so an error in either step shows up as a wrong name.
 */
#include <gtest/gtest.h>

#include "engine/device/Application.h"
#include "engine/device/SystemLanguage.h"

using namespace engine;

namespace {

struct LocaleCase {
    const char* locale;
    const char* language;
};

TEST(SystemLanguage, LocalesMapToLanguageNames)
{
    // Encoding and modifier are ignored, and so is the region except for Chinese, where it picks
    // the script: CN and SG give Simplified, TW and HK Traditional, and plain "zh" stays Chinese.
    // Letter case does not matter for language codes, as "EN_gb" shows, but "C" must be upper
    // case. Old and new codes such as "iw" and "he" meet in one language.
    const LocaleCase cases[] = {
        { "en_US.UTF-8", "English" },
        { "en", "English" },
        { "fr_FR.UTF-8", "French" },
        { "fr_CA", "French" },
        { "de_DE@euro", "German" },
        { "es_ES.utf8", "Spanish" },
        { "it_IT", "Italian" },
        { "pt_BR.UTF-8", "Portuguese" },
        { "nl_BE", "Dutch" },
        { "nb_NO.UTF-8", "Norwegian" },
        { "nn_NO", "Norwegian" },
        { "sr_RS.UTF-8@latin", "SerboCroatian" },
        { "hr_HR", "SerboCroatian" },
        { "he_IL", "Hebrew" },
        { "iw_IL", "Hebrew" },
        { "id_ID", "Indonesian" },
        { "fo_FO", "Faroese" },
        { "eu_ES", "Basque" },
        { "uk_UA.UTF-8", "Ukrainian" },
        { "vi_VN", "Vietnamese" },
        { "ja_JP.eucJP", "Japanese" },
        { "zh_CN.UTF-8", "ChineseSimplified" },
        { "zh_SG", "ChineseSimplified" },
        { "zh_TW.Big5", "ChineseTraditional" },
        { "zh_HK", "ChineseTraditional" },
        { "zh-Hant-CN", "ChineseTraditional" }, // the script wins over the region
        { "zh-Hans", "ChineseSimplified" },
        { "zh", "Chinese" },
        { "EN_gb", "English" },
        { "C", "English" },
        { "C.UTF-8", "English" },
        { "C.utf8", "English" },
        { "POSIX", "English" },
        { "c", "Unknown" },
        { "", "Unknown" },
        { "hi_IN", "Unknown" },
        { "lb_LU", "Unknown" }, // Luxembourgish is not a device language
        { "_FR", "Unknown" },
    };
    // Compares the characters and not the pointers. The quotes in the message make an empty locale
    // visible.
    for (auto& c : cases)
        EXPECT_STREQ(SystemLanguageName(SystemLanguageFromLocale(c.locale)), c.language) << '"' << c.locale << '"';
    EXPECT_EQ(Application::LanguageFromLocale("de_AT"), "German");
}

TEST(SystemLanguage, NamesFollowTheIdentifiers)
{
    EXPECT_STREQ(SystemLanguageName(SystemLanguage::Afrikaans), "Afrikaans");
    // Pins the numeric values, so inserting an enumerator before Vietnamese fails here. The two
    // Chinese scripts follow at 40 and 41.
    EXPECT_EQ(int(SystemLanguage::Vietnamese), 39);
    EXPECT_STREQ(SystemLanguageName(SystemLanguage(40)), "ChineseSimplified");
    EXPECT_STREQ(SystemLanguageName(SystemLanguage(41)), "ChineseTraditional");
    EXPECT_STREQ(SystemLanguageName(SystemLanguage::Unknown), "Unknown");
}

}
