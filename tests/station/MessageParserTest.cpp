/*
 * Checks how a transfer message is split into a name and its photos. The message is a tag, a name
 * and pairs of kind and size, separated by semicolons and closed by three of them, with the photos
 * back to back behind. Small fake JPEGs are joined to handwritten headers, and ParseMessage must
 * return the right pieces or an error that names the reason.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/station/MessageParser.h"

using station::ParseMessage;

namespace {

// Makes exactly n bytes, marks included, as the announced sizes need; below 4 the result is still
// the four bytes of the two marks.
std::string Jpeg(std::size_t n, char fill = 'x')
{
    std::string s = "\xFF\xD8";
    s += std::string(n < 4 ? 0 : n - 4, fill);
    return s + "\xFF\xD9";
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return { s.begin(), s.end() }; }

TEST(MessageParser, TheWorkedExampleSplitsIntoItsTwoPhotos)
{
    std::string a = Jpeg(1234, 'a'), b = Jpeg(56789, 'b');
    std::string header = "QuorvantelisSendData;Test;VISAGE;1234;ECARTEUR;56789;;;";
    ASSERT_EQ(header.size(), 55u);
    auto m = Bytes(header + a + b);
    // 55 of header, 1234 and 56789 make 58078, so the photos fill the rest exactly.
    ASSERT_EQ(m.size(), 58078u);
    auto p = ParseMessage(m);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.name, "Test");
    EXPECT_EQ(p.headerSize, 55u);
    ASSERT_EQ(p.photos.size(), 2u);
    EXPECT_EQ(p.photos[0].kind, "VISAGE");
    EXPECT_EQ(p.photos[0].offset, 55u);
    EXPECT_EQ(p.photos[1].kind, "ECARTEUR");
    // Offsets count from the start of the message, not from the end of the header.
    EXPECT_EQ(p.photos[1].offset, 55u + 1234);
    EXPECT_EQ(p.photos[1].size, 56789u);
}

struct Good {
    const char* what;
    std::string name;
};

// For "A;VISAGE;10" the header could be read as two photos of 10 bytes, but only 10 bytes follow,
// so the first pair must belong to the name.
class MessageParserNames : public ::testing::TestWithParam<Good> { };

// The name is whatever lies between the tag and the groups whose sizes fit.
TEST_P(MessageParserNames, AreReadWhole)
{
    std::string j = Jpeg(10);
    auto p = ParseMessage(Bytes("QuorvantelisSendData;" + GetParam().name + ";GROSPLAN;10;;;" + j));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.name, GetParam().name);
    ASSERT_EQ(p.photos.size(), 1u);
    EXPECT_EQ(p.photos[0].kind, "GROSPLAN");
}

INSTANTIATE_TEST_SUITE_P(Names, MessageParserNames,
    ::testing::Values(Good { "Plain", "Dupont Marie" }, Good { "Semicolon", "Du;pont" },
        Good { "LooksLikeAGroup", "A;VISAGE;10" }, Good { "DoubleSemicolon", "a;;b" },
        Good { "NonAscii", "Jos\xC3\xA9 \xC3\x85str\xC3\xB6m" }),
    [](const auto& info) { return std::string(info.param.what); });

// `reason` need only occur within the error, so the wording around it is free to change.
struct Bad {
    const char* what;
    std::string message;
    const char* reason;
};

class MessageParserRefuses : public ::testing::TestWithParam<Bad> { };

TEST_P(MessageParserRefuses, WithItsReason)
{
    auto p = ParseMessage(Bytes(GetParam().message));
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(GetParam().reason), std::string::npos) << p.error;
}

// Most messages are wrong in one respect only: "Truncated" announces 20 bytes but carries 12,
// while "010" has the right value and is refused for its leading zero.
INSTANTIATE_TEST_SUITE_P(Messages, MessageParserRefuses,
    ::testing::Values(Bad { "Empty", "", "empty message" }, Bad { "ForeignTag", "Other;A;;;", "no transfer tag" },
        Bad { "NoHeaderEnd", "QuorvantelisSendData;A;VISAGE;10;" + Jpeg(10), "no header end" },
        Bad { "SizeTooLarge", "QuorvantelisSendData;A;VISAGE;11;;;" + Jpeg(10), "do not match" },
        Bad { "SizeTooSmall", "QuorvantelisSendData;A;VISAGE;9;;;" + Jpeg(10), "do not match" },
        Bad { "Truncated", "QuorvantelisSendData;A;VISAGE;10;ECARTEUR;10;;;" + Jpeg(10) + "\xFF\xD8", "do not match" },
        Bad { "UnknownKind", "QuorvantelisSendData;A;PORTRAIT;10;;;" + Jpeg(10), "unknown kind PORTRAIT" },
        Bad { "KindTwice", "QuorvantelisSendData;A;VISAGE;10;VISAGE;10;;;" + Jpeg(10) + Jpeg(10), "VISAGE twice" },
        Bad { "NotAJpeg", "QuorvantelisSendData;A;VISAGE;10;;;" + std::string(10, 'x'), "not a whole JPEG" },
        Bad { "JpegWithoutItsEnd", "QuorvantelisSendData;A;VISAGE;10;;;\xFF\xD8" + std::string(8, 'x'), "not a whole JPEG" },
        Bad { "EmptyName", "QuorvantelisSendData;;VISAGE;10;;;" + Jpeg(10), "empty name" },
        Bad { "LeadingZeroSize", "QuorvantelisSendData;A;VISAGE;010;;;" + Jpeg(10), "do not match" }),
    [](const auto& info) { return std::string(info.param.what); });

// No pairs and no bytes after the header agree with each other, so this is a valid message and not
// a truncated one.
TEST(MessageParser, AHeaderWithoutPhotosIsASetWithoutPhotos)
{
    auto p = ParseMessage(Bytes("QuorvantelisSendData;Test;;;"));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.name, "Test");
    EXPECT_TRUE(p.photos.empty());
}

}
