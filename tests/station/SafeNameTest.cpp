/*
 * Checks how a name from a message becomes a single folder name: the characters replaced, the
 * empty name and the cut at 80 bytes.
 */
#include <gtest/gtest.h>

#include "tools/station/SafeName.h"

namespace {

struct Case {
    const char* what;
    std::string in;
    std::string out;
};

class SafeNameCases : public ::testing::TestWithParam<Case> { };

TEST_P(SafeNameCases, StaysInsideItsFolder)
{
    std::string got = station::SafeName(GetParam().in);
    EXPECT_EQ(got, GetParam().out);
    EXPECT_EQ(got.find('/'), std::string::npos);
    EXPECT_FALSE(got.starts_with("."));
}

// A leading dot and each slash become underscores but inner dots stay, so ../../x gives _._.._x. A
// multi-byte control becomes one underscore, not one per byte. Literals are split after a hex
// escape because the b that follows is itself a hex digit.
INSTANTIATE_TEST_SUITE_P(Names, SafeNameCases,
    ::testing::Values(Case { "Plain", "Dupont Marie", "Dupont Marie" }, Case { "Parent", "../../x", "_._.._x" },
        Case { "Dots", "..", "__" }, Case { "Backslash", "a\\b", "a_b" }, Case { "Controls", "a\nb\tc\x7F", "a_b_c_" },
        Case { "NonAsciiKept", "Jos\xC3\xA9", "Jos\xC3\xA9" }, Case { "IllFormed", "a\xFF" "b", "a_b" },
        Case { "C1Control", "a\xC2\x85" "b", "a_b" }, Case { "Empty", "", "_" },
        Case { "BidiOverride", "a\xE2\x80\xAE" "b", "a_b" }, Case { "BidiIsolate", "a\xE2\x81\xA6" "b", "a_b" },
        Case { "ZeroWidth", "a\xE2\x80\x8B" "b\xEF\xBB\xBF", "a_b_" }, Case { "TrailingSpacesAndDots", "Dupont . ", "Dupont___" }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SafeName, ALongNameIsCutBetweenCharacters)
{
    std::string name;
    // Sixty two-byte characters make 120 bytes; 80 bytes hold exactly 40.
    for (int i = 0; i < 60; ++i)
        name += "\xC3\xA9";
    std::string got = station::SafeName(name);
    EXPECT_EQ(got.size(), 80u);
    EXPECT_EQ(got, name.substr(0, 80));
}

}
