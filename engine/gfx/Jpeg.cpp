#include "engine/gfx/Jpeg.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include <turbojpeg.h>

#include "engine/gfx/WorkerPool.h"

namespace engine {

namespace {

// A TurboJPEG instance per thread: creating one per call costs allocations
// that a photo encoding need not pay.
class Handle {
public:
    explicit Handle(bool compress)
        : compress_(compress)
        , handle_(Make())
    {
    }
    ~Handle()
    {
        if (handle_)
            tjDestroy(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    tjhandle Get(const char* what) const
    {
        if (!handle_)
            throw JpegError(std::string(what) + ": cannot initialise TurboJPEG: " + tjGetErrorStr2(nullptr));
        return handle_;
    }

    // A failed call can leave the codec mid-stream (the next header read
    // then fails too), so the instance is replaced after every failure.
    void Renew()
    {
        if (handle_)
            tjDestroy(handle_);
        handle_ = Make();
    }

private:
    tjhandle Make() const { return compress_ ? tjInitCompress() : tjInitDecompress(); }

    bool compress_;
    tjhandle handle_;
};

std::string Message(const char* what, tjhandle h) { return std::string(what) + ": " + tjGetErrorStr2(h); }

}

namespace {

// 4:4:4: an MCU is one 8x8 block of each component, so an MCU row is 8 pixel rows.
constexpr int MCU_SIDE = 8;
// MCU rows a job of a strip encoding codes one after the other.
constexpr int ROWS_PER_JOB = 4;

// A codec's output buffer per thread, kept at the size one MCU row of the
// widest photo coded so far may need.
struct Scratch {
    unsigned char* data { nullptr };
    unsigned long capacity { 0 };
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { tjFree(data); }
    void Reserve(unsigned long bytes)
    {
        if (bytes <= capacity)
            return;
        tjFree(data);
        capacity = 0;
        data = tjAlloc(int(bytes));
        if (!data)
            throw std::bad_alloc();
        capacity = bytes;
    }
};

// Where the parts of one coded MCU row lie: its headers before the scan
// (from the start of image on), the scan header, the entropy-coded data.
struct StripParts {
    std::size_t headersEnd;
    std::size_t scanHeaderEnd;
    std::size_t dataEnd;
};

StripParts Split(const unsigned char* b, std::size_t size)
{
    std::size_t i = 2;
    while (i + 4 <= size && b[i] == 0xFF) {
        std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (b[i + 1] == 0xDA) {
            if (i + 2 + length > size - 2 || b[size - 2] != 0xFF || b[size - 1] != 0xD9)
                break;
            return { i, i + 2 + length, size - 2 };
        }
        i += 2 + length;
    }
    throw JpegError("EncodeJpeg: the codec's output has no scan");
}

// Where each thread puts the rows it codes, kept from one photo to the next
// so that a photo does not pay for fresh pages; a photo's bytes are wiped
// once they are copied out.
struct Arena {
    std::uint64_t encoding { 0 };
    std::vector<std::uint8_t> bytes;
    // Empty for a new encoding; the same arena for later jobs of one.
    std::vector<std::uint8_t>& For(std::uint64_t id)
    {
        if (encoding != id) {
            encoding = id;
            bytes.clear();
        }
        return bytes;
    }
};

// Codes MCU rows [first, last) of the texture one by one, appending each
// row's entropy-coded data and the restart marker that ends it (none after
// the image's last row). Row 0 also hands back the headers.
void CodeRows(const Texture& texture, int quality, int first, int last, int rows, std::vector<std::uint8_t>& out,
    std::vector<std::uint8_t>* headers)
{
    thread_local Handle compressor(true);
    thread_local Scratch scratch;
    tjhandle h = compressor.Get("EncodeJpeg");
    const int w = texture.Width(), height = texture.Height();
    const std::size_t pitch = std::size_t(w) * 4;
    scratch.Reserve(tjBufSize(w, MCU_SIDE, TJSAMP_444));
    unsigned long used = 0;
    for (int r = first; r < last; ++r) {
        // Rows are stored bottom-up: the image's top MCU row is the end of the buffer.
        int y0 = r * MCU_SIDE, y1 = std::min(height, y0 + MCU_SIDE);
        const unsigned char* source = texture.Data().data() + std::size_t(height - y1) * pitch;
        unsigned char* coded = scratch.data;
        unsigned long size = scratch.capacity;
        if (tjCompress2(h, source, w, 0, y1 - y0, TJPF_RGBA, &coded, &size, TJSAMP_444, quality,
                TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC)
            != 0) {
            std::string message = Message("EncodeJpeg", h);
            compressor.Renew();
            explicit_bzero(scratch.data, scratch.capacity);
            throw JpegError(message);
        }
        used = std::max(used, size);
        StripParts parts = Split(coded, size);
        if (headers)
            headers->assign(coded, coded + parts.scanHeaderEnd);
        headers = nullptr;
        out.insert(out.end(), coded + parts.scanHeaderEnd, coded + parts.dataEnd);
        if (r + 1 < rows)
            out.insert(out.end(), { 0xFF, std::uint8_t(0xD0 + r % 8) });
    }
    // The rows are a photo: nothing of it stays behind in the scratch buffer.
    explicit_bzero(scratch.data, used);
}

void Put16(std::vector<std::uint8_t>& out, std::size_t v)
{
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v & 0xFF));
}

// An APP1 segment with a little-endian TIFF structure: IFD0 holds only the
// pointer to the Exif IFD, which holds the EXIF version (2.31, the first
// with offsets) and the capture time with its offset from UTC.
std::vector<std::uint8_t> ExifSegment(const JpegCaptureTime& t)
{
    std::string dateTime = t.DateTimeText(), offset = t.OffsetText();
    std::vector<std::uint8_t> tiff;
    auto u16 = [&](unsigned v) { tiff.insert(tiff.end(), { std::uint8_t(v), std::uint8_t(v >> 8) }); };
    auto u32 = [&](std::uint32_t v) {
        tiff.insert(tiff.end(), { std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24) });
    };
    constexpr unsigned ASCII = 2, LONG = 4, UNDEFINED = 7;
    constexpr std::uint32_t ifd0 = 8, exifIfd = ifd0 + 2 + 12 + 4, values = exifIfd + 2 + 3 * 12 + 4;
    tiff.insert(tiff.end(), { 'I', 'I', 42, 0 });
    u32(ifd0);
    u16(1);
    u16(0x8769), u16(LONG), u32(1), u32(exifIfd);
    u32(0);
    u16(3);
    u16(0x9000), u16(UNDEFINED), u32(4), tiff.insert(tiff.end(), { '0', '2', '3', '1' });
    u16(0x9003), u16(ASCII), u32(std::uint32_t(dateTime.size() + 1)), u32(values);
    u16(0x9011), u16(ASCII), u32(std::uint32_t(offset.size() + 1)), u32(values + std::uint32_t(dateTime.size() + 1));
    u32(0);
    tiff.insert(tiff.end(), dateTime.begin(), dateTime.end());
    tiff.push_back(0);
    tiff.insert(tiff.end(), offset.begin(), offset.end());
    tiff.push_back(0);

    static constexpr std::uint8_t exif[] = { 'E', 'x', 'i', 'f', 0, 0 };
    std::vector<std::uint8_t> segment { 0xFF, 0xE1 };
    Put16(segment, 2 + sizeof exif + tiff.size());
    segment.insert(segment.end(), std::begin(exif), std::end(exif));
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

// The frame's headers from the first row's: the image's height in the frame
// header, the comment first, the EXIF segment after the JFIF one, the
// restart interval (one MCU row) before the scan.
std::vector<std::uint8_t> FrameHeaders(const std::vector<std::uint8_t>& first, int width, int height,
    const JpegMetadata& metadata)
{
    std::vector<std::uint8_t> out { 0xFF, 0xD8 };
    if (!metadata.comment.empty()) {
        out.insert(out.end(), { 0xFF, 0xFE });
        Put16(out, metadata.comment.size() + 2);
        out.insert(out.end(), metadata.comment.begin(), metadata.comment.end());
    }
    std::vector<std::uint8_t> exif;
    if (metadata.captured)
        exif = ExifSegment(*metadata.captured);
    std::size_t i = 2;
    if (first.size() > 4 && first[2] == 0xFF && first[3] == 0xE0)
        i = 4 + ((std::size_t(first[4]) << 8) | first[5]);
    out.insert(out.end(), first.begin() + 2, first.begin() + std::ptrdiff_t(i));
    out.insert(out.end(), exif.begin(), exif.end());
    while (i + 4 <= first.size()) {
        std::uint8_t marker = first[i + 1];
        std::size_t length = (std::size_t(first[i + 2]) << 8) | first[i + 3];
        if (marker == 0xDA) {
            std::uint8_t dri[] = { 0xFF, 0xDD, 0, 4, std::uint8_t(((width + MCU_SIDE - 1) / MCU_SIDE) >> 8),
                std::uint8_t(((width + MCU_SIDE - 1) / MCU_SIDE) & 0xFF) };
            out.insert(out.end(), std::begin(dri), std::end(dri));
        }
        std::size_t at = out.size();
        out.insert(out.end(), first.begin() + std::ptrdiff_t(i), first.begin() + std::ptrdiff_t(i + 2 + length));
        if (marker == 0xC0) {
            out[at + 5] = std::uint8_t(height >> 8);
            out[at + 6] = std::uint8_t(height & 0xFF);
        }
        i += 2 + length;
    }
    return out;
}

}

JpegCaptureTime JpegCaptureTime::Local(std::chrono::system_clock::time_point when)
{
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local {};
    if (!localtime_r(&t, &local))
        throw std::runtime_error("JpegCaptureTime: no local time for this moment");
    return { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
        int(local.tm_gmtoff / 60) };
}

std::string JpegCaptureTime::DateTimeText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", std::clamp(year, 0, 9999), std::clamp(month, 0, 99),
        std::clamp(day, 0, 99), std::clamp(hour, 0, 99), std::clamp(minute, 0, 99), std::clamp(second, 0, 99));
    return text;
}

std::string JpegCaptureTime::OffsetText() const
{
    int m = std::clamp(offsetMinutes, -(99 * 60 + 59), 99 * 60 + 59);
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", m < 0 ? '-' : '+', std::abs(m) / 60, std::abs(m) % 60);
    return text;
}

std::vector<std::uint8_t> EncodeJpeg(const Texture& texture, int quality, const JpegMetadata& metadata)
{
    if (quality < 1 || quality > 100)
        throw std::invalid_argument("EncodeJpeg: quality must be 1..100, got " + std::to_string(quality));
    if (metadata.comment.size() > 0xFFFF - 2)
        throw std::invalid_argument("EncodeJpeg: a comment holds at most 65533 bytes");

    const int rows = (texture.Height() + MCU_SIDE - 1) / MCU_SIDE;
    const std::size_t jobs = std::size_t((rows + ROWS_PER_JOB - 1) / ROWS_PER_JOB);
    struct Piece {
        std::vector<std::uint8_t>* arena { nullptr };
        std::size_t offset { 0 }, length { 0 };
    };
    std::vector<Piece> pieces(jobs);
    std::vector<std::uint8_t> firstHeaders;
    // Both batches on one hold of the pool: the second copies out of the
    // arenas of the threads that ran the first, which no other photo may
    // use meanwhile (nor before the wipe below).
    WorkerPool::Session pool(WorkerPool::Shared());
    static std::atomic<std::uint64_t> encodings { 0 };
    const std::uint64_t id = ++encodings;
    // Wipes what was coded even when a job failed.
    struct Wipe {
        std::vector<Piece>& pieces;
        ~Wipe()
        {
            for (auto& p : pieces)
                if (p.arena && p.length)
                    explicit_bzero(p.arena->data() + p.offset, p.length);
        }
    } wipe { pieces };
    pool.Run(jobs, [&](std::size_t j) {
        thread_local Arena arena;
        auto& out = arena.For(id);
        int first = int(j) * ROWS_PER_JOB;
        std::size_t offset = out.size();
        pieces[j].arena = &out;
        pieces[j].offset = offset;
        try {
            CodeRows(texture, quality, first, std::min(rows, first + ROWS_PER_JOB), rows, out, j == 0 ? &firstHeaders : nullptr);
        } catch (...) {
            pieces[j].length = out.size() - offset;
            throw;
        }
        pieces[j].length = out.size() - offset;
    });

    std::vector<std::uint8_t> headers = FrameHeaders(firstHeaders, texture.Width(), texture.Height(), metadata);
    std::size_t size = headers.size() + 2;
    std::vector<std::size_t> at(jobs);
    for (std::size_t j = 0; j < jobs; ++j) {
        at[j] = size - 2;
        size += pieces[j].length;
    }
    std::vector<std::uint8_t> bytes(size);
    std::copy(headers.begin(), headers.end(), bytes.begin());
    pool.Run(jobs, [&](std::size_t j) {
        Piece& p = pieces[j];
        std::memcpy(bytes.data() + at[j], p.arena->data() + p.offset, p.length);
        explicit_bzero(p.arena->data() + p.offset, p.length);
        p.length = 0;
    });
    bytes[size - 2] = 0xFF;
    bytes[size - 1] = 0xD9;
    return bytes;
}

TexturePtr DecodeJpeg(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        throw JpegError("DecodeJpeg: no data");
    thread_local Handle decompressor(false);
    tjhandle h = decompressor.Get("DecodeJpeg");

    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto fail = [&](const char* what) {
        std::string message = Message(what, h);
        decompressor.Renew();
        return JpegError(message);
    };
    if (tjDecompressHeader3(h, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colourspace) != 0)
        throw fail("DecodeJpeg: not a JPEG image");
    if (width <= 0 || height <= 0)
        throw JpegError("DecodeJpeg: image has no pixels");
    // A few hundred bytes may claim a 65500 x 65500 image. Huffman-coded data
    // needs at least a bit per 8x8 block, so at most 512 pixels a byte: above
    // 16 megapixels a claim past twice that is refused before its buffer is taken.
    constexpr std::uint64_t anySize = std::uint64_t(1) << 24;
    constexpr std::uint64_t pixelsPerByte = 1024;
    std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels > MAX_DECODE_PIXELS)
        throw JpegError("DecodeJpeg: a " + std::to_string(width) + "x" + std::to_string(height)
            + " image is more than the " + std::to_string(MAX_DECODE_PIXELS >> 20) + " megapixels a decode may produce");
    if (pixels > anySize && pixels / pixelsPerByte > bytes.size())
        throw JpegError("DecodeJpeg: " + std::to_string(bytes.size()) + " bytes cannot hold a " + std::to_string(width)
            + "x" + std::to_string(height) + " image");

    TexturePtr texture;
    try {
        texture = std::make_shared<Texture>(width, height, Texture::Init::Uninitialised);
    } catch (const std::invalid_argument& e) {
        throw JpegError(std::string("DecodeJpeg: ") + e.what());
    }
    if (tjDecompress2(h, bytes.data(), static_cast<unsigned long>(bytes.size()), texture->Data().data(), width, 0, height,
            TJPF_RGBA, TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING)
        != 0) {
        // Stop at the first warning (a truncated tail, a bogus progression)
        // rather than grind on through data that is damaged or made to waste
        // time, and at TurboJPEG's limit on progressive scans.
        throw fail("DecodeJpeg: corrupt JPEG data");
    }
    texture->Apply();
    return texture;
}

}
