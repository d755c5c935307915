/*
 * Drives the message header, the verdict line, the discovery text rule, the JPEG comment mark and
 * the digest, mostly through tables of named cases. Message builds a header from a name and photo
 * groups and appends the photo bytes; ParseMessage and HeaderScanner then have to give back what
 * went in. Verdict lines make the same round trip through StoredLine or RefusedLine and
 * ReadVerdictLine, while hand-written near misses must be refused. The translation check also
 * needs the environment variable QV_RESOURCES, naming the folder that holds the translations.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/JpegComment.h"
#include "base/MessageParser.h"
#include "base/PhotoKinds.h"
#include "base/Sha256.h"
#include "base/Verdict.h"
#include "base/Wire.h"

// What the application writes is what the station reads, and the other way
// round: each case goes through the writing end and then the reading end.

namespace {

namespace Wire = base::Wire;

// The span only points into s, so the string must stay alive and unchanged while the span is in
// use.
std::span<const std::uint8_t> Span(const std::string& s)
{
    return { reinterpret_cast<const std::uint8_t*>(s.data()), s.size() };
}

// n is the whole size, markers included: Jpeg(10, 'a') is FF D8, six times 'a', FF D9. It must be
// at least 4, because n - 4 is unsigned and would wrap round to a huge count.
std::string Jpeg(std::size_t n, char fill)
{
    return "\xFF\xD8" + std::string(n - 4, fill) + "\xFF\xD9";
}

// The message the application sends: the built header, then the photos.
std::string Message(const std::string& name, const std::vector<std::pair<std::string_view, std::string>>& photos)
{
    std::vector<Wire::PhotoGroup> groups;
    std::string data;
    // Groups and data grow in the same loop, so the sizes announced in the header stand in the
    // same order as the bytes behind it.
    for (auto& [kind, bytes] : photos) {
        groups.push_back({ kind, bytes.size() });
        data += bytes;
    }
    return Wire::Header(name, groups) + data;
}

struct MessageCase {
    const char* what;
    std::string name;
    std::vector<std::pair<std::string_view, std::string>> photos;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

class BuiltMessages : public ::testing::TestWithParam<MessageCase> { };

TEST_P(BuiltMessages, AreReadBackWholeAtOnceAndInPieces)
{
    auto& c = GetParam();
    std::string m = Message(c.name, c.photos);
    // A name that ends like a photo group doesn't survive the trip, so such a name belongs in the
    // NameRule table and stops the test here.
    ASSERT_FALSE(Wire::NameEndsLikeAPhoto(c.name));

    auto parsed = base::ParseMessage(Span(m));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.name, c.name);
    ASSERT_EQ(parsed.photos.size(), c.photos.size());
    for (std::size_t i = 0; i < c.photos.size(); ++i) {
        EXPECT_EQ(parsed.photos[i].kind, c.photos[i].first);
        // Offsets count from the start of the whole message, header included, which is why they
        // index m and not the photo data alone.
        EXPECT_EQ(m.substr(parsed.photos[i].offset, parsed.photos[i].size), c.photos[i].second);
    }

    // As the bytes come in, one at a time, the header is found where it ends.
    base::HeaderScanner scanner;
    std::size_t headerSize = parsed.headerSize;
    // One scanner sees ever longer prefixes of the same message. Even one byte short of headerSize
    // it must ask for more: a header taken as complete too early would lose photo groups or count
    // header bytes as photo data.
    for (std::size_t n = 1; n <= headerSize; ++n) {
        auto h = scanner.Scan(std::string_view(m).substr(0, n), false);
        if (n < headerSize) {
            ASSERT_EQ(h.state, base::Header::State::NeedMore) << n << ": " << h.error;
        } else {
            ASSERT_EQ(h.state, base::Header::State::Complete);
            EXPECT_EQ(h.name, c.name);
        }
    }

    // The log's form carries the same groups and not the name.
    std::vector<Wire::PhotoGroup> groups;
    for (auto& [kind, bytes] : c.photos)
        groups.push_back({ kind, bytes.size() });
    auto masked = Wire::MaskedHeader(c.name, groups);
    // The expected tail is a header built with an empty name, less the tag and the two characters
    // after it, so it holds the groups and nothing that depends on the case's name.
    EXPECT_TRUE(masked.ends_with(Wire::Header("", groups).substr(Wire::TRANSFER_TAG.size() + 2)));
    // The size is in bytes, not characters: the name in NonAsciiName has 8 characters and is
    // logged as 14 bytes.
    EXPECT_NE(masked.find("<name: " + std::to_string(c.name.size()) + " bytes>"), std::string::npos);
    // A name of three bytes or fewer could turn up in the masked text by chance, so its absence
    // would prove nothing.
    if (c.name.size() > 3) {
        EXPECT_EQ(masked.find(c.name), std::string::npos);
    }
}

// Some cases aim at a wrong split. SemicolonsInTheName puts the separator into the name, ECARTEUR2
// begins with the whole of ECARTEUR, and the 16 photo bytes of the last case contain what looks
// like a group and a header end, which must stay photo data because the real header ended before
// them.
INSTANTIATE_TEST_SUITE_P(Wire, BuiltMessages,
    ::testing::Values(MessageCase { "OnePhoto", "Dupont Marie", { { "VISAGE", Jpeg(10, 'a') } } },
        MessageCase { "AllFourInOrder", "Dupont Marie",
            { { "VISAGE", Jpeg(10, 'a') }, { "GROSPLAN", Jpeg(300, 'b') }, { "ECARTEUR", Jpeg(4, 'c') },
                { "ECARTEUR2", Jpeg(1234, ';') } } },
        MessageCase { "KindsLeftOut", "Martin", { { "GROSPLAN", Jpeg(8, 'b') }, { "ECARTEUR2", Jpeg(9, 'd') } } },
        MessageCase { "SemicolonsInTheName", "Dupont;Marie;;x", { { "ECARTEUR", Jpeg(6, 'c') } } },
        MessageCase { "AKindInsideTheName", "VISAGE;Marie", { { "VISAGE", Jpeg(6, 'c') } } },
        MessageCase { "NonAsciiName", "Jos\xC3\xA9 \xE6\x9D\x8E \xF0\x9F\x98\x80", { { "VISAGE", Jpeg(7, 'a') } } },
        MessageCase { "PhotoBytesLikeAHeaderEnd", "Dupont", { { "VISAGE", "\xFF\xD8;VISAGE;4;;;\xFF\xD9" } } }),
    [](const auto& info) { return std::string(info.param.what); });

// The application's name rule and the station's reading agree: a name the
// rule lets through comes back whole, one it stops does not.
struct NameCase {
    const char* what;
    std::string name;
    bool stopped;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class NameRule : public ::testing::TestWithParam<NameCase> { };

TEST_P(NameRule, AgreesWithTheStationsReading)
{
    auto& c = GetParam();
    EXPECT_EQ(Wire::NameEndsLikeAPhoto(c.name), c.stopped);
    // The name is tried before each kind, since a group at its end has to be caught whichever
    // photo follows. A stopped name may fail to parse or come back shortened; both count as not
    // read back.
    for (auto kind : base::PHOTO_KINDS) {
        auto parsed = base::ParseMessage(Span(Message(c.name, { { kind, Jpeg(5, 'x') } })));
        EXPECT_EQ(parsed.ok && parsed.name == c.name, !c.stopped) << kind << ": " << parsed.error << " '" << parsed.name << "'";
    }
}

// A name is stopped for a known kind, a semicolon and a usable size after some other text.
// ECARTEUR2;7 passes because nothing stands before the group, and thirty digits pass because no
// 64-bit size has that many.
INSTANTIATE_TEST_SUITE_P(Wire, NameRule,
    ::testing::Values(NameCase { "Plain", "Dupont Marie", false }, NameCase { "EndsInAGroup", "Dupont;VISAGE;12", true },
        NameCase { "IsAGroupAlone", "ECARTEUR2;7", false }, NameCase { "EndsInAnotherKind", "a;ECARTEUR;0", true },
        NameCase { "SizeWithALeadingZero", "a;GROSPLAN;012", true },
        NameCase { "HoldsAHeaderEnd", "a;VISAGE;12;;;b", true }, NameCase { "EndsInAGroupAndItsEnd", "a;VISAGE;12;;", true },
        NameCase { "GroupWithoutSize", "a;VISAGE;", false }, NameCase { "LowerCaseKind", "a;visage;12", false },
        NameCase { "UnknownKind", "a;VISAGE3;12", false }, NameCase { "SizeNotDigits", "a;VISAGE;1x", false },
        NameCase { "TooManyDigitsForASize", "a;VISAGE;" + std::string(30, '1'), false },
        NameCase { "TripleSemicolon", "a;;;b", false }, NameCase { "GroupNotLast", "a;VISAGE;12;b", false }),
    [](const auto& info) { return std::string(info.param.what); });

// Verdict lines: what the station writes, and what the application takes.
struct VerdictCase {
    const char* what;
    std::string line;
    bool read;
    // The fields from here on are compared only when read is true; for a refused line they are
    // fillers.
    bool stored { false };
    std::size_t photos { 0 };
    std::string reason {};
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.what; }

class VerdictLines : public ::testing::TestWithParam<VerdictCase> { };

// This is the digest of "abc", but only its form matters to the verdict lines: 64 lowercase hex
// digits.
const std::string SHA = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST_P(VerdictLines, AreReadOnlyInTheFormsTheStationWrites)
{
    auto& c = GetParam();
    auto v = base::ReadVerdictLine(c.line);
    ASSERT_EQ(v.has_value(), c.read);
    // A line that was rightly refused has no fields to compare, and reading through the empty
    // optional would be undefined.
    if (!v)
        return;
    EXPECT_EQ(v->stored, c.stored);
    if (c.stored) {
        EXPECT_EQ(v->photos, c.photos);
        EXPECT_EQ(v->sha256, SHA);
    } else {
        EXPECT_EQ(v->reason, c.reason);
    }
}

// Each refused line departs from a good one in a single point. One line feed at the end may be
// there or not, but a second one or a carriage return spoils the line. The reason is judged by its
// form, not against a list: not-paired is handed on as it is, while an empty word, a capital or a
// space is refused.
INSTANTIATE_TEST_SUITE_P(Wire, VerdictLines,
    ::testing::Values(VerdictCase { "Stored", "QuorvantelisStored;4;" + SHA + ";;\n", true, true, 4, "" },
        VerdictCase { "StoredWithoutLineEnd", "QuorvantelisStored;1;" + SHA + ";;", true, true, 1, "" },
        VerdictCase { "Refused", "QuorvantelisRefused;no-space;;\n", true, false, 0, "no-space" },
        VerdictCase { "RefusedForAWordNotKnownHere", "QuorvantelisRefused;not-paired;;\n", true, false, 0, "not-paired" },
        VerdictCase { "CountWithALeadingZero", "QuorvantelisStored;04;" + SHA + ";;\n", false, false, 0, "" },
        VerdictCase { "CountZero", "QuorvantelisStored;0;" + SHA + ";;\n", false, false, 0, "" },
        VerdictCase { "CountSigned", "QuorvantelisStored;+4;" + SHA + ";;\n", false, false, 0, "" },
        VerdictCase { "CountMissing", "QuorvantelisStored;;" + SHA + ";;\n", false, false, 0, "" },
        VerdictCase { "DigestUpperCase", "QuorvantelisStored;4;BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD;;\n", false, false, 0, "" },
        VerdictCase { "DigestShort", "QuorvantelisStored;4;" + SHA.substr(1) + ";;\n", false, false, 0, "" },
        VerdictCase { "DigestLong", "QuorvantelisStored;4;" + SHA + "0;;\n", false, false, 0, "" },
        VerdictCase { "ExtraField", "QuorvantelisStored;4;" + SHA + ";x;;\n", false, false, 0, "" },
        VerdictCase { "TwoLineEnds", "QuorvantelisStored;4;" + SHA + ";;\n\n", false, false, 0, "" },
        VerdictCase { "CarriageReturn", "QuorvantelisStored;4;" + SHA + ";;\r\n", false, false, 0, "" },
        VerdictCase { "NoEnd", "QuorvantelisStored;4;" + SHA, false, false, 0, "" },
        VerdictCase { "ReasonEmpty", "QuorvantelisRefused;;;\n", false, false, 0, "" },
        VerdictCase { "ReasonUpperCase", "QuorvantelisRefused;Busy;;\n", false, false, 0, "" },
        VerdictCase { "ReasonWithASpace", "QuorvantelisRefused;no space;;\n", false, false, 0, "" },
        VerdictCase { "OtherTag", "QuorvantelisStoredX;4;" + SHA + ";;\n", false, false, 0, "" }, VerdictCase { "Empty", "", false, false, 0, "" }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Verdict, EveryLineTheStationWritesReadsBackAsWritten)
{
    // 10 makes the count two digits long, with a zero that is not a leading one and so must be
    // accepted.
    for (std::size_t photos : { 1u, 2u, 4u, 10u }) {
        auto v = base::ReadVerdictLine(base::StoredLine(photos, SHA));
        ASSERT_TRUE(v && v->stored) << photos;
        EXPECT_EQ(v->photos, photos);
        EXPECT_EQ(v->sha256, SHA);
    }
    // The refusals are listed by hand, here and again in the translation test below. A new one is
    // covered only when it is added to both lists.
    for (auto r : { base::Refusal::TooLarge, base::Refusal::Malformed, base::Refusal::NotJpeg, base::Refusal::NoSpace,
             base::Refusal::CannotStore, base::Refusal::Busy, base::Refusal::TooSlow }) {
        auto v = base::ReadVerdictLine(base::RefusedLine(r));
        ASSERT_TRUE(v && !v->stored) << base::RefusalName(r);
        EXPECT_EQ(base::RefusalNamed(v->reason), r);
    }
}

// Every refusal the station can give has its own words in every language
// the application speaks, and the words for a reason not listed exist too.
TEST(Verdict, EveryRefusalHasTranslatedWords)
{
    const char* resources = std::getenv("QV_RESOURCES");
    // This has to end the test, because a path can't be built from a null pointer.
    ASSERT_NE(resources, nullptr);
    std::ifstream in(std::filesystem::path(resources) / "translations.data.xml");
    std::string xml((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(xml.empty());
    auto count = [&](std::string_view label) {
        std::size_t n = 0;
        // The closing quote is part of the search text, so a label isn't counted inside a longer
        // one that begins the same way.
        std::string needle = "label=\"" + std::string(label) + "\"";
        for (auto at = xml.find(needle); at != std::string::npos; at = xml.find(needle, at + 1))
            ++n;
        return n;
    };
    // The number of languages isn't written down anywhere here. It is taken from how often the
    // fallback label occurs, and every other label must then occur just as often: with three
    // languages, three times each.
    std::size_t languages = count("SEND_REASON_OTHER");
    ASSERT_GT(languages, 1u);
    std::vector<std::string_view> labels;
    for (auto r : { base::Refusal::TooLarge, base::Refusal::Malformed, base::Refusal::NotJpeg, base::Refusal::NoSpace,
             base::Refusal::CannotStore, base::Refusal::Busy, base::Refusal::TooSlow }) {
        auto label = base::ReasonLabel(base::RefusalName(r));
        EXPECT_NE(label, "SEND_REASON_OTHER") << base::RefusalName(r);
        EXPECT_EQ(count(label), languages) << label;
        // Each label is compared with all those before it, so two refusals sharing one label are
        // found wherever they stand in the list.
        for (auto seen : labels)
            EXPECT_NE(seen, label) << "two reasons in the same words";
        labels.push_back(label);
    }
    EXPECT_EQ(base::ReasonLabel("something-new"), "SEND_REASON_OTHER");
}

// The discovery texts: one rule, so that the application never sends what
// the station would refuse to start with, and the other way round.
struct TextCase {
    const char* what;
    std::string text;
    bool good;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class DiscoveryTexts : public ::testing::TestWithParam<TextCase> { };

TEST_P(DiscoveryTexts, OneRuleForBothEnds)
{
    // An empty answer means the text is good; otherwise the answer names the problem and doubles
    // as the failure message.
    EXPECT_EQ(Wire::DiscoveryTextProblem(GetParam().text).empty(), GetParam().good) << Wire::DiscoveryTextProblem(GetParam().text);
}

// The limit lies between 256 and 257 bytes. U+0080 to U+009F are control characters and refused,
// and U+00A0, the next code point, is allowed when written as C2 A0 but not as the bare byte A0.
// Some literals are split in two because a following b would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(Wire, DiscoveryTexts,
    ::testing::Values(TextCase { "Default", std::string(Wire::DEFAULT_DISCOVERY_REQUEST), true },
        TextCase { "NonAscii", "Quorvant\xC3\xA9lis \xF0\x9F\x98\x80", true }, TextCase { "Longest", std::string(256, 'a'), true },
        TextCase { "TooLong", std::string(257, 'a'), false }, TextCase { "Empty", "", false },
        TextCase { "Semicolon", "a;b", false }, TextCase { "Tab", "a\tb", false }, TextCase { "Delete", "a\x7F", false },
        TextCase { "NextLine", "a\xC2\x85" "b", false }, TextCase { "FirstC1", "\xC2\x80", false },
        TextCase { "LastC1", "\xC2\x9F", false }, TextCase { "NoBreakSpace", "a\xC2\xA0" "b", true },
        TextCase { "Windows1252NoBreakSpace", "a\xA0" "b", false }, TextCase { "Surrogate", "\xED\xA0\x80", false }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Wire, TheDefaultsAreValidDiscoveryTexts)
{
    EXPECT_EQ(Wire::DiscoveryTextProblem(Wire::DEFAULT_DISCOVERY_REQUEST), "");
    EXPECT_EQ(Wire::DiscoveryTextProblem(Wire::DEFAULT_DISCOVERY_ANSWER_PREFIX), "");
    EXPECT_NE(Wire::DEFAULT_DISCOVERY_PORT, Wire::DEFAULT_TRANSFER_PORT);
}

// The test camera's mark as the application writes it, found by the station
// wherever it stands before the image data.
std::string WithSegments(const std::vector<std::string>& segments)
{
    // The pieces follow the start marker in the order given with nothing put between them, so a
    // case can pass a bare FF as a fill byte.
    std::string out = "\xFF\xD8";
    for (auto& s : segments)
        out += s;
    return out + "\xFF\xDA\x00\x02" "data\xFF\xD9";
}

std::string Segment(unsigned char marker, const std::string& body)
{
    // A JPEG segment's length counts its own two bytes but not the marker, high byte first: a body
    // of 14 bytes gives 16, written 00 10. The body can be at most 65533 bytes, or the length no
    // longer fits.
    std::size_t n = body.size() + 2;
    return std::string("\xFF") + char(marker) + char(n >> 8) + char(n & 0xFF) + body;
}

std::string Comment(std::string_view text)
{
    auto s = base::CommentSegment(text);
    return { s.begin(), s.end() };
}

struct MarkCase {
    const char* what;
    std::string jpeg;
    bool marked;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.what; }

class TestCameraMark : public ::testing::TestWithParam<MarkCase> { };

TEST_P(TestCameraMark, IsFoundBeforeTheImageData)
{
    EXPECT_EQ(base::HasTestCameraComment(Span(GetParam().jpeg)), GetParam().marked);
}

const std::string MARK = Comment(base::TEST_CAMERA_COMMENT);
// The explicit 14 is needed because the body contains zero bytes; without it the string would end
// after JFIF.
const std::string APP0 = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));

// The mark counts only where walking from segment to segment arrives at it. In
// SegmentLongerThanTheFile the first segment claims 65535 bytes, so the mark behind it is never
// reached as a segment, although its bytes are in the file.
INSTANTIATE_TEST_SUITE_P(Wire, TestCameraMark,
    ::testing::Values(MarkCase { "RightAfterTheStart", WithSegments({ MARK, APP0 }), true },
        MarkCase { "AfterAnApp0", WithSegments({ APP0, MARK }), true },
        MarkCase { "AfterTablesAndAnotherComment", WithSegments({ APP0, Segment(0xDB, std::string(65, '\1')), Comment("other"), MARK }), true },
        MarkCase { "AfterFillBytes", WithSegments({ APP0, "\xFF", MARK }), true },
        MarkCase { "NoComment", WithSegments({ APP0 }), false },
        MarkCase { "AnotherComment", WithSegments({ APP0, Comment("Quorvantelis") }), false },
        MarkCase { "OnlyInTheImageData", WithSegments({ APP0 }) + MARK, false },
        MarkCase { "SegmentLongerThanTheFile", "\xFF\xD8\xFF\xE0\xFF\xFF" + MARK, false },
        MarkCase { "NotAJpeg", "xx" + MARK, false }),
    [](const auto& info) { return std::string(info.param.what); });

// The digest both ends compare: the same whole or fed in any pieces.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    // The second photo makes the message longer than 65536 bytes, so even the largest piece size
    // below needs two updates.
    std::string m = Message("Dupont", { { "VISAGE", Jpeg(1000, 'a') }, { "GROSPLAN", Jpeg(70000, 'b') } });
    std::string whole = base::Sha256Hex(Span(m));
    // 63, 64 and 65 lie on either side of the 64-byte block, where a partly filled block is
    // carried over, just filled or overrun.
    for (std::size_t piece : { 1u, 63u, 64u, 65u, 4096u, 65536u }) {
        // Each piece size starts a new digest, so nothing fed in an earlier round can reach this
        // one.
        base::Sha256 d;
        for (std::size_t at = 0; at < m.size(); at += piece)
            d.Update(Span(m).subspan(at, std::min(piece, m.size() - at)));
        EXPECT_EQ(d.FinishHex(), whole) << piece;
    }
    auto v = base::ReadVerdictLine(base::StoredLine(2, whole));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->sha256, whole);
}

}
