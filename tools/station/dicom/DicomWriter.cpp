/*
 * Turns the photos of one set into DICOM files and writes them into a folder. Encode orders and
 * filters the photos, draws the set's UIDs, fills one DCMTK data set per usable photo and
 * serialises it without pixel data; the JPEG is wrapped by hand, through the bytes in head and
 * tail. Write puts the three pieces into a new file, and Store runs both steps and saves the
 * forward record last. An object's frame points into the caller's photo bytes, so these must stay
 * alive as long as an encoded object is in use.
 */
#include "tools/station/dicom/DicomWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "base/Json.h"
#include "base/PhotoKinds.h"
#include "base/Sha256.h"
#include "base/Utf8.h"
#include "tools/station/dicom/ExifTime.h"
#include "tools/station/dicom/ForwardRecord.h"
#include "tools/station/dicom/JpegFrame.h"
#include "tools/station/dicom/Json.h"
#include "tools/station/dicom/UidRoot.h"

namespace station::dicom {

namespace {

// What each kind shows, in base::PHOTO_KINDS order: a new kind needs its
// description and its SNOMED CT region here.
struct KindInfo {
    const char* comment;
    DicomWriter::Region region;
};
// Indexed by what base::PhotoKindIndex returns, so the rows must keep the order of PHOTO_KINDS:
// the size check below would not notice two swapped rows.
constexpr std::array<KindInfo, 4> KIND_INFO { {
    { "VISAGE (face)", { "89545001", "Face" } },
    { "GROSPLAN (close-up)", { "123851003", "Mouth" } },
    { "ECARTEUR (first retractor view)", { "74262004", "Oral cavity" } },
    { "ECARTEUR2 (second retractor view)", { "74262004", "Oral cavity" } },
} };
static_assert(KIND_INFO.size() == base::PHOTO_KINDS.size());

// Turns a bad DCMTK result into an exception that names the step, so encoding stops at the first
// failure.
void Check(OFCondition c, const char* what)
{
    if (c.bad())
        throw std::runtime_error(std::string("cannot encode the DICOM object (") + what + "): " + c.text());
}

// An empty value still inserts the element, with zero length; Encode relies on this for attributes
// that must be present even when nothing is known.
void Put(DcmItem& item, const DcmTagKey& tag, const std::string& value)
{
    Check(item.putAndInsertOFStringArray(tag, value.c_str()), DcmTag(tag).getTagName());
}

void Put(DcmItem& item, const DcmTagKey& tag, std::uint16_t value)
{
    Check(item.putAndInsertUint16(tag, value), DcmTag(tag).getTagName());
}

// Local date and time, and the offset from UTC as "+HHMM".
struct LocalTime {
    std::string date, time, offset;
    long offsetMinutes { 0 };
};

// The sign comes from the whole value and the digits from its magnitude: -210 gives '-', 210 / 60
// = 3 and 210 % 60 = 30, hence "-0330". Taking the sign from the hours would lose it for -30.
std::string Offset(long minutes)
{
    char offset[24];
    std::snprintf(offset, sizeof offset, "%c%02ld%02ld", minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
        std::labs(minutes) % 60);
    return offset;
}

LocalTime Local(std::chrono::system_clock::time_point when)
{
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    std::time_t t = static_cast<std::time_t>(micros / 1000000);
    long fraction = static_cast<long>(micros % 1000000);
    // Division truncates towards zero, so a time before the epoch leaves a negative fraction: -1
    // microsecond gives second 0 and fraction -1, which becomes second -1 and fraction 999999.
    if (fraction < 0) {
        fraction += 1000000;
        --t;
    }
    std::tm tm {};
    localtime_r(&t, &tm);
    char date[16], time[32];
    std::strftime(date, sizeof date, "%Y%m%d", &tm);
    std::snprintf(time, sizeof time, "%02d%02d%02d.%06ld", tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
    // tm_gmtoff is in seconds and holds the offset in force at that moment, daylight saving
    // included.
    long off = tm.tm_gmtoff / 60;
    return { date, time, Offset(off), off };
}

// When the photo was taken: Content Date and Time in the object's own
// offset (the one Timezone Offset From UTC gives), Acquisition DateTime
// with the capture's own offset when the camera wrote one.
struct Capture {
    std::string date, time, dateTime;
};

// Without a usable EXIF time, all three values fall back to the time of storing.
Capture CaptureOf(std::span<const std::uint8_t> jpeg, const LocalTime& stored)
{
    auto c = CaptureTime::Read(jpeg);
    if (!c)
        return { stored.date, stored.time, stored.date + stored.time + stored.offset };
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", c->year, c->month, c->day, c->hour, c->minute,
        c->second);
    // Fourteen digits, as the parser rejects dates that are not of that width: eight of date, then
    // six of time.
    std::string own(digits);
    Capture out { own.substr(0, 8), own.substr(8), own + (c->offsetMinutes ? Offset(*c->offsetMinutes) : "") };
    // Epoch has a value only when the offset is known, so it is tested before offsetMinutes is
    // dereferenced. A capture at 23:30:00 +0200, stored at +0100, is 21:30:00 UTC and gets the
    // content time 22:30:00, while dateTime keeps 23:30:00 with +0200.
    if (auto epoch = c->Epoch(); epoch && *c->offsetMinutes != stored.offsetMinutes) {
        std::time_t t = static_cast<std::time_t>(*epoch + stored.offsetMinutes * 60LL);
        std::tm tm {};
        // The offset is already added, so the conversion must be the UTC one; localtime_r would
        // shift the time twice.
        gmtime_r(&t, &tm);
        char date[16], time[16];
        std::strftime(date, sizeof date, "%Y%m%d", &tm);
        std::strftime(time, sizeof time, "%H%M%S", &tm);
        out.date = date;
        out.time = time;
    }
    return out;
}

void AppendLe16(std::vector<std::uint8_t>& v, std::uint16_t x)
{
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

void AppendLe32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// A tag is two 16-bit numbers, each low byte first, not one number of 32 bits: (FFFE,E000) is
// written FE FF 00 E0.
void AppendTag(std::vector<std::uint8_t>& v, std::uint16_t group, std::uint16_t element)
{
    AppendLe16(v, group);
    AppendLe16(v, element);
}

// DCMTK fills the fixed buffer, reports EC_StreamNotifyClient when it is full and resumes at the
// next call, so the output may exceed 16384 bytes as long as each round empties the buffer.
std::vector<std::uint8_t> Serialise(DcmFileFormat& file)
{
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 16384> buffer;
    DcmOutputBufferStream stream(buffer.data(), buffer.size());
    file.transferInit();
    OFCondition c;
    do {
        c = file.write(stream, EXS_JPEGProcess1, EET_ExplicitLength, nullptr, EGL_withoutGL, EPD_withoutPadding);
        void* p = nullptr;
        offile_off_t n = 0;
        // Comes before the result is tested, so the last, partly filled buffer is collected too.
        stream.flushBuffer(p, n);
        out.insert(out.end(), static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + n);
    } while (c == EC_StreamNotifyClient);
    file.transferEnd();
    // A real failure ends the loop just as success does; the two are told apart here.
    Check(c, "writing");
    return out;
}

}

DicomWriter::DicomWriter(std::string uidRoot)
    : uidRoot_(std::move(uidRoot))
{
}

namespace {

// Valid UTF-8 of at most maxBytes, cut on a code point boundary: each
// malformed byte as U+FFFD, controls and the given delimiters as spaces.
std::string CleanText(std::string_view received, std::u32string_view delimiters, std::size_t maxBytes)
{
    std::string out;
    for (std::size_t i = 0; i < received.size();) {
        // A length of 0 marks a malformed byte: it is replaced and the scan moves on by one, so a
        // valid sequence right after it is still found.
        std::size_t n = base::Utf8::SequenceLength(received, i);
        std::string_view piece = n ? received.substr(i, n) : std::string_view("\xEF\xBF\xBD");
        i += n ? n : 1;
        char32_t c = n ? base::Utf8::Decode(received, i - n, n) : U'\uFFFD';
        if (delimiters.find(c) != std::u32string_view::npos || c < 0x20 || (c >= 0x7F && c <= 0x9F))
            piece = " ";
        // Stops at the first piece that does not fit instead of trying shorter ones, so the result
        // is a prefix of the cleaned text: after 63 of 64 bytes, a two-byte character is dropped
        // whole.
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
    }
    return out;
}

}

std::string DicomWriter::PatientName(std::string_view received)
{
    // The separators of a person name's groups and components, which a
    // name received as one piece may not bring in.
    return CleanText(received, U"^=\\", 64);
}

std::string DicomWriter::StationName(std::string_view label)
{
    // Leading and trailing spaces mean nothing in an SH: drop them before
    // cutting, so they take none of its 16 bytes.
    auto clean = CleanText(label, U"\\", label.size() * 3);
    // Nothing was cut above: one received byte grows to three at most, the length of U+FFFD.
    auto first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    clean = CleanText(clean.substr(first), U"\\", 16);
    // The cut can expose a space at the end, so this trim has to follow it. The text starts with
    // something other than a space, so it does not become empty.
    return clean.substr(0, clean.find_last_not_of(' ') + 1);
}

// Hashes the bytes before any cleaning: the same name gives the same ID in each set, and names
// that PatientName renders alike are still told apart by their bytes.
std::string DicomWriter::PatientId(std::string_view received)
{
    auto hex = base::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(received.data()), received.size()));
    return "QV-" + hex.substr(0, 12);
}

DicomWriter::Region DicomWriter::RegionOf(std::string_view kind)
{
    auto i = base::PhotoKindIndex(kind);
    return i ? KIND_INFO[*i].region : Region { nullptr, nullptr };
}

// Put passes tags without a value type, which DCMTK looks up in this dictionary.
std::string DicomWriter::Unusable()
{
    if (!dcmDataDict.isDictionaryLoaded())
        return "cannot encode DICOM objects: DCMTK's data dictionary is not loaded (see DCMDICTPATH)";
    return {};
}

DicomSet DicomWriter::Encode(std::string_view name, std::span<const DicomPhoto> photos,
    std::chrono::system_clock::time_point when, const std::optional<AcquiringDevice>& device) const
{
    if (auto why = Unusable(); !why.empty())
        throw std::runtime_error(why);

    // Going through the kinds first puts the objects in PHOTO_KINDS order, however the photos
    // arrived. A photo of another kind does not enter the list, which is why PhotoKindIndex can be
    // dereferenced unchecked further down.
    std::vector<const DicomPhoto*> ordered;
    for (auto kind : base::PHOTO_KINDS)
        for (auto& p : photos)
            if (p.kind == kind)
                ordered.push_back(&p);

    DicomSet set;
    std::vector<std::pair<const DicomPhoto*, JpegFrame>> usable;
    // The file will declare JPEG Baseline, so the frame header has to bear that out; the first
    // test to match gives the one reason reported. The size limit keeps the padded length within
    // 32 bits and clear of 0xFFFFFFFF, which stands for an undefined length.
    for (auto* p : ordered) {
        auto frame = JpegFrame::Read(p->jpeg);
        if (!frame)
            set.skipped.push_back(p->kind + ": no JPEG frame header");
        else if (!frame->baseline || frame->precision != 8)
            set.skipped.push_back(p->kind + ": not a baseline 8-bit JPEG");
        else if (frame->components != 1 && frame->components != 3)
            set.skipped.push_back(p->kind + ": " + std::to_string(frame->components) + " colour components");
        else if (p->jpeg.size() > 0xFFFFFFF0u)
            set.skipped.push_back(p->kind + ": too large for one DICOM item");
        else
            usable.emplace_back(p, *frame);
    }
    // With nothing to encode, no set number is drawn and both UIDs stay empty.
    if (usable.empty())
        return set;

    // One number serves the whole set and the last component tells its UIDs apart: 1 for the
    // study, 2 for the series, 3 + i for the objects. The third usable photo (i = 2) ends in .5
    // and has Instance Number 3.
    std::string setRoot = uidRoot_ + "." + std::to_string(UidRoot::RandomSetNumber());
    set.studyUid = setRoot + ".1";
    set.seriesUid = setRoot + ".2";
    auto local = Local(when);
    std::string patientName = PatientName(name);
    std::string patientId = PatientId(name);
    std::string stationName = device ? StationName(device->label) : "";
    // An LO: the hex fingerprint's 64 digits fit exactly.
    std::string serialNumber = device ? CleanText(device->key, U"\\", 64) : "";

    // Counts usable photos, so a skipped one leaves no gap in the numbers.
    for (std::size_t i = 0; i < usable.size(); ++i) {
        auto& [photo, frame] = usable[i];
        DicomObject object;
        object.kind = photo->kind;
        object.fileName = photo->kind + ".dcm";
        object.sopInstanceUid = setRoot + "." + std::to_string(3 + i);

        DcmFileFormat file;
        DcmDataset& d = *file.getDataset();
        Put(d, DCM_SpecificCharacterSet, "ISO_IR 192");
        Put(d, DCM_ImageType, "ORIGINAL\\PRIMARY");
        Put(d, DCM_InstanceCreationDate, local.date);
        Put(d, DCM_InstanceCreationTime, local.time);
        Put(d, DCM_SOPClassUID, UID_VLPhotographicImageStorage);
        Put(d, DCM_SOPInstanceUID, object.sopInstanceUid);
        Put(d, DCM_StudyDate, local.date);
        Put(d, DCM_SeriesDate, local.date);
        auto capture = CaptureOf(photo->jpeg, local);
        Put(d, DCM_ContentDate, capture.date);
        Put(d, DCM_StudyTime, local.time);
        Put(d, DCM_SeriesTime, local.time);
        Put(d, DCM_ContentTime, capture.time);
        Put(d, DCM_AcquisitionDateTime, capture.dateTime);
        // Present but empty, as the standard asks for some attributes even when their value is
        // unknown. Station Name and Device Serial Number are optional and left out instead.
        Put(d, DCM_AccessionNumber, "");
        Put(d, DCM_Modality, "XC");
        Put(d, DCM_Manufacturer, "");
        if (!stationName.empty())
            Put(d, DCM_StationName, stationName);
        if (!serialNumber.empty())
            Put(d, DCM_DeviceSerialNumber, serialNumber);
        Put(d, DCM_ReferringPhysicianName, "");
        Put(d, DCM_TimezoneOffsetFromUTC, local.offset);
        Put(d, DCM_StudyDescription, DESCRIPTION);
        Put(d, DCM_SeriesDescription, DESCRIPTION);
        {
            auto region = RegionOf(photo->kind);
            // The data set owns the item; code only points into it.
            DcmItem* code = nullptr;
            Check(d.findOrCreateSequenceItem(DCM_AnatomicRegionSequence, code, 0), "AnatomicRegionSequence");
            Put(*code, DCM_CodeValue, region.code);
            Put(*code, DCM_CodingSchemeDesignator, "SCT");
            Put(*code, DCM_CodeMeaning, region.meaning);
        }
        Put(d, DCM_PatientName, patientName);
        Put(d, DCM_PatientID, patientId);
        // The ID depends on the name alone, so the issuer is what keeps a test photo apart from a
        // patient of the same name.
        Put(d, DCM_IssuerOfPatientID, photo->testCamera ? TEST_CAMERA_ISSUER : ISSUER);
        Put(d, DCM_PatientBirthDate, "");
        Put(d, DCM_PatientSex, "");
        Put(d, DCM_StudyInstanceUID, set.studyUid);
        Put(d, DCM_SeriesInstanceUID, set.seriesUid);
        // SH: the date and time of storing, which a clinic reads more easily than a UID.
        Put(d, DCM_StudyID, local.date + local.time.substr(0, 6));
        Put(d, DCM_SeriesNumber, "1");
        Put(d, DCM_InstanceNumber, std::to_string(i + 1));
        Put(d, DCM_PatientOrientation, "");
        Put(d, DCM_ImageLaterality, "U");
        std::string comment = KIND_INFO[*base::PhotoKindIndex(photo->kind)].comment;
        if (photo->testCamera)
            comment += std::string("; ") + TEST_CAMERA_NOTE;
        if (!device)
            comment += std::string("; ") + UNPAIRED_NOTE;
        Put(d, DCM_ImageComments, comment);
        Put(d, DCM_SamplesPerPixel, std::uint16_t(frame.components));
        Put(d, DCM_PhotometricInterpretation, frame.components == 3 ? "YBR_FULL_422" : "MONOCHROME2");
        // Planar Configuration applies only to images with more than one sample per pixel.
        if (frame.components == 3)
            Put(d, DCM_PlanarConfiguration, std::uint16_t(0));
        Put(d, DCM_Rows, frame.rows);
        Put(d, DCM_Columns, frame.columns);
        Put(d, DCM_BitsAllocated, std::uint16_t(8));
        Put(d, DCM_BitsStored, std::uint16_t(8));
        Put(d, DCM_HighBit, std::uint16_t(7));
        Put(d, DCM_PixelRepresentation, std::uint16_t(0));
        // The photo is JPEG Baseline as the camera made it: lossy, once.
        Put(d, DCM_LossyImageCompression, "01");
        // Size at one byte per sample, divided by the JPEG's size: 3000 rows, 4000 columns and 3
        // components make 36000000 bytes, so a file of 3000000 gives "12.00". Starting from a
        // double keeps the product from overflowing an int.
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f",
            double(frame.rows) * frame.columns * frame.components / static_cast<double>(photo->jpeg.size()));
        Put(d, DCM_LossyImageCompressionRatio, std::string(ratio).substr(0, 16));
        Put(d, DCM_LossyImageCompressionMethod, "ISO_10918_1");
        Check(d.insertEmptyElement(DCM_AcquisitionContextSequence), "AcquisitionContextSequence");

        // Has to follow the last Put: later changes to the data set would not reach head, and the
        // pixel data must come after the lower tags.
        object.head = Serialise(file);
        // Encapsulated pixel data, the last element: an empty offset table,
        // one item holding the frame (padded to even length), the delimiter.
        std::uint32_t itemLength = static_cast<std::uint32_t>(photo->jpeg.size() + (photo->jpeg.size() & 1));
        AppendTag(object.head, 0x7FE0, 0x0010);
        object.head.insert(object.head.end(), { 'O', 'B', 0, 0 });
        AppendLe32(object.head, 0xFFFFFFFFu);
        AppendTag(object.head, 0xFFFE, 0xE000);
        AppendLe32(object.head, 0);
        AppendTag(object.head, 0xFFFE, 0xE000);
        AppendLe32(object.head, itemLength);
        object.frame = photo->jpeg;
        if (photo->jpeg.size() & 1)
            object.tail.push_back(0);
        AppendTag(object.tail, 0xFFFE, 0xE0DD);
        AppendLe32(object.tail, 0);
        set.objects.push_back(std::move(object));
    }
    return set;
}

void DicomWriter::Write(int folderFd, const DicomObject& object)
{
    // O_EXCL turns an existing file into an error, so the removal on failure only hits a file
    // created here. The name comes from the kind, so a set can hold only one photo of each.
    int fd = ::openat(folderFd, object.fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + object.fileName);
    std::array<std::span<const std::uint8_t>, 3> parts { std::span<const std::uint8_t>(object.head), object.frame,
        std::span<const std::uint8_t>(object.tail) };
    // part is the first piece not fully written, done the bytes of it already out. With pieces of
    // 1000, 5000 and 8 bytes, a writev of 1500 finishes the first and leaves done = 500, where the
    // next call resumes in the second.
    std::size_t part = 0, done = 0;
    int error = 0;
    while (part < parts.size() && !error) {
        std::array<iovec, 3> io {};
        int count = 0;
        for (std::size_t k = part; k < parts.size(); ++k) {
            std::size_t skip = k == part ? done : 0;
            io[count++] = { const_cast<std::uint8_t*>(parts[k].data() + skip), parts[k].size() - skip };
        }
        ssize_t n = ::writev(fd, io.data(), count);
        if (n < 0) {
            // An interrupted call is repeated; another error ends the loop through its condition.
            if (errno != EINTR)
                error = errno;
            continue;
        }
        std::size_t left = static_cast<std::size_t>(n);
        // With >= an empty piece is stepped over as well, which lets part reach the end.
        while (part < parts.size() && left >= parts[part].size() - done) {
            left -= parts[part].size() - done;
            done = 0;
            ++part;
        }
        done += left;
    }
    // fsync and close can report failures that writev did not. The first error is kept, and close
    // runs in either case so the descriptor is released.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        ::unlinkat(folderFd, object.fileName.c_str(), 0);
        throw std::system_error(error, std::generic_category(), "cannot write " + object.fileName);
    }
}

DicomSet DicomWriter::Store(int folderFd, std::string_view name, std::span<const DicomPhoto> photos,
    std::chrono::system_clock::time_point when, std::optional<std::uint64_t> forwardSequence,
    const std::optional<AcquiringDevice>& device) const
{
    auto set = Encode(name, photos, when, device);
    for (auto& o : set.objects)
        Write(folderFd, o);
    // Saved after the objects, so the record lists no instance whose file is not written; each
    // starts as not stored.
    if (forwardSequence && !set.objects.empty()) {
        ForwardRecord record;
        record.sequence = *forwardSequence;
        for (auto& o : set.objects)
            record.instances.emplace_back(o.sopInstanceUid, false);
        record.SaveAt(folderFd);
    }
    // Frees the encoded bytes and drops the spans into the caller's buffers, so the returned set
    // may outlive the photos. Size() is 0 from here on.
    for (auto& o : set.objects) {
        o.head = {};
        o.tail = {};
        o.frame = {};
    }
    return set;
}

}
