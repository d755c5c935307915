/*
 * Tests how DicomWriter turns a set of JPEG photos into DICOM objects. Most tests encode a small
 * generated set, write it to a temporary folder and load it again with DCMTK, so they check what a
 * reader finds in the file and not the writer's own state. They cover the encapsulated frame, UIDs
 * and numbering, dates and capture times, names and IDs, skipped photos, and the marks for test
 * cameras and unpaired senders. Tests that depend on local time change TZ for the whole process
 * and must put it back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "tests/station/dicom/DicomFixtures.h"
#include "tests/support/TempDir.h"
#include "tools/station/SetStore.h"
#include "tools/station/dicom/DicomStation.h"
#include "tools/station/dicom/DicomWriter.h"
#include "tools/station/dicom/UidRoot.h"

namespace fs = std::filesystem;
using station::dicom::DicomPhoto;
using station::dicom::DicomSet;
using station::dicom::DicomWriter;
using station::dicom::UidRoot;

namespace {

// A fixed root, so that the tests can check the prefix of each generated UID.
const std::string ROOT = "1.2.826.0.1.3680043.10.999";

// Returns all values of an attribute as one string, or an empty one when the attribute is missing.
// A comparison with "" therefore cannot tell missing from empty; where that matters, the tests use
// tagExists.
std::string Text(DcmItem& item, const DcmTagKey& tag)
{
    OFString v;
    item.findAndGetOFStringArray(tag, v);
    return v.c_str();
}

// The first fragment of the encapsulated pixel data, as read by DCMTK.
std::vector<std::uint8_t> Frame(DcmDataset& d)
{
    DcmElement* e = nullptr;
    if (d.findAndGetElement(DCM_PixelData, e).bad())
        return {};
    auto* pixels = static_cast<DcmPixelData*>(e);
    DcmPixelSequence* seq = nullptr;
    // Asks for the JPEG Baseline representation that was loaded, so nothing is decoded or
    // compressed again on the way.
    if (pixels->getEncapsulatedRepresentation(EXS_JPEGProcess1, nullptr, seq).bad() || !seq)
        return {};
    DcmPixelItem* item = nullptr;
    // Item 0 of an encapsulated sequence is the offset table and item 1 the first fragment.
    // Requiring exactly two items means that a frame split over several fragments comes back empty
    // and fails the comparison.
    if (seq->card() != 2 || seq->getItem(item, 1).bad())
        return {};
    Uint8* bytes = nullptr;
    item->getUint8Array(bytes);
    // Copied, because the bytes belong to the dataset and go with it.
    return { bytes, bytes + item->getLength() };
}

// Write takes a directory descriptor and uses the object's own file name. The ASSERT ends only
// this helper, so after a failed open the caller goes on and fails when it loads the file.
void WriteAll(const DicomSet& set, const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (auto& o : set.objects)
        DicomWriter::Write(fd, o);
    ::close(fd);
}

// One JPEG shape and the attributes expected for it. The label becomes part of the test's name, so
// it may hold only letters and digits.
struct FrameCase {
    const char* label;
    int width, height, sampling;
    int samples;
    const char* photometric;
};

// GoogleTest finds this by its name and prints the label instead of the raw bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.label; }

class DicomFrameTest : public ::testing::TestWithParam<FrameCase> { };

// Every three-component JPEG is YBR_FULL_422 whatever its sampling; the
// frame is the JPEG byte for byte, padded to even length only.
TEST_P(DicomFrameTest, EncapsulatesTheJpegAsReceived)
{
    auto c = GetParam();
    qvtest::TempDir dir;
    auto jpeg = qvtest::MakeJpeg(c.width, c.height, c.sampling);
    // Both parities of length: the pad byte must be there exactly when odd.
    for (std::size_t extra : { 0, 1 }) {
        SCOPED_TRACE(extra);
        auto bytes = jpeg;
        // Gives the file the wanted parity: with extra 1, a JPEG of 700 bytes grows to 701, and
        // one of 701 stays as it is. The byte goes in before the last two, which are the EOI
        // marker.
        if ((bytes.size() & 1) != extra)
            bytes.insert(bytes.end() - 2, 0xFF); // a fill byte before EOI keeps it a valid JPEG
        std::vector<DicomPhoto> photos { { "VISAGE", bytes } };
        auto set = DicomWriter(ROOT).Encode("Dupont Jean", photos, std::chrono::system_clock::now());
        ASSERT_EQ(set.objects.size(), 1u);
        // A folder for each parity, because both rounds write VISAGE.dcm and Write refuses to
        // replace a file.
        fs::path folder = dir / std::to_string(extra);
        fs::create_directory(folder);
        WriteAll(set, folder);

        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile((folder / "VISAGE.dcm").c_str()).good());
        EXPECT_EQ(Text(*file.getMetaInfo(), DCM_TransferSyntaxUID), "1.2.840.10008.1.2.4.50");
        EXPECT_EQ(Text(*file.getMetaInfo(), DCM_MediaStorageSOPClassUID), "1.2.840.10008.5.1.4.1.1.77.1.4");
        auto& d = *file.getDataset();
        EXPECT_EQ(Text(d, DCM_PhotometricInterpretation), c.photometric);
        EXPECT_EQ(Text(d, DCM_SamplesPerPixel), std::to_string(c.samples));
        EXPECT_EQ(Text(d, DCM_Rows), std::to_string(c.height));
        EXPECT_EQ(Text(d, DCM_Columns), std::to_string(c.width));
        auto frame = Frame(d);
        auto expected = bytes;
        // An odd JPEG gets one zero byte at the end, since DICOM values have even length. An even
        // one must come back unchanged.
        if (expected.size() & 1)
            expected.push_back(0);
        EXPECT_TRUE(frame == expected) << "frame of " << frame.size() << " bytes, JPEG of " << bytes.size();
        // The photo as the camera compressed it: lossy, by JPEG.
        EXPECT_EQ(Text(d, DCM_LossyImageCompression), "01");
        EXPECT_EQ(Text(d, DCM_LossyImageCompressionMethod), "ISO_10918_1");
        // Uncompressed size over JPEG size: 33 x 17 pixels with 3 samples are 1683 bytes, so a
        // JPEG of 561 bytes would give 3.00. The padding byte does not count. The value is stored
        // as decimal text, hence the tolerance.
        double ratio = double(c.width) * c.height * c.samples / double(bytes.size());
        EXPECT_NEAR(std::stod(Text(d, DCM_LossyImageCompressionRatio)), ratio, 0.01);

        // On the disk, encapsulated pixel data is OB of undefined length
        // (explicit VR little endian: tag, "OB", two reserved bytes, FFFFFFFF).
        auto raw = qvtest::ReadBytes(folder / "VISAGE.dcm");
        const std::vector<std::uint8_t> element { 0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF };
        // Searches for the four tag bytes alone, then compares all twelve. A wrong VR or a defined
        // length thus fails with the VR that was found, not as a missing element.
        auto at = std::search(raw.begin(), raw.end(), element.begin(), element.begin() + 4);
        ASSERT_NE(at, raw.end()) << "no pixel data element";
        ASSERT_LE(std::size_t(raw.end() - at), raw.size());
        EXPECT_TRUE(std::equal(element.begin(), element.end(), at))
            << "pixel data element written as " << std::string(at + 4, at + 6);
    }
}

// The colour cases differ in sampling but expect the same photometric interpretation; only the
// grey one changes it and the sample count. Sizes such as 33 x 17 do not fill whole JPEG blocks,
// so they show that Rows and Columns hold the true size.
INSTANTIATE_TEST_SUITE_P(Samplings, DicomFrameTest,
    ::testing::Values(FrameCase { "c420", 33, 17, TJSAMP_420, 3, "YBR_FULL_422" },
        FrameCase { "c422", 16, 24, TJSAMP_422, 3, "YBR_FULL_422" },
        FrameCase { "c444", 40, 8, TJSAMP_444, 3, "YBR_FULL_422" },
        FrameCase { "gray", 9, 31, TJSAMP_GRAY, 1, "MONOCHROME2" }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DicomWriterTest, OneStudyOneSeriesInstancesInKindOrder)
{
    auto a = qvtest::MakeJpeg(16, 16, TJSAMP_420, 0, 1), b = qvtest::MakeJpeg(16, 16, TJSAMP_420, 0, 2),
         c = qvtest::MakeJpeg(16, 16, TJSAMP_420, 0, 3), d = qvtest::MakeJpeg(16, 16, TJSAMP_GRAY, 0, 4);
    // Given out of order: the instances still follow VISAGE, GROSPLAN, ECARTEUR, ECARTEUR2.
    std::vector<DicomPhoto> photos { { "ECARTEUR2", d }, { "GROSPLAN", b }, { "VISAGE", a }, { "ECARTEUR", c } };
    auto set = DicomWriter(ROOT).Encode("Dupont Jean", photos, std::chrono::system_clock::now());
    ASSERT_EQ(set.objects.size(), 4u);
    EXPECT_TRUE(set.skipped.empty());
    qvtest::TempDir dir;
    WriteAll(set, dir.Path());

    const char* kinds[] = { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };
    // In kind order, like the names above. The two ECARTEUR kinds share one region code, so only
    // the comment and the instance number tell them apart.
    const char* codes[] = { "89545001", "123851003", "74262004", "74262004" };
    // Starts with two UIDs and gains one per instance, 2 + 4 = 6. A UID used twice would leave the
    // set smaller.
    std::set<std::string> uids { set.studyUid, set.seriesUid };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kinds[i]);
        EXPECT_EQ(set.objects[i].kind, kinds[i]);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile((dir / (std::string(kinds[i]) + ".dcm")).c_str()).good());
        auto& ds = *file.getDataset();
        EXPECT_EQ(Text(ds, DCM_InstanceNumber), std::to_string(i + 1));
        EXPECT_EQ(Text(ds, DCM_StudyInstanceUID), set.studyUid);
        EXPECT_EQ(Text(ds, DCM_SeriesInstanceUID), set.seriesUid);
        EXPECT_EQ(Text(ds, DCM_SOPInstanceUID), set.objects[i].sopInstanceUid);
        EXPECT_EQ(Text(ds, DCM_Modality), "XC");
        EXPECT_EQ(Text(ds, DCM_SpecificCharacterSet), "ISO_IR 192");
        EXPECT_EQ(Text(ds, DCM_StudyDescription), "Clinical photographs");
        EXPECT_EQ(Text(ds, DCM_SeriesDescription), "Clinical photographs");
        EXPECT_NE(Text(ds, DCM_ImageComments).find(kinds[i]), std::string::npos);
        EXPECT_EQ(Text(ds, DCM_ImageLaterality), "U");
        EXPECT_EQ(Text(ds, DCM_PatientName), "Dupont Jean");
        EXPECT_EQ(Text(ds, DCM_PatientID), DicomWriter::PatientId("Dupont Jean"));
        EXPECT_EQ(Text(ds, DCM_IssuerOfPatientID), "QUORVANTELIS");
        EXPECT_EQ(Text(ds, DCM_SeriesNumber), "1");
        auto studyId = Text(ds, DCM_StudyID);
        EXPECT_FALSE(studyId.empty());
        EXPECT_LE(studyId.size(), 16u) << "an SH";
        // The study ID begins with the study date, eight digits, which leaves at most eight more
        // characters within the limit of 16.
        EXPECT_EQ(studyId.substr(0, 8), Text(ds, DCM_StudyDate));
        EXPECT_EQ(Text(ds, DCM_StudyDate).size(), 8u);
        // Sign, hours and minutes, as in +0200.
        EXPECT_EQ(Text(ds, DCM_TimezoneOffsetFromUTC).size(), 5u);
        DcmItem* region = nullptr;
        ASSERT_TRUE(ds.findAndGetSequenceItem(DCM_AnatomicRegionSequence, region, 0).good());
        EXPECT_EQ(Text(*region, DCM_CodeValue), codes[i]);
        EXPECT_EQ(Text(*region, DCM_CodingSchemeDesignator), "SCT");
        EXPECT_FALSE(Text(*region, DCM_CodeMeaning).empty());
        uids.insert(set.objects[i].sopInstanceUid);
    }
    EXPECT_EQ(uids.size(), 6u) << "study, series and each instance have a UID of their own";
    for (auto& u : uids) {
        EXPECT_TRUE(u.starts_with(ROOT + ".")) << u;
        EXPECT_TRUE(UidRoot::ValidUid(u)) << u;
    }
    // A second set of the same name: same patient, another study.
    auto again = DicomWriter(ROOT).Encode("Dupont Jean", photos, std::chrono::system_clock::now());
    // The patient ID follows from the name alone, but the study UID must be new for each call, or
    // two visits would merge into one study.
    EXPECT_NE(again.studyUid, set.studyUid);
}

// The local time of storing, with its offset from UTC.
TEST(DicomWriterTest, DatesAreLocalWithTheirOffset)
{
    const char* saved = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv.
    std::string keep = saved ? saved : "";
    ::setenv("TZ", "UTC-2", 1); // POSIX: two hours east of UTC
    ::tzset();
    auto jpeg = qvtest::MakeJpeg(8, 8, TJSAMP_444);
    std::vector<DicomPhoto> photos { { "VISAGE", jpeg } };
    // 2026-12-25 23:30:00.25 UTC is 01:30 on the 26th at +0200.
    auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798241400250LL));
    auto set = DicomWriter(ROOT).Encode("A", photos, when);
    // The zone is put back before the first ASSERT, which could leave the test early and let the
    // changed zone leak into later ones. A variable that was not set is removed, not set to an
    // empty string.
    if (saved)
        ::setenv("TZ", keep.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    qvtest::TempDir dir;
    WriteAll(set, dir.Path());
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile((dir / "VISAGE.dcm").c_str()).good());
    auto& d = *file.getDataset();
    EXPECT_EQ(Text(d, DCM_StudyDate), "20261226");
    // The quarter second is kept and written as six digits of microseconds.
    EXPECT_EQ(Text(d, DCM_StudyTime), "013000.250000");
    EXPECT_EQ(Text(d, DCM_TimezoneOffsetFromUTC), "+0200");
}

// Delimiters and control characters each become one space, and a two-byte control such as C2 85
// counts as one. Each invalid byte becomes U+FFFD, so FF C3 gives two of them. The limit is 64
// bytes, not letters, and cuts between characters: 61 letters and the three-byte euro sign make 64
// and stay, while 62 and the sign would make 65, so the sign goes.
TEST(DicomWriterTest, PatientName)
{
    struct Case {
        std::string received, expected;
    } cases[] = {
        { "Dupont Jean", "Dupont Jean" },
        { "Dupont^Jean=X\\Y", "Dupont Jean X Y" },
        { "Zoë Œil 李", "Zoë Œil 李" },
        { "bad \xFF\xC3 end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end" },
        { "tab\there\n", "tab here " },
        { "c1\xC2\x85next", "c1 next" },
        { std::string(64, 'a') + "b", std::string(64, 'a') },
        // 63 bytes then a two-byte letter: it does not fit whole, so it goes.
        { std::string(63, 'a') + "é", std::string(63, 'a') },
        { std::string(62, 'a') + "é", std::string(62, 'a') + "é" },
        { std::string(61, 'a') + "€", std::string(61, 'a') + "€" },
        { std::string(62, 'a') + "€", std::string(62, 'a') },
    };
    for (auto& c : cases)
        EXPECT_EQ(DicomWriter::PatientName(c.received), c.expected) << c.received;
}

// The ID is "QV-" and the first twelve hex digits of the SHA-256 of the name, so the same name
// gives the same ID again without any stored table.
TEST(DicomWriterTest, PatientIdIsDerivedFromTheReceivedBytes)
{
    // SHA-256("abc") = ba7816bf8f01cfea...
    EXPECT_EQ(DicomWriter::PatientId("abc"), "QV-ba7816bf8f01");
    // The received bytes, not the cleaned-up Patient's Name.
    EXPECT_NE(DicomWriter::PatientId("A^B"), DicomWriter::PatientId("A B"));
}

// What cannot be labelled JPEG Baseline gets no object; no photo, no study.
TEST(DicomWriterTest, SkipsWhatIsNotBaseline)
{
    auto baseline = qvtest::MakeJpeg(16, 16, TJSAMP_420);
    auto progressive = qvtest::MakeJpeg(16, 16, TJSAMP_420, TJFLAG_PROGRESSIVE);
    // Only the start and end markers: a JPEG with no frame header to read a size or a coding
    // process from.
    std::vector<std::uint8_t> noFrame { 0xFF, 0xD8, 0xFF, 0xD9 };
    std::vector<DicomPhoto> photos { { "VISAGE", progressive }, { "GROSPLAN", baseline }, { "ECARTEUR", noFrame } };
    auto set = DicomWriter(ROOT).Encode("A", photos, std::chrono::system_clock::now());
    ASSERT_EQ(set.objects.size(), 1u);
    EXPECT_EQ(set.objects[0].kind, "GROSPLAN");
    // GROSPLAN is second by kind, but the skipped VISAGE uses up no number, so the numbering of
    // instances has no gap.
    EXPECT_TRUE(set.objects[0].sopInstanceUid.ends_with(".3")) << "the first instance";
    // Each skipped photo leaves a line that starts with its kind, in kind order, so a log can say
    // which photo has no object.
    ASSERT_EQ(set.skipped.size(), 2u);
    EXPECT_TRUE(set.skipped[0].starts_with("VISAGE: "));
    EXPECT_TRUE(set.skipped[1].starts_with("ECARTEUR: "));

    // With no photo there is no study, and the empty UID tells the caller so.
    auto none = DicomWriter(ROOT).Encode("A", std::vector<DicomPhoto> {}, std::chrono::system_clock::now());
    EXPECT_TRUE(none.objects.empty());
    EXPECT_TRUE(none.studyUid.empty());
}

TEST(DicomWriterTest, WriteNeverReplacesAFile)
{
    auto jpeg = qvtest::MakeJpeg(8, 8, TJSAMP_444);
    std::vector<DicomPhoto> photos { { "VISAGE", jpeg } };
    auto set = DicomWriter(ROOT).Encode("A", photos, std::chrono::system_clock::now());
    qvtest::TempDir dir;
    // Takes the object's file name first, so the write below has to run into it.
    dir.Write("VISAGE.dcm", "mine");
    int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_THROW(DicomWriter::Write(fd, set.objects[0]), std::runtime_error);
    ::close(fd);
    // Still the four bytes of "mine": the failed write neither truncated nor replaced the file.
    EXPECT_EQ(qvtest::ReadBytes(dir / "VISAGE.dcm").size(), 4u);
}

}

namespace {

// Sets TZ for as long as it lives and puts the old state back, also when an exception leaves the
// scope. TZ belongs to the whole process, so no other thread should read the environment or use
// local time meanwhile.
class ZoneScope {
public:
    explicit ZoneScope(const char* tz)
    {
        // The value is copied before setenv can invalidate the pointer.
        if (const char* saved = std::getenv("TZ"))
            saved_ = saved;
        had_ = std::getenv("TZ") != nullptr;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string saved_;
    // Tells a TZ that was not set from one set to an empty string, which saved_ alone cannot do.
    bool had_ { false };
};

// The capture time from the photo's EXIF, in each form a camera writes it;
// without a usable one, the time of storing.
TEST(DicomWriterTest, CaptureTimesComeFromTheExif)
{
    // Content date and time are given in the station's zone, while the acquisition time keeps the
    // camera's clock and offset. Without a usable offset the camera's time is taken as it stands
    // and gets no suffix. Without a usable date, such as one with month 13, the time of storing
    // fills all three.
    struct Case {
        const char* label;
        std::string dateTime, offset;
        bool bigEndian;
        std::string contentDate, contentTime, acquisition;
    } cases[] = {
        { "same offset as the station", "2026:12:24 15:30:05", "+02:00", false, "20261224", "153005", "20261224153005+0200" },
        { "big-endian TIFF", "2026:12:24 15:30:05", "+02:00", true, "20261224", "153005", "20261224153005+0200" },
        // 23:10 at -05:00 is 04:10 UTC, 06:10 at the station's +02:00.
        { "another offset", "2026:12:24 23:10:00", "-05:00", false, "20261225", "061000", "20261224231000-0500" },
        { "no offset", "2026:12:24 08:00:00", "", false, "20261224", "080000", "20261224080000" },
        { "a malformed offset", "2026:12:24 08:00:00", "0200", false, "20261224", "080000", "20261224080000" },
        { "no date", "", "", false, "20261226", "013000.250000", "20261226013000.250000+0200" },
        { "a malformed date", "2026-12-24 08:00:00", "+02:00", false, "20261226", "013000.250000",
            "20261226013000.250000+0200" },
        { "month 13", "2026:13:24 08:00:00", "", false, "20261226", "013000.250000", "20261226013000.250000+0200" },
    };
    // Stored at 2026-12-25 23:30:00.25 UTC, 01:30 on the 26th at +0200.
    auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798241400250LL));
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto jpeg = qvtest::MakeJpeg(8, 8, TJSAMP_444);
        // An empty dateTime means a JPEG with no EXIF segment at all, not one with an empty date.
        if (!c.dateTime.empty())
            jpeg = qvtest::WithExif(jpeg, c.dateTime, c.offset, c.bigEndian);
        std::vector<DicomPhoto> photos { { "VISAGE", jpeg } };
        // Declared outside the block so that it survives the zone. Only Encode needs the changed
        // zone; the checks run with the old one restored.
        DicomSet set;
        {
            ZoneScope zone("UTC-2"); // POSIX: two hours east of UTC
            set = DicomWriter(ROOT).Encode("A", photos, when);
        }
        ASSERT_EQ(set.objects.size(), 1u) << "an EXIF segment is no reason to skip a photo";
        qvtest::TempDir dir;
        WriteAll(set, dir.Path());
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile((dir / "VISAGE.dcm").c_str()).good());
        auto& d = *file.getDataset();
        EXPECT_EQ(Text(d, DCM_ContentDate), c.contentDate);
        EXPECT_EQ(Text(d, DCM_ContentTime), c.contentTime);
        EXPECT_EQ(Text(d, DCM_AcquisitionDateTime), c.acquisition);
        // Study Time and the offset come from the time of storing and the station's zone, so they
        // are the same in each case, whatever the camera wrote.
        EXPECT_EQ(Text(d, DCM_StudyTime), "013000.250000") << "the study is still when it was stored";
        EXPECT_EQ(Text(d, DCM_TimezoneOffsetFromUTC), "+0200");
    }
}

// Photos of the test camera are of no patient, and their objects say so.
TEST(DicomWriterTest, TestCameraPhotosSaySo)
{
    auto jpeg = qvtest::MakeJpeg(8, 8, TJSAMP_444);
    // One set with both sorts of photo: the mark belongs to the photo, so it must appear in one
    // object and not spread to the other.
    std::vector<DicomPhoto> photos { { "VISAGE", jpeg, true }, { "GROSPLAN", jpeg, false } };
    auto set = DicomWriter(ROOT).Encode("A", photos, std::chrono::system_clock::now());
    qvtest::TempDir dir;
    WriteAll(set, dir.Path());
    DcmFileFormat test, real;
    ASSERT_TRUE(test.loadFile((dir / "VISAGE.dcm").c_str()).good());
    ASSERT_TRUE(real.loadFile((dir / "GROSPLAN.dcm").c_str()).good());
    EXPECT_EQ(Text(*test.getDataset(), DCM_IssuerOfPatientID), DicomWriter::TEST_CAMERA_ISSUER);
    // The comment says it in words for a person at a viewer, the issuer in a field that software
    // can test.
    EXPECT_NE(Text(*test.getDataset(), DCM_ImageComments).find("test camera"), std::string::npos);
    EXPECT_EQ(Text(*real.getDataset(), DCM_IssuerOfPatientID), DicomWriter::ISSUER);
    EXPECT_EQ(Text(*real.getDataset(), DCM_ImageComments).find("test camera"), std::string::npos);
}

}

namespace {

using station::dicom::AcquiringDevice;

// Expected unchanged in Device Serial Number, which has room for all 64 characters.
const std::string KEY = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The paired tablet is the acquiring device; a set nobody paired says so,
// beside the test camera's note when both apply.
TEST(DicomWriterTest, ObjectsNameTheSendingTablet)
{
    // stationName is the label after cleaning, or none when the attribute must be missing.
    // "Cabinet n°12" takes 13 bytes and its space is the 14th; the three-byte dash would end at
    // 17, past the limit of 16, so it is dropped and the space trimmed. A label with nothing
    // printable gives no station name, but the tablet still counts as paired and its key is
    // written.
    struct Case {
        const char* label;
        std::optional<AcquiringDevice> device;
        bool testCamera;
        std::optional<std::string> stationName; // none: no Station Name
        bool unpairedNote;
    } cases[] = {
        { "paired", AcquiringDevice { "Reception tablet", KEY }, false, "Reception tablet", false },
        { "unpaired", std::nullopt, false, std::nullopt, true },
        { "test camera, unpaired", std::nullopt, true, std::nullopt, true },
        { "test camera, paired", AcquiringDevice { "T", KEY }, true, "T", false },
        // 17 bytes with the dash: it cannot be cut inside, and the space before it goes.
        { "long label", AcquiringDevice { "Cabinet n°12 – Zoë", KEY }, false, "Cabinet n°12", false },
        { "exactly 16 bytes", AcquiringDevice { "Tablette de Zoë", KEY }, false, "Tablette de Zoë", false },
        { "controls and delimiter", AcquiringDevice { "  Tab\tlet\\2\xC2\x85\n", KEY }, false, "Tab let 2", false },
        { "not UTF-8", AcquiringDevice { "bad\xFFlabel", KEY }, false, "bad\xEF\xBF\xBDlabel", false },
        { "nothing printable", AcquiringDevice { "\t\n ", KEY }, false, std::nullopt, false },
    };
    auto jpeg = qvtest::MakeJpeg(8, 8, TJSAMP_444);
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<DicomPhoto> photos { { "GROSPLAN", jpeg, c.testCamera } };
        auto set = DicomWriter(ROOT).Encode("A", photos, std::chrono::system_clock::now(), c.device);
        qvtest::TempDir dir;
        WriteAll(set, dir.Path());
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile((dir / "GROSPLAN.dcm").c_str()).good());
        auto& d = *file.getDataset();
        EXPECT_EQ(Text(d, DCM_SpecificCharacterSet), "ISO_IR 192");
        // Presence is checked with tagExists, since Text would also return "" for an attribute
        // that is there but empty.
        if (c.stationName)
            EXPECT_EQ(Text(d, DCM_StationName), *c.stationName);
        else
            EXPECT_FALSE(d.tagExists(DCM_StationName)) << Text(d, DCM_StationName);
        if (c.device)
            EXPECT_EQ(Text(d, DCM_DeviceSerialNumber), KEY);
        else
            EXPECT_FALSE(d.tagExists(DCM_DeviceSerialNumber));

        auto comments = Text(d, DCM_ImageComments);
        EXPECT_TRUE(comments.starts_with("GROSPLAN")) << comments;
        // Comparing two booleans checks both directions: the note must be there when expected and
        // absent otherwise. The next line does the same for the test camera, so a set with both
        // marks must carry both notes.
        EXPECT_EQ(comments.find(DicomWriter::UNPAIRED_NOTE) != std::string::npos, c.unpairedNote) << comments;
        EXPECT_EQ(comments.find(DicomWriter::TEST_CAMERA_NOTE) != std::string::npos, c.testCamera) << comments;
        EXPECT_EQ(Text(d, DCM_IssuerOfPatientID), c.testCamera ? DicomWriter::TEST_CAMERA_ISSUER : DicomWriter::ISSUER);
    }
}

// The station's hook hands the set's tablet, or its absence, to the objects.
TEST(DicomWriterTest, TheStationPassesTheSendingTablet)
{
    auto jpeg = qvtest::MakeJpeg(8, 8, TJSAMP_444);
    for (bool paired : { true, false }) {
        SCOPED_TRACE(paired ? "paired" : "unpaired");
        qvtest::TempDir dir;
        station::dicom::DicomOptions options;
        options.uidRoot = ROOT;
        // No station and no network here: the test calls the hook itself, as the station would,
        // with a folder descriptor and a set. Log lines are dropped.
        station::dicom::DicomStation dicom(options, [](const std::string&) { });
        dicom.Start(dir.Path());
        station::SetToStore set;
        set.name = "A";
        set.when = std::chrono::system_clock::now();
        set.photos.push_back({ "VISAGE", jpeg, "", false });
        // Without this the device stays empty, which is how a set from an unpaired sender looks to
        // the hook.
        if (paired)
            set.device = station::SendingDevice { "9f86d081", "Reception", KEY };
        int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The hook writes the objects into the folder behind the descriptor, so the file can be
        // loaded as soon as it returns.
        dicom.Hooks().beforeSeal(fd, set);
        ::close(fd);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile((dir / "VISAGE.dcm").c_str()).good());
        auto& d = *file.getDataset();
        // Text returns "" for a missing attribute, which covers the unpaired case here.
        EXPECT_EQ(Text(d, DCM_StationName), paired ? "Reception" : "");
        EXPECT_EQ(Text(d, DCM_DeviceSerialNumber), paired ? KEY : "");
        // The note must be missing exactly when the set is paired.
        EXPECT_EQ(Text(d, DCM_ImageComments).find(DicomWriter::UNPAIRED_NOTE) == std::string::npos, paired);
    }
}

}
