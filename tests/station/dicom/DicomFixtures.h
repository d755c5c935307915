#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "tests/support/Shell.h"

namespace qvtest {

// A small JPEG of a gradient: TJSAMP_420, _422, _444 or TJSAMP_GRAY; the
// flags may ask for a progressive one.
inline std::vector<std::uint8_t> MakeJpeg(int width, int height, int sampling, int flags = 0, int seed = 0)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &rgb[(std::size_t(y) * width + x) * 3];
            // Red rises across the width: at width 64, x = 63 gives 63 * 255 / 64 = 251. The cast
            // wraps past 255, so a seed of 10 makes that 5.
            p[0] = static_cast<std::uint8_t>(x * 255 / width + seed);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>((x + y + seed * 7) & 0xFF);
        }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int r = tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, sampling, 90, flags);
    tjDestroy(h);
    if (r != 0)
        throw std::runtime_error("tjCompress2 failed");
    // TurboJPEG allocated this buffer, so the bytes are copied out before tjFree releases it.
    std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    return jpeg;
}

// The photo's pixels as RGB (gray expanded), as TurboJPEG decodes it.
inline std::vector<std::uint8_t> DecodeRgb(const std::vector<std::uint8_t>& jpeg, int& width, int& height)
{
    tjhandle h = tjInitDecompress();
    int sub = 0, space = 0;
    // The header comes first because its width and height size the pixel buffer, and they are also
    // the caller's results.
    tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &width, &height, &sub, &space);
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    int r = tjDecompress2(h, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0);
    tjDestroy(h);
    if (r != 0)
        throw std::runtime_error("tjDecompress2 failed");
    return rgb;
}

// The JPEG with an APP1 "Exif" segment right after SOI: IFD0 pointing to
// an Exif IFD with DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") and, when not
// empty, OffsetTimeOriginal ("+HH:MM"), in either TIFF byte order.
inline std::vector<std::uint8_t> WithExif(std::vector<std::uint8_t> jpeg, const std::string& dateTime,
    const std::string& offset = "", bool bigEndian = false)
{
    std::vector<std::uint8_t> t;
    auto u16 = [&](std::uint32_t v) {
        if (bigEndian)
            t.insert(t.end(), { std::uint8_t(v >> 8), std::uint8_t(v) });
        else
            t.insert(t.end(), { std::uint8_t(v), std::uint8_t(v >> 8) });
    };
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    t.insert(t.end(), { std::uint8_t(bigEndian ? 'M' : 'I'), std::uint8_t(bigEndian ? 'M' : 'I') });
    u16(42);
    u32(8);
    // IFD0 at 8: one entry, the Exif IFD pointer.
    std::uint32_t entries = offset.empty() ? 1 : 2;
    std::uint32_t exifIfd = 8 + 2 + 12 + 4;
    std::uint32_t data = exifIfd + 2 + 12 * entries + 4;
    u16(1);
    u16(0x8769), u16(4), u32(1), u32(exifIfd);
    u32(0);
    u16(entries);
    u16(0x9003), u16(2), u32(static_cast<std::uint32_t>(dateTime.size() + 1)), u32(data);
    if (!offset.empty())
        u16(0x9011), u16(2), u32(static_cast<std::uint32_t>(offset.size() + 1)), u32(data + static_cast<std::uint32_t>(dateTime.size() + 1));
    u32(0);
    t.insert(t.end(), dateTime.begin(), dateTime.end());
    t.push_back(0);
    t.insert(t.end(), offset.begin(), offset.end());
    if (!offset.empty())
        t.push_back(0);
    std::vector<std::uint8_t> seg { 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0 };
    seg.insert(seg.end(), t.begin(), t.end());
    std::size_t length = seg.size() - 2;
    seg[2] = static_cast<std::uint8_t>(length >> 8);
    seg[3] = static_cast<std::uint8_t>(length);
    jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
    return jpeg;
}

// The JPEG with a comment segment right after SOI (the test camera's mark).
inline std::vector<std::uint8_t> WithComment(std::vector<std::uint8_t> jpeg, const std::string& comment)
{
    std::size_t n = comment.size() + 2;
    std::vector<std::uint8_t> seg { 0xFF, 0xFE, std::uint8_t(n >> 8), std::uint8_t(n) };
    seg.insert(seg.end(), comment.begin(), comment.end());
    jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
    return jpeg;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Runs a shell command; its two outputs together, and its exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    int s = RunShell(command, output);
    if (s == -1)
        return "cannot run " + command;
    // A command ended by a signal has no exit code and reports -1.
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return output;
}

}
