/*
 * Builds synthetic JPEGs, decodes JPEGs back to pixels, and reads files and command output for the
 * tests. Encoding and decoding both use tightly packed RGB, three bytes a pixel with no row
 * padding, so two decoded photos can be compared as plain vectors. A TurboJPEG failure in
 * compressing or decompressing is thrown as a runtime_error.
 */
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
