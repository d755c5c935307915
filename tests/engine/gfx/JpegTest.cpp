/*
 * Checks engine::EncodeJpeg and engine::DecodeJpeg against libjpeg-turbo called directly, against
 * the marker structure of the file, and against each other. Gradient and Noisy make the source
 * pictures, DirectEncode and DecodeRgb give reference bytes and pixels, and Walk lists the
 * markers, on which ReadExif builds to get at the capture time. The encoder puts a restart marker
 * between rows of 8x8 blocks, so its bytes differ from a one-pass encode while the decoded pixels
 * must not. Broken input must end in a JpegError, and a header that claims a huge size must do so
 * before a large buffer is taken. WorkerPool is also tested on its own.
 */
#include "engine/gfx/Jpeg.h"

#include "engine/gfx/PixelPool.h"
#include "engine/gfx/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "tests/support/ScopedEnvironment.h"

using engine::Texture;

namespace {

// A smooth gradient with a bright block in the bottom-left corner, so that
// a flipped decode would be caught.
engine::TexturePtr Gradient(int w, int h)
{
    auto t = std::make_shared<Texture>(w, h);
    auto d = t->Data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = d.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            // Row 0 is the bottom row, so y < h / 4 is the lower quarter. For 17x9 the block is
            // 4x2 pixels; under 4 pixels either way there is none, as the division gives 0.
            bool corner = x < w / 4 && y < h / 4;
            p[0] = corner ? 250 : std::uint8_t(x * 255 / w);
            p[1] = corner ? 250 : std::uint8_t(y * 255 / h);
            p[2] = corner ? 250 : 60;
            p[3] = 255;
        }
    return t;
}

// Edges, a gradient and noise, so that every MCU row codes differently and
// the entropy coder sees long runs of 0xFF to stuff.
engine::TexturePtr Noisy(int w, int h)
{
    auto t = std::make_shared<Texture>(w, h);
    auto d = t->Data();
    // A fixed seed gives the same picture on every call, which the comparisons of encoded bytes
    // rely on.
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < d.size(); i += 4) {
        std::size_t x = (i / 4) % std::size_t(w), y = (i / 4) / std::size_t(w);
        seed = seed * 1664525u + 1013904223u;
        // Cells of 13x9 pixels do not line up with the 8x8 blocks, so the edges fall at different
        // places from block to block.
        int edge = (x / 13 + y / 9) % 2 ? 255 : 0;
        // The top five bits of the seed give 0 to 31, so red is 0 to 31 in dark cells and 224 to
        // 255 in bright ones.
        d[i] = std::uint8_t(edge ^ (seed >> 27));
        d[i + 1] = std::uint8_t(x * 255 / std::size_t(w) + (seed >> 29));
        // Eight random bits are added and the cast wraps at 256, which makes blue pure noise over
        // its full range.
        d[i + 2] = std::uint8_t(y * 3 + (seed >> 24));
        d[i + 3] = 255;
    }
    return t;
}

// The reference encode: one call to libjpeg-turbo with the settings the comparison needs, quality
// 100, no chroma subsampling (so an MCU is 8x8 pixels) and rows read bottom-up as Texture stores
// them. A failure gives an empty vector, which the caller checks.
std::vector<std::uint8_t> DirectEncode(const Texture& t)
{
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means tightly packed rows. The library allocates the output itself, so it must
    // go back through tjFree, whether or not the call succeeded.
    int rc = tjCompress2(h, t.Data().data(), t.Width(), 0, t.Height(), TJPF_RGBA, &out, &size, TJSAMP_444, 100, TJFLAG_BOTTOMUP);
    tjDestroy(h);
    std::vector<std::uint8_t> bytes;
    if (rc == 0)
        bytes.assign(out, out + size);
    tjFree(out);
    return bytes;
}

// Decodes with libjpeg-turbo instead of the engine, so an encoder fault cannot be hidden by a
// matching decoder fault. Rows come out top first; that does not matter here, since both sides of
// each comparison pass through this function.
std::vector<std::uint8_t> DecodeRgb(const std::vector<std::uint8_t>& jpeg, int w, int h)
{
    tjhandle d = tjInitDecompress();
    std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
    // By default the library carries on after a warning about damaged data; this flag turns it
    // into a failure, so a misplaced restart marker cannot pass unnoticed.
    int rc = tjDecompress2(d, jpeg.data(), jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, TJFLAG_STOPONWARNING);
    // The message is copied before tjDestroy, because it belongs to the handle.
    std::string error = rc ? tjGetErrorStr2(d) : "";
    tjDestroy(d);
    if (rc)
        throw std::runtime_error(error);
    return rgb;
}

// What a reader of the markers finds in a JPEG: every marker in order
// (those inside the entropy-coded data included), the restart interval,
// and the frame's size.
struct Markers {
    std::vector<std::uint8_t> all;
    // Stays -1 when the file sets no restart interval, which tells that apart from an interval of
    // 0.
    int restartInterval { -1 };
    int width { 0 }, height { 0 };
    // In each body, byte 0 is the marker, bytes 1 and 2 the length, and the content starts at byte
    // 3.
    std::vector<std::vector<std::uint8_t>> segments; // bodies of the segments before the scan, marker first
};

// Steps from marker to marker using the segment lengths. Once the scan has begun there are no
// lengths to follow, so it goes byte by byte until the next marker.
Markers Walk(const std::vector<std::uint8_t>& b)
{
    Markers m;
    std::size_t i = 0;
    bool inScan = false;
    while (i + 1 < b.size()) {
        if (inScan) {
            // In coded data a 0xFF that belongs to the data is followed by 0x00. Both bytes are
            // skipped together; a 0xFF with anything else after it is a marker.
            if (b[i] != 0xFF || b[i + 1] == 0x00) {
                i += b[i] == 0xFF ? 2 : 1;
                continue;
            }
        }
        if (b[i] != 0xFF) {
            ADD_FAILURE() << "no marker at " << i;
            return m;
        }
        std::uint8_t marker = b[i + 1];
        m.all.push_back(marker);
        // Start of image, end of image and the restart markers stand alone, with no length after
        // them. A restart marker leaves inScan set, as coded data follows it.
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        // The length is big-endian and counts its own two bytes but not the two of the marker, so
        // the next marker is at i + 2 + length.
        std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        std::vector<std::uint8_t> body(b.begin() + std::ptrdiff_t(i + 1), b.begin() + std::ptrdiff_t(i + 2 + length));
        if (marker == 0xDD)
            m.restartInterval = (b[i + 4] << 8) | b[i + 5];
        // After the length comes one byte of precision, which puts the height at i + 5 and the
        // width at i + 7.
        if (marker == 0xC0) {
            m.height = (b[i + 5] << 8) | b[i + 6];
            m.width = (b[i + 7] << 8) | b[i + 8];
        }
        // Tested before inScan is updated, so the start-of-scan segment itself is still kept.
        if (!inScan)
            m.segments.push_back(std::move(body));
        inScan = inScan || marker == 0xDA;
        i += 2 + length;
    }
    return m;
}

}

// Coding in strips changes how the coefficients are entropy-coded, never
// the coefficients: every decoder gets the pixels of a one-pass encode.
TEST(Jpeg, StripsDecodeBitForBitAsASinglePassEncode)
{
    struct Case {
        int w, h;
    };
    // One pixel; one MCU row; a last MCU row cut short across several
    // jobs; a camera's twelve megapixels.
    const Case cases[] = { { 1, 1 }, { 37, 8 }, { 17, 9 }, { 1283, 1030 }, { 4032, 3024 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto source = Noisy(c.w, c.h);
        auto ours = engine::EncodeJpeg(*source, 100);
        auto direct = DirectEncode(*source);
        ASSERT_FALSE(direct.empty());
        // If the bytes were equal, the encoder would have made a plain one-pass file and the pixel
        // comparison would prove nothing.
        EXPECT_NE(ours, direct) << "the restart markers are in";
        // Compared with == inside EXPECT_TRUE, so that a failure does not print megabytes of
        // pixels.
        EXPECT_TRUE(DecodeRgb(ours, c.w, c.h) == DecodeRgb(direct, c.w, c.h));
    }
}

TEST(Jpeg, OneBaselineFrameWithARestartMarkerAfterEveryMcuRow)
{
    struct Case {
        int w, h;
    };
    const Case cases[] = { { 8, 8 }, { 9, 17 }, { 640, 480 }, { 1283, 1030 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto bytes = engine::EncodeJpeg(*Noisy(c.w, c.h), 100);
        Markers m = Walk(bytes);
        EXPECT_EQ(m.width, c.w);
        EXPECT_EQ(m.height, c.h);
        // The interval counts MCUs, rounded up to cover a partial one: 640 wide gives 80, 9 wide
        // gives 2, 1283 wide gives 161.
        EXPECT_EQ(m.restartInterval, (c.w + 7) / 8) << "one MCU row";
        std::vector<std::uint8_t> frames, restarts;
        int scans = 0;
        for (auto marker : m.all) {
            // Of the codes 0xC1 to 0xCF, 0xC4, 0xC8 and 0xCC are not frame headers (0xC4 carries
            // the Huffman tables), so they are let through.
            if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                ADD_FAILURE() << "a frame other than baseline: " << int(marker);
            // Adds a 1 for a baseline frame header and a 0 for any other marker; the ones are
            // counted below.
            frames.push_back(marker == 0xC0);
            scans += marker == 0xDA;
            if (marker >= 0xD0 && marker <= 0xD7)
                restarts.push_back(marker);
        }
        EXPECT_EQ(std::count(frames.begin(), frames.end(), 1), 1);
        EXPECT_EQ(scans, 1);
        int rows = (c.h + 7) / 8;
        // The markers stand between rows, with none after the last: a height of 17 gives three
        // rows and two markers.
        ASSERT_EQ(int(restarts.size()), rows - 1);
        // Restart markers number themselves modulo 8, so the ninth is 0xD0 again. Strips coded
        // apart must still continue this count across their joins.
        for (std::size_t i = 0; i < restarts.size(); ++i)
            ASSERT_EQ(restarts[i], 0xD0 + i % 8) << "restart " << i;
        EXPECT_EQ(m.all.front(), 0xD8);
        EXPECT_EQ(m.all.back(), 0xD9);
    }
}

// Photos taken at once on two threads (one finds the pool busy) come out
// as each would alone.
TEST(Jpeg, EncodesAtTheSameTimeGiveTheSameBytes)
{
    auto a = Noisy(800, 600), b = Gradient(640, 480);
    // Encoded one after the other, before the second thread exists, so these are the bytes each
    // picture gives alone.
    auto expectA = engine::EncodeJpeg(*a, 100), expectB = engine::EncodeJpeg(*b, 100);
    std::atomic<int> differing { 0 };
    auto encode = [&](const engine::TexturePtr& t, const std::vector<std::uint8_t>& expected) {
        for (int i = 0; i < 4; ++i)
            differing += engine::EncodeJpeg(*t, 100) != expected;
    };
    // std::thread copies its arguments; std::cref passes the expected bytes by reference, which
    // holds because join comes before expectA goes away.
    std::thread other(encode, a, std::cref(expectA));
    encode(b, expectB);
    other.join();
    EXPECT_EQ(differing.load(), 0);
}

namespace {

// The EXIF capture time as a reader finds it: APP1 "Exif\0\0", the TIFF
// header in its byte order, IFD0's pointer to the Exif IFD, its tags.
struct ExifTime {
    std::string dateTime, offset, version;
};

// Returns nothing when there is no EXIF segment, the TIFF check number is wrong or the Exif IFD is
// not pointed to. A missing tag gives "(none)" instead, so the failing comparison shows which one
// it was.
std::optional<ExifTime> ReadExif(const std::vector<std::uint8_t>& jpeg)
{
    for (auto& segment : Walk(jpeg).segments) {
        // The identifier follows the marker and the two length bytes. It contains two zero bytes,
        // so its length of 6 is given; from a plain literal the string would end after "Exif".
        if (segment[0] != 0xE1 || segment.size() < 9 || std::string(segment.begin() + 3, segment.begin() + 9) != std::string("Exif\0\0", 6))
            continue;
        // Offsets in TIFF data count from its header, so the copy starts there and they can be
        // used as indices.
        std::vector<std::uint8_t> tiff(segment.begin() + 9, segment.end());
        bool little = tiff.at(0) == 'I';
        // at() throws when an offset points outside the segment, so a bad offset fails the test.
        auto u16 = [&](std::size_t at) { return little ? tiff.at(at) | tiff.at(at + 1) << 8 : tiff.at(at) << 8 | tiff.at(at + 1); };
        auto u32 = [&](std::size_t at) {
            return little ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16 : std::uint32_t(u16(at)) << 16 | u16(at + 2);
        };
        if (u16(2) != 42)
            return std::nullopt;
        // An IFD is a 2-byte count followed by 12-byte entries: tag, type, count, and a value or
        // offset. The result is the position of the entry, not of its value.
        auto find = [&](std::uint32_t ifd, int tag) -> std::optional<std::size_t> {
            for (int i = 0; i < u16(ifd); ++i)
                if (u16(ifd + 2 + 12 * std::size_t(i)) == tag)
                    return ifd + 2 + 12 * std::size_t(i);
            return std::nullopt;
        };
        auto text = [&](std::uint32_t ifd, int tag) {
            auto e = find(ifd, tag);
            if (!e)
                return std::string("(none)");
            std::uint32_t count = u32(*e + 4);
            // A value of up to four bytes sits in the entry itself, as the version "0231" does; a
            // longer one, such as the 20-byte date, is stored elsewhere and the entry holds its
            // offset.
            std::size_t at = count <= 4 ? *e + 8 : u32(*e + 8);
            std::string t(tiff.begin() + std::ptrdiff_t(at), tiff.begin() + std::ptrdiff_t(at + count));
            // EXIF text counts its closing zero byte, the version does not, so it is removed only
            // if present.
            if (!t.empty() && t.back() == '\0')
                t.pop_back();
            return t;
        };
        auto pointer = find(u32(4), 0x8769);
        if (!pointer)
            return std::nullopt;
        std::uint32_t exif = u32(*pointer + 8);
        return ExifTime { text(exif, 0x9003), text(exif, 0x9011), text(exif, 0x9000) };
    }
    return std::nullopt;
}

}

TEST(Jpeg, TheCaptureTimeIsRecordedAsExifAndTheCommentFirst)
{
    struct Case {
        engine::JpegCaptureTime time;
        const char* dateTime;
        const char* offset;
    };
    // The last number of each time is the offset from UTC in minutes. The sign belongs to the
    // whole offset: -90 must give "-01:30", not "-02:30".
    const Case cases[] = {
        { { 2027, 1, 2, 9, 5, 7, 0 }, "2027:01:02 09:05:07", "+00:00" },
        { { 2026, 12, 31, 23, 59, 59, 330 }, "2026:12:31 23:59:59", "+05:30" },
        { { 1999, 7, 4, 0, 0, 0, -90 }, "1999:07:04 00:00:00", "-01:30" },
        { { 2030, 3, 30, 12, 0, 0, 14 * 60 }, "2030:03:30 12:00:00", "+14:00" },
    };
    auto photo = Noisy(40, 30);
    auto plain = engine::EncodeJpeg(*photo, 100);
    EXPECT_FALSE(ReadExif(plain));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dateTime);
        auto bytes = engine::EncodeJpeg(*photo, 100, { c.time, "a comment" });
        auto exif = ReadExif(bytes);
        ASSERT_TRUE(exif);
        EXPECT_EQ(exif->dateTime, c.dateTime);
        EXPECT_EQ(exif->offset, c.offset);
        EXPECT_EQ(exif->version, "0231");
        auto segments = Walk(bytes).segments;
        ASSERT_GE(segments.size(), 3u);
        EXPECT_EQ(std::string(segments[0].begin() + 3, segments[0].end()), "a comment") << "the comment comes first";
        EXPECT_EQ(segments[1][0], 0xE0) << "then the JFIF segment";
        EXPECT_TRUE(DecodeRgb(bytes, 40, 30) == DecodeRgb(plain, 40, 30));
    }
}

TEST(Jpeg, TheLocalCaptureTimeFollowsTheTimeZone)
{
    // 2027-01-02 08:30:00 UTC.
    auto when = std::chrono::system_clock::from_time_t(1798878600);
    struct Case {
        const char* tz;
        engine::JpegCaptureTime expected;
    };
    // POSIX zone strings count westwards, so "IST-5:30" is 330 minutes ahead of UTC. "HST10" is
    // 600 behind, which also moves the date back to the first of January.
    const Case cases[] = {
        { "UTC0", { 2027, 1, 2, 8, 30, 0, 0 } },
        { "IST-5:30", { 2027, 1, 2, 14, 0, 0, 330 } },
        { "HST10", { 2027, 1, 1, 22, 30, 0, -600 } },
    };
    for (const Case& c : cases) {
        qvtest::ScopedEnvironment tz("TZ", c.tz);
        // Makes the C library take up the changed TZ.
        tzset();
        EXPECT_EQ(engine::JpegCaptureTime::Local(when), c.expected) << c.tz;
    }
    // tz has left its scope by now, so the C library must read TZ again instead of keeping the
    // zone of the last case.
    tzset();
}

TEST(WorkerPool, RunsEveryJobOnceAndPassesOnAFailure)
{
    engine::WorkerPool pool(4);
    std::vector<std::atomic<int>> runs(1000);
    // Run returns only when the whole batch is done, so the counts can be read straight away.
    pool.Run(runs.size(), [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;

    std::atomic<int> ran { 0 };
    EXPECT_THROW(pool.Run(50, [&](std::size_t i) {
        // Counted before the throw, so the failing job is included in the 50.
        ++ran;
        if (i == 17)
            throw std::runtime_error("job 17");
    }), std::runtime_error);
    EXPECT_EQ(ran.load(), 50) << "the other jobs still ran";

    // A batch handed over from inside a job finds the pool busy and runs on its own thread.
    std::atomic<int> inner { 0 };
    // Eight jobs of eight make 64. If the inner Run waited for the workers already busy with the
    // outer batch, it could never finish.
    pool.Run(8, [&](std::size_t) { pool.Run(8, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 64);
}

TEST(Jpeg, RoundTripKeepsSizeOrientationAndContent)
{
    for (auto [w, h] : { std::pair { 64, 48 }, std::pair { 17, 9 }, std::pair { 1, 1 } }) {
        auto source = Gradient(w, h);
        std::vector<std::uint8_t> bytes = engine::EncodeJpeg(*source, 100);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);

        engine::TexturePtr decoded = engine::DecodeJpeg(bytes);
        ASSERT_EQ(decoded->Width(), w);
        ASSERT_EQ(decoded->Height(), h);
        auto a = source->Data();
        auto b = decoded->Data();
        int worst = 0;
        // Goes over all four channels, alpha included. A flipped picture would put the bright
        // block against the dark gradient and miss the limit of 6 by far.
        for (std::size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 6) << w << "x" << h;
    }
}

TEST(Jpeg, LowerQualityIsSmaller)
{
    auto source = Gradient(64, 64);
    EXPECT_LT(engine::EncodeJpeg(*source, 30).size(), engine::EncodeJpeg(*source, 100).size());
}

TEST(Jpeg, RejectsQualityOutsideOneToHundred)
{
    Texture t(2, 2);
    EXPECT_THROW(engine::EncodeJpeg(t, 0), std::invalid_argument);
    EXPECT_THROW(engine::EncodeJpeg(t, 101), std::invalid_argument);
}

TEST(Jpeg, BadInputGivesAClearError)
{
    auto good = engine::EncodeJpeg(*Gradient(32, 32), 90);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        { "empty", {}, "no data" },
        { "text", { 'h', 'e', 'l', 'l', 'o' }, "not a JPEG" },
        { "header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), "DecodeJpeg" },
        { "truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), "DecodeJpeg" },
    };
    for (const Case& c : cases) {
        // Caught by hand, because EXPECT_THROW would check the type but not the message.
        try {
            engine::DecodeJpeg(c.bytes);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const engine::JpegError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(Jpeg, HeaderClaimingAHugeImageIsRejectedBeforeItsBufferIsTaken)
{
    auto small = engine::EncodeJpeg(*Gradient(16, 16), 90);
    // The baseline frame header: FF C0, length, precision, height, width.
    std::size_t sof = 0;
    // The bound keeps the size fields up to i + 8 inside the data. As 0 is the start of the image,
    // sof == 0 can stand for "not found".
    for (std::size_t i = 0; i + 8 < small.size(); ++i)
        if (small[i] == 0xFF && small[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    // Changes just the size fields of a valid file, high byte first: 65500 becomes 0xFF 0xDC. The
    // coded data remains that of 16x16 pixels.
    auto claim = [&](int w, int h) {
        auto bytes = small;
        bytes[sof + 5] = std::uint8_t(h >> 8);
        bytes[sof + 6] = std::uint8_t(h & 0xFF);
        bytes[sof + 7] = std::uint8_t(w >> 8);
        bytes[sof + 8] = std::uint8_t(w & 0xFF);
        return bytes;
    };
    struct Case {
        int width, height;
    };
    const Case cases[] = { { 8192, 8192 }, { 65500, 4096 }, { 4096, 65500 } };
    for (const Case& c : cases) {
        auto before = engine::PixelPool::GetStats().acquiredBytes;
        try {
            engine::DecodeJpeg(claim(c.width, c.height));
            ADD_FAILURE() << c.width << "x" << c.height << ": no exception";
        } catch (const engine::JpegError& e) {
            EXPECT_NE(std::string(e.what()).find("cannot hold"), std::string::npos) << e.what();
        }
        // 8192x8192 pixels at four bytes would take 256 MiB from the pool; growth under 1 MiB
        // shows that the refusal came first.
        EXPECT_LT(engine::PixelPool::GetStats().acquiredBytes - before, std::uint64_t(1) << 20)
            << c.width << "x" << c.height;
    }
}

TEST(Jpeg, MoreThanTheDecodeLimitIsRefusedWhateverTheFileSize)
{
    auto small = engine::EncodeJpeg(*Gradient(16, 16), 90);
    std::size_t sof = 0;
    for (std::size_t i = 0; i + 8 < small.size() && !sof; ++i)
        if (small[i] == 0xFF && small[i + 1] == 0xC0)
            sof = i;
    ASSERT_NE(sof, 0u);
    // 23170 x 23170 is 536 megapixels; the padding makes the density check pass.
    auto bytes = small;
    // Offset 5 is the height and 7 the width; 23170 is written as 0x5A 0x82.
    for (std::size_t k : { 5u, 7u }) {
        bytes[sof + k] = std::uint8_t(23170 >> 8);
        bytes[sof + k + 1] = std::uint8_t(23170 & 0xFF);
    }
    // 537,600 bytes for 536,848,900 pixels is just under 1000 pixels per byte. Without the padding
    // the file would be refused for its density, and the limit on megapixels would go untested.
    bytes.resize(525 * 1024, 0);
    auto before = engine::PixelPool::GetStats().acquiredBytes;
    try {
        engine::DecodeJpeg(bytes);
        ADD_FAILURE() << "no exception";
    } catch (const engine::JpegError& e) {
        EXPECT_NE(std::string(e.what()).find("megapixels a decode may produce"), std::string::npos) << e.what();
    }
    EXPECT_LT(engine::PixelPool::GetStats().acquiredBytes - before, std::uint64_t(1) << 20);
}

TEST(Jpeg, DecodingStillWorksAfterABadInput)
{
    auto good = engine::EncodeJpeg(*Gradient(16, 8), 90);
    const std::vector<std::vector<std::uint8_t>> bad = {
        { 'h', 'e', 'l', 'l', 'o' },
        std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
        std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)),
    };
    // A good decode follows each bad one, so that state left behind by a failure is caught
    // together with the input that caused it.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_THROW(engine::DecodeJpeg(bad[i]), engine::JpegError) << i;
        try {
            auto t = engine::DecodeJpeg(good);
            EXPECT_EQ(t->Width(), 16) << i;
            EXPECT_EQ(t->Height(), 8) << i;
        } catch (const engine::JpegError& e) {
            ADD_FAILURE() << "after bad input " << i << ": " << e.what();
        }
    }
}
