/*
 * Runs strings through the UTF-8 helpers that shorten, filter and count text, with multi-byte
 * characters and malformed bytes that separate work by code points from work by bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/Utf8.h"

using namespace engine;

namespace {

TEST(Utf8, PopBackRemovesOneCodePoint)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        { "", "" },
        { "ab", "a" },
        { "aé", "a" },
        { "a€", "a" },
        { "a😀", "a" },
        { "é😀€", "é😀" },
        { "a\x80", "a" }, // a stray continuation byte goes alone
        { "\xf0\x9f\x98", "\xf0\x9f" }, // a cut-off sequence goes byte by byte
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        Utf8::PopBack(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(Utf8, PrintableKeepsWellFormedTextWithoutControls)
{
    struct Case {
        std::string in, out;
    };
    // Malformed bytes are dropped like control characters, with no replacement character in their
    // place.
    const Case cases[] = {
        { "Zoë 日本😀", "Zoë 日本😀" },
        { "a\tb\r\nc\x7f", "abc" },
        { "\xc2\x85x", "x" }, // C1 control
        { "\xc0\xaf", "" }, // overlong '/'
        { "\xed\xa0\x80", "" }, // surrogate
        { "\xf4\x90\x80\x80", "" }, // above U+10FFFF
        { "\xe2\x82", "" }, // cut off
        { "ok\xff", "ok" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8::Printable(c.in), c.out) << c.in;
}

TEST(Utf8, TruncateCountsCodePointsAndNeverSplitsOne)
{
    // The text has 1 + 2 + 4 + 1 = 8 bytes but 4 code points, so a limit of 3 keeps 7 bytes. A
    // limit past the end keeps everything.
    EXPECT_EQ(Utf8::Truncate("aé😀b", 3), "aé😀");
    EXPECT_EQ(Utf8::Truncate("aé😀b", 0), "");
    EXPECT_EQ(Utf8::Truncate("ab", 9), "ab");
    EXPECT_EQ(Utf8::CodePointCount("aé😀b"), 4u);
}

}
