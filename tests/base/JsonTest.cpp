/*
 * Checks the text helpers that the rest of the program builds on: JSON strings that stay valid
 * whatever bytes go in, repair of broken UTF-8, and the fixed list of photo kinds.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "base/PhotoKinds.h"
#include "base/Utf8.h"

namespace {

struct Case {
    const char* what;
    std::string in;
    std::string out;
};

// GoogleTest finds this through the namespace of Case and prints the short name in place of the
// raw bytes, some of which are control characters.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class JsonStrings : public ::testing::TestWithParam<Case> { };

TEST_P(JsonStrings, AreValidJsonInValidUtf8)
{
    std::string got = base::JsonString(GetParam().in);
    EXPECT_EQ(got, GetParam().out);
    EXPECT_TRUE(base::Utf8::IsWellFormed(got));
    // The unsigned type matters: as signed values, the bytes of accented letters would be negative
    // and fail the comparison.
    for (unsigned char c : got)
        EXPECT_GE(c, 0x20) << "a raw control byte";
}

// Each byte that can't be part of a valid sequence becomes one replacement mark, so the three
// bytes ED A0 80 give three, while the bracket after the cut-off C3 is kept. The string with a
// zero byte is given its length, as it would otherwise end at once.
INSTANTIATE_TEST_SUITE_P(Texts, JsonStrings,
    ::testing::Values(Case { "Plain", "Dupont", "\"Dupont\"" }, Case { "QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\"" },
        Case { "ShortEscapes", "\n\r\t", "\"\\n\\r\\t\"" },
        Case { "LowControls", std::string("\x00\x01\x0F", 3), "\"\\u0000\\u0001\\u000f\"" },
        Case { "HighControls", "\x10\x1B\x1F", "\"\\u0010\\u001b\\u001f\"" }, Case { "Delete", "\x7F", "\"\\u007f\"" },
        Case { "NonAsciiKept", "Jos\xC3\xA9 \xF0\x9F\x98\x80", "\"Jos\xC3\xA9 \xF0\x9F\x98\x80\"" },
        Case { "IllFormedBecomeReplacements", "a\xFF\xC3(\xED\xA0\x80", "\"a\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        Case { "Overlong", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Utf8, RepairedAndWellFormedAgree)
{
    for (std::string s : { std::string("ok \xC3\xA9"), std::string("\xF4\x90\x80\x80"), std::string("\xE2\x82"),
             std::string("\x80"), std::string("") }) {
        auto r = base::Utf8::Repaired(s);
        EXPECT_TRUE(base::Utf8::IsWellFormed(r));
        // Repair must change a text exactly when it was broken. The inputs cover a value beyond
        // the Unicode range, a sequence cut short, a lone continuation byte and the empty string,
        // which counts as well formed.
        EXPECT_EQ(r == s, base::Utf8::IsWellFormed(s)) << s;
    }
}

TEST(PhotoKinds, AreTheFourInTheirOrder)
{
    ASSERT_EQ(base::PHOTO_KINDS.size(), 4u);
    EXPECT_EQ(base::PHOTO_KINDS[0], "VISAGE");
    EXPECT_EQ(base::PHOTO_KINDS[3], "ECARTEUR2");
    EXPECT_EQ(base::PhotoKindIndex("ECARTEUR"), 2u);
    // Names are matched with their case, so the lower-case form finds no index.
    EXPECT_FALSE(base::PhotoKindIndex("visage"));
}

}
