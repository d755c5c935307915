/*
 * Pins the numbers and names of the language enumeration, the parsing of names back to values, and
 * the refusal of anything else. The numbers shared with the device's identifiers must not move,
 * since a plain cast leads from one to the other.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/device/SystemLanguage.h"
#include "lib/model/language/VardelLanguage.h"

using Vardel::Lib::Utils::VardelLanguage;
namespace Utils = Vardel::Lib::Utils;

namespace {

// Values 0 to 39 carry the device's identifiers, in order and by name.
TEST(VardelLanguage, FollowsTheDeviceIdentifiersUpToVietnamese)
{
    for (int v = 0; v < 40; ++v) {
        auto lang = static_cast<VardelLanguage>(v);
        EXPECT_EQ(Utils::ToString(lang), engine::SystemLanguageName(static_cast<engine::SystemLanguage>(v))) << v;
    }
    EXPECT_EQ(Utils::ToString(VardelLanguage::Vietnamese), "Vietnamese");
    // The device's shared identifiers end at 39, so the values from here on have numbers of their
    // own.
    EXPECT_EQ(static_cast<int>(VardelLanguage::Unknown), 40);
    EXPECT_EQ(static_cast<int>(VardelLanguage::Luxemburger), 41);
    EXPECT_EQ(Utils::ToString(VardelLanguage::Luxemburger), "Luxemburger");
}

TEST(VardelLanguage, EveryNameParsesBackToItsValue)
{
    // Forty shared values plus Unknown and Luxemburger; a new language means raising this count.
    ASSERT_EQ(Utils::AllVardelLanguages().size(), 42u);
    for (auto lang : Utils::AllVardelLanguages()) {
        EXPECT_EQ(Utils::TryParseVardelLanguage(Utils::ToString(lang)), lang);
        EXPECT_EQ(Utils::ParseVardelLanguage(Utils::ToString(lang)), lang);
    }
}

class VardelLanguageNoName : public testing::TestWithParam<const char*> { };

TEST_P(VardelLanguageNoName, IsRefused)
{
    // Both forms refuse the same texts: one gives no value, the other throws and quotes the text.
    EXPECT_EQ(Utils::TryParseVardelLanguage(GetParam()), std::nullopt);
    try {
        (void)Utils::ParseVardelLanguage(GetParam());
        FAIL() << "parsed " << GetParam();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), "Requested value '" + std::string(GetParam()) + "' was not found.");
    }
}

// The parse is exact and case-sensitive; the device's two Chinese variants are no names here.
INSTANTIATE_TEST_SUITE_P(Cases, VardelLanguageNoName,
    testing::Values("english", "ENGLISH", " English", "English ", "ChineseSimplified", "ChineseTraditional", "10", "",
        "Serbo-Croatian"));

TEST(VardelLanguage, ValueOutsideTheEnumerationIsWrittenAsItsNumber)
{
    // 42 is the first number past the end. Such digits do not parse back, as "10" is refused
    // above.
    EXPECT_EQ(Utils::ToString(static_cast<VardelLanguage>(42)), "42");
    EXPECT_EQ(Utils::ToString(static_cast<VardelLanguage>(-1)), "-1");
}

}
