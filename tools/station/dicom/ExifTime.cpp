/*
 * Finds the capture time in a photo's EXIF data. Read walks the JPEG's segments to the first Exif
 * one, Tiff follows the first IFD to the Exif IFD and its date entries, and Parse checks the text
 * strictly. Cut or malformed metadata gives no time instead of an error. Epoch turns a result with
 * a known offset into UTC seconds.
 */
#include "tools/station/dicom/ExifTime.h"

#include "tools/station/dicom/JpegSegments.h"

#include <algorithm>
#include <ctime>
#include <string_view>

namespace station::dicom {

namespace {

class Tiff {
public:
    explicit Tiff(std::span<const std::uint8_t> b)
        : b_(b)
    {
    }
    // Must succeed before other reads: it sets the byte order that U16 and U32 use, and the 42 is
    // already read in that order.
    bool Header()
    {
        if (b_.size() < 8)
            return false;
        if (b_[0] == 'I' && b_[1] == 'I')
            little_ = true;
        else if (b_[0] == 'M' && b_[1] == 'M')
            little_ = false;
        else
            return false;
        return U16(2) == 42;
    }
    // Compares by subtraction, so a huge offset from the file cannot wrap a sum. U16 and U32 do no
    // check of their own; their callers need this one first.
    bool Has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    std::uint32_t U16(std::size_t at) const
    {
        return little_ ? b_[at] | (b_[at + 1] << 8) : (b_[at] << 8) | b_[at + 1];
    }
    std::uint32_t U32(std::size_t at) const
    {
        return little_ ? U16(at) | (U16(at + 2) << 16) : (U16(at) << 16) | U16(at + 2);
    }
    // The entry of `tag` in the IFD at `ifd`: its offset, or 0.
    std::size_t Find(std::size_t ifd, std::uint32_t tag) const
    {
        if (!Has(ifd, 2))
            return 0;
        std::size_t count = U16(ifd);
        for (std::size_t i = 0; i < count; ++i) {
            // Entries of 12 bytes follow the two-byte count: tag at 0, type at 2, count at 4,
            // value or offset at 8. None can start at 0, which leaves 0 free to mean "not found".
            std::size_t e = ifd + 2 + 12 * i;
            if (!Has(e, 12))
                return 0;
            if (U16(e) == tag)
                return e;
        }
        return 0;
    }
    // An ASCII value (type 2), without its terminating NUL.
    std::optional<std::string> Ascii(std::size_t entry) const
    {
        if (!entry || U16(entry + 2) != 2)
            return std::nullopt;
        std::size_t n = U32(entry + 4);
        // Up to four bytes sit in the entry itself, longer values at the offset it holds. A date
        // has a count of 20 with its NUL and comes back as 19 characters.
        std::size_t at = n <= 4 ? entry + 8 : U32(entry + 8);
        if (n == 0 || n > 64 || !Has(at, n))
            return std::nullopt;
        std::string s(reinterpret_cast<const char*>(b_.data() + at), n);
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        return s;
    }
    std::optional<std::size_t> Pointer(std::size_t entry) const
    {
        if (!entry || (U16(entry + 2) != 4 && U16(entry + 2) != 13) || U32(entry + 4) != 1)
            return std::nullopt;
        return U32(entry + 8);
    }
    std::size_t FirstIfd() const { return U32(4); }

private:
    std::span<const std::uint8_t> b_;
    bool little_ { true };
};

bool Digits(std::string_view s, std::size_t at, std::size_t n, int& out)
{
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

std::optional<CaptureTime> Parse(std::string_view when, std::optional<std::string> offset)
{
    // "YYYY:MM:DD HH:MM:SS"
    CaptureTime t;
    // The length is tested first, since the fixed indexes here and in Digits depend on it.
    if (when.size() != 19 || when[4] != ':' || when[7] != ':' || when[10] != ' ' || when[13] != ':' || when[16] != ':')
        return std::nullopt;
    if (!Digits(when, 0, 4, t.year) || !Digits(when, 5, 2, t.month) || !Digits(when, 8, 2, t.day)
        || !Digits(when, 11, 2, t.hour) || !Digits(when, 14, 2, t.minute) || !Digits(when, 17, 2, t.second))
        return std::nullopt;
    static constexpr int days[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // A date of all zeros fails on the year. Second 60 allows for a leap second.
    if (t.year < 1900 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days[t.month - 1] || t.hour > 23
        || t.minute > 59 || t.second > 60)
        return std::nullopt;
    // "+HH:MM" or "-HH:MM"; anything else is as good as none.
    int h = 0, m = 0;
    // "-03:30" becomes -(3 * 60 + 30) = -210. A malformed offset does not discard the date.
    if (offset && offset->size() == 6 && ((*offset)[0] == '+' || (*offset)[0] == '-') && (*offset)[3] == ':'
        && Digits(*offset, 1, 2, h) && Digits(*offset, 4, 2, m) && h <= 14 && m <= 59)
        t.offsetMinutes = ((*offset)[0] == '-' ? -1 : 1) * (h * 60 + m);
    return t;
}

}

std::optional<long long> CaptureTime::Epoch() const
{
    if (!offsetMinutes)
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm takes the fields as UTC, so an eastern offset is subtracted: 12:00 at +120 minutes is
    // 10:00 UTC.
    return static_cast<long long>(timegm(&tm)) - *offsetMinutes * 60LL;
}

std::optional<CaptureTime> CaptureTime::Read(std::span<const std::uint8_t> jpeg)
{
    std::optional<CaptureTime> found;
    WalkJpegSegments(jpeg, [&](std::uint8_t marker, std::span<const std::uint8_t> body) {
        // The metadata comes before the image: stop at TEM and at the frame
        // header.
        if (marker == 0x01 || (marker >= 0xC0 && marker <= 0xCF))
            return true;
        static constexpr std::uint8_t exif[] = { 'E', 'x', 'i', 'f', 0, 0 };
        // Other metadata can use APP1 too, so a segment without this prefix is passed over. The
        // first one with it ends the walk, whatever it yields.
        if (marker != 0xE1 || body.size() < 6 || !std::equal(exif, exif + 6, body.begin()))
            return false;
        Tiff tiff(body.subspan(6));
        if (!tiff.Header())
            return true;
        auto exifIfd = tiff.Pointer(tiff.Find(tiff.FirstIfd(), 0x8769));
        if (!exifIfd)
            return true;
        auto when = tiff.Ascii(tiff.Find(*exifIfd, 0x9003));
        if (when)
            found = Parse(*when, tiff.Ascii(tiff.Find(*exifIfd, 0x9011)));
        return true;
    });
    return found;
}

}
