/*
 * Runs one table of byte strings through the UTF-8 functions and checks that they agree with each
 * other. A well-formed case is measured, decoded, encoded again and repaired, and must come back
 * byte for byte. An ill-formed one must be refused, and its repaired form must be well-formed. The
 * code point in the table chooses between the two paths.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

namespace {

// Each length's first and last code point, and the forms around them that
// are not UTF-8: overlong, surrogate, past U+10FFFF, a lone byte of another
// encoding.
struct Case {
    const char* what;
    std::string bytes;
    // Since 0 marks a refused case, U+0000 itself can't stand in this table.
    char32_t cp; // 0: ill-formed
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Utf8Boundaries : public ::testing::TestWithParam<Case> { };

TEST_P(Utf8Boundaries, AreReadOrRefused)
{
    auto& c = GetParam();
    bool good = c.cp != 0;
    EXPECT_EQ(base::Utf8::IsWellFormed(c.bytes), good);
    EXPECT_EQ(base::Utf8::SequenceLength(c.bytes, 0), good ? c.bytes.size() : 0u);
    if (good) {
        EXPECT_EQ(base::Utf8::Decode(c.bytes, 0, c.bytes.size()), c.cp);
        std::string again;
        base::Utf8::Append(again, c.cp);
        EXPECT_EQ(again, c.bytes);
        EXPECT_EQ(base::Utf8::Repaired(c.bytes), c.bytes);
    } else {
        auto repaired = base::Utf8::Repaired(c.bytes);
        EXPECT_TRUE(base::Utf8::IsWellFormed(repaired));
        // EF BF BD is U+FFFD, the replacement character; one is enough here, however many the
        // repair puts in.
        EXPECT_NE(repaired.find("\xEF\xBF\xBD"), std::string::npos);
    }
}

// The first field becomes the test's name, so it must be unique and hold only letters, digits and
// underscores. SurrogatePairAsCesu is D83D and DE00 in three bytes each, where UTF-8 writes
// U+1F600 in four.
INSTANTIATE_TEST_SUITE_P(Utf8, Utf8Boundaries,
    ::testing::Values(Case { "LastOneByte", "\x7F", 0x7F }, Case { "FirstTwoBytes", "\xC2\x80", 0x80 },
        Case { "LastTwoBytes", "\xDF\xBF", 0x7FF }, Case { "FirstThreeBytes", "\xE0\xA0\x80", 0x800 },
        Case { "BeforeTheSurrogates", "\xED\x9F\xBF", 0xD7FF }, Case { "AfterTheSurrogates", "\xEE\x80\x80", 0xE000 },
        Case { "LastThreeBytes", "\xEF\xBF\xBF", 0xFFFF }, Case { "FirstFourBytes", "\xF0\x90\x80\x80", 0x10000 },
        Case { "LastCodePoint", "\xF4\x8F\xBF\xBF", 0x10FFFF }, Case { "FirstSurrogate", "\xED\xA0\x80", 0 },
        Case { "LastHighSurrogate", "\xED\xAF\xBF", 0 }, Case { "FirstLowSurrogate", "\xED\xB0\x80", 0 },
        Case { "LastSurrogate", "\xED\xBF\xBF", 0 }, Case { "SurrogatePairAsCesu", "\xED\xA0\xBD\xED\xB8\x80", 0 },
        Case { "OverlongLastOneByte", "\xC1\xBF", 0 }, Case { "OverlongLastTwoBytes", "\xE0\x9F\xBF", 0 },
        Case { "OverlongLastThreeBytes", "\xF0\x8F\xBF\xBF", 0 }, Case { "PastTheLastCodePoint", "\xF4\x90\x80\x80", 0 },
        Case { "Windows1252NoBreakSpace", "\xA0", 0 }, Case { "Windows1252NoBreakSpaceBeforeALetter", "\xA0" "e", 0 },
        Case { "CutThreeBytes", "\xE0\xA0", 0 }, Case { "CutFourBytes", "\xF0\x90\x80", 0 }, Case { "FiveByteLead", "\xF8\x88\x80\x80\x80", 0 }),
    [](const auto& info) { return std::string(info.param.what); });

}
