/*
 * Checks how a transfer message is split into a patient's name and its photos, and with which
 * reason a bad one is refused. A message is a tag, the name, pairs of kind and size, three
 * semicolons, and then the JPEGs one after another. The name may itself hold semicolons, so much
 * of the testing is about where it ends. The parser gets whole messages, while the scanner is also
 * fed a growing prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/MessageParser.h"

using base::HeaderScanner;
using base::ParseMessage;
using base::Refusal;

namespace {

// Makes n bytes that begin and end with the JPEG markers, with nothing decodable between them. The
// two markers take 4 bytes, so a smaller n still gives 4, and the test also keeps n - 4 from
// wrapping round.
std::string Jpeg(std::size_t n, char fill = 'x')
{
    std::string s = "\xFF\xD8";
    s += std::string(n < 4 ? 0 : n - 4, fill);
    return s + "\xFF\xD9";
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return { s.begin(), s.end() }; }

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(MessageParser, TheWorkedExampleSplitsIntoItsTwoPhotos)
{
    std::string a = Jpeg(1234, 'a'), b = Jpeg(56789, 'b');
    std::string header = "QuorvantelisSendData;Test;VISAGE;1234;ECARTEUR;56789;;;";
    ASSERT_EQ(header.size(), 55u);
    auto m = Bytes(header + a + b);
    // 55 bytes of header plus 1234 and 56789 bytes of photos. The second photo therefore starts at
    // 55 + 1234 = 1289.
    ASSERT_EQ(m.size(), 58078u);
    auto p = ParseMessage(m);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.name, "Test");
    EXPECT_EQ(p.headerSize, 55u);
    ASSERT_EQ(p.photos.size(), 2u);
    EXPECT_EQ(p.photos[0].kind, "VISAGE");
    EXPECT_EQ(p.photos[0].offset, 55u);
    EXPECT_EQ(p.photos[1].kind, "ECARTEUR");
    EXPECT_EQ(p.photos[1].offset, 55u + 1234);
    EXPECT_EQ(p.photos[1].size, 56789u);
}

struct Good {
    const char* what;
    std::string name;
};

class MessageParserNames : public ::testing::TestWithParam<Good> { };

// The name is whatever lies between the tag and the trailing groups.
TEST_P(MessageParserNames, AreReadWhole)
{
    std::string j = Jpeg(10);
    auto p = ParseMessage(Bytes("QuorvantelisSendData;" + GetParam().name + ";GROSPLAN;10;;;" + j));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.name, GetParam().name);
    ASSERT_EQ(p.photos.size(), 1u);
    EXPECT_EQ(p.photos[0].kind, "GROSPLAN");
}

// A group counts only if it is a known kind followed by a size and belongs to the run that ends
// the header. "X;0" is thus part of the name, and so is the ";;;" in "a;;;b", because no such
// group stands before it.
INSTANTIATE_TEST_SUITE_P(Names, MessageParserNames,
    ::testing::Values(Good { "Plain", "Dupont Marie" }, Good { "Semicolon", "Du;pont" },
        Good { "SemicolonsAndDigits", "A;B;0" }, Good { "UnknownKindAndDigits", "Dupont;X;0" },
        Good { "DoubleSemicolon", "a;;b" }, Good { "TripleSemicolon", "a;;;b" }, Good { "DigitsBeforeTriple", "7;;;b" },
        Good { "NonAscii", "Jos\xC3\xA9 \xC3\x85str\xC3\xB6m" }),
    [](const auto& info) { return std::string(info.param.what); });

// With equal sizes, a mix-up of kinds would not show in the lengths. Each photo is filled with its
// own letter instead, read 2 bytes past its offset to skip the opening marker.
TEST(MessageParser, FourPhotosOfOneSizeKeepTheirKinds)
{
    std::string m = "QuorvantelisSendData;Dupont Jean;VISAGE;10;GROSPLAN;10;ECARTEUR;10;ECARTEUR2;10;;;" + Jpeg(10, 'v')
        + Jpeg(10, 'g') + Jpeg(10, 'e') + Jpeg(10, 'f');
    auto p = ParseMessage(Bytes(m));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.name, "Dupont Jean");
    ASSERT_EQ(p.photos.size(), 4u);
    const char* kinds[] = { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.photos[i].kind, kinds[i]);
        EXPECT_EQ(m[p.photos[i].offset + 2], "vgef"[i]);
    }
}

// The reason is a piece of the error text, not the whole of it, so the wording around it can
// change freely.
struct Bad {
    const char* what;
    std::string message;
    Refusal refusal;
    const char* reason;
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.what; }

class MessageParserRefuses : public ::testing::TestWithParam<Bad> { };

TEST_P(MessageParserRefuses, WithItsReason)
{
    auto p = ParseMessage(Bytes(GetParam().message));
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.refusal, GetParam().refusal) << p.error;
    EXPECT_NE(p.error.find(GetParam().reason), std::string::npos) << p.error;
}

// A header that promises four photos of 10 bytes each, used to build messages that stop too early.
const std::string four = "QuorvantelisSendData;Dupont Jean;VISAGE;10;GROSPLAN;10;ECARTEUR;10;ECARTEUR2;10;;;";

// Sizes must account for every byte: one too many or one too few is refused. "-5" is not a number
// in digits, so no group is seen and the header has no end, whereas 2 to the 63rd and "010" are
// seen as groups and refused as sizes. The long headers lie on both sides of the 65536-byte limit:
// 21 + 4 x 16300 = 65221 bytes is searched in full, 21 + 4 x 17000 = 68021 is too long. NotJpeg is
// for messages whose sizes do add up.
INSTANTIATE_TEST_SUITE_P(Messages, MessageParserRefuses,
    ::testing::Values(Bad { "Empty", "", Refusal::Malformed, "empty message" },
        Bad { "ForeignTag", "Other;A;VISAGE;10;;;" + Jpeg(10), Refusal::Malformed, "no transfer tag" },
        Bad { "NoHeaderEnd", "QuorvantelisSendData;A;VISAGE;10;" + Jpeg(10), Refusal::Malformed, "header's end" },
        Bad { "SizeTooLarge", "QuorvantelisSendData;A;VISAGE;11;;;" + Jpeg(10), Refusal::Malformed, "do not add up" },
        Bad { "SizeTooSmall", "QuorvantelisSendData;A;VISAGE;9;;;" + Jpeg(10), Refusal::Malformed, "do not add up" },
        Bad { "CutRightAfterTheHeader", four, Refusal::Malformed, "do not add up" },
        Bad { "CutAfterTheThirdPhoto", four + Jpeg(10) + Jpeg(10) + Jpeg(10), Refusal::Malformed, "do not add up" },
        Bad { "MoreThanTheSizes", "QuorvantelisSendData;A;VISAGE;10;;;" + Jpeg(10) + "x", Refusal::Malformed, "do not add up" },
        Bad { "NegativeSize", "QuorvantelisSendData;A;VISAGE;-5;;;", Refusal::Malformed, "header's end" },
        Bad { "SizeTwoToThe63", "QuorvantelisSendData;A;VISAGE;9223372036854775808;;;", Refusal::Malformed, "not a size" },
        Bad { "LeadingZeroSize", "QuorvantelisSendData;A;VISAGE;010;;;" + Jpeg(10), Refusal::Malformed, "not a size" },
        Bad { "UnknownKindOnly", "QuorvantelisSendData;A;PORTRAIT;10;;;" + Jpeg(10), Refusal::Malformed, "header's end" },
        Bad { "NoPhoto", "QuorvantelisSendData;Test;;;", Refusal::Malformed, "header's end" },
        Bad { "KindTwice", "QuorvantelisSendData;A;VISAGE;10;VISAGE;10;;;" + Jpeg(10) + Jpeg(10), Refusal::Malformed, "VISAGE twice" },
        Bad { "EmptyName", "QuorvantelisSendData;;VISAGE;10;;;" + Jpeg(10), Refusal::Malformed, "empty name" },
        Bad { "HeaderBomb", "QuorvantelisSendData;" + Repeat("A;1;", 16300), Refusal::Malformed, "header's end" },
        Bad { "HeaderOver64KB", "QuorvantelisSendData;" + Repeat("A;1;", 17000), Refusal::Malformed, "first 65536 bytes" },
        Bad { "SemicolonFlood", "QuorvantelisSendData;" + std::string(65000, ';'), Refusal::Malformed, "header's end" },
        Bad { "NotAJpeg", "QuorvantelisSendData;A;VISAGE;10;;;" + std::string(10, 'x'), Refusal::NotJpeg, "not a whole JPEG" },
        Bad { "JpegWithoutItsEnd", "QuorvantelisSendData;A;VISAGE;10;;;\xFF\xD8" + std::string(8, 'x'), Refusal::NotJpeg,
            "not a whole JPEG" }),
    [](const auto& info) { return std::string(info.param.what); });

// Fed a byte at a time, the scanner finds the same header as at once, and
// only once its last byte is there.
TEST(HeaderScanner, FindsTheHeaderAsItArrives)
{
    // The ";;;" inside the name is a false end, so the scanner must still ask for more when it has
    // read only that far.
    std::string header = "QuorvantelisSendData;a;;;b;VISAGE;12;ECARTEUR2;3;;;";
    std::string all = header + "rest";
    // One scanner is kept for the whole loop, so whatever it remembers from a shorter prefix must
    // still hold for the next.
    HeaderScanner scanner;
    for (std::size_t n = 0; n <= all.size(); ++n) {
        auto h = scanner.Scan(std::string_view(all).substr(0, n), false);
        if (n < header.size()) {
            ASSERT_EQ(h.state, base::Header::State::NeedMore) << n << " " << h.error;
            continue;
        }
        ASSERT_EQ(h.state, base::Header::State::Complete) << n;
        EXPECT_EQ(h.name, "a;;;b");
        EXPECT_EQ(h.size, header.size());
        // The sum of the two sizes, 12 + 3; the second photo starts 12 bytes after the header.
        EXPECT_EQ(h.dataSize, 15u);
        ASSERT_EQ(h.photos.size(), 2u);
        EXPECT_EQ(h.photos[1].kind, "ECARTEUR2");
        EXPECT_EQ(h.photos[1].offset, header.size() + 12);
        break;
    }
    // A foreign tag is known as soon as its first byte differs.
    EXPECT_EQ(HeaderScanner().Scan("Quorx", false).state, base::Header::State::Refused);
}

}
