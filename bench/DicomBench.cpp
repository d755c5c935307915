// BM_DicomWrite/4x3MB: writing the four DICOM objects of a set as the
// station does (encoding, then each file written and synced), vs_copy: over
// writing and syncing the same photo bytes to four files in the same run.
// encode_vs_copy: the encoding alone over the same copy.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include "tools/station/dicom/DicomWriter.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A real JPEG's headers and scan, stretched to `size` bytes with random
// scan bytes: the writer reads the frame header only, the rest is copied.
std::vector<std::uint8_t> Photo(std::size_t size, unsigned seed)
{
    // A uniform grey 64 x 64 image gives a tiny JPEG, so nearly all of the requested size comes
    // from the filler below.
    std::vector<std::uint8_t> rgb(64 * 64 * 3, 128);
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long n = 0;
    tjCompress2(h, rgb.data(), 64, 0, 64, TJPF_RGB, &out, &n, TJSAMP_444, 100, 0);
    // The last two bytes, the end-of-image marker, are left off so that the scan can grow; they go
    // back on after the filler.
    std::vector<std::uint8_t> jpeg(out, out + n - 2);
    tjFree(out);
    tjDestroy(h);
    std::mt19937 rng(seed);
    // Stopping two bytes short leaves room for the marker: 3 << 20 gives exactly 3,145,728 bytes.
    while (jpeg.size() < size - 2) {
        auto b = static_cast<std::uint8_t>(rng());
        // In scan data 0xFF introduces a marker, so a random one becomes 0xFE and cannot end the
        // scan early.
        jpeg.push_back(b == 0xFF ? 0xFE : b);
    }
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    return jpeg;
}

// O_EXCL makes an existing name an error, so each call needs a name not yet used in the folder.
void WriteSynced(int folder, const char* name, const std::vector<std::uint8_t>& bytes)
{
    int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create a file");
    std::size_t done = 0;
    // write may take only part of the bytes, so each pass resumes at the first unwritten one.
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0)
            throw std::runtime_error("cannot write");
        done += static_cast<std::size_t>(w);
    }
    ::fsync(fd);
    ::close(fd);
}

void BM_DicomWrite(benchmark::State& state)
{
    const char* kinds[] = { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };
    std::vector<std::vector<std::uint8_t>> jpegs;
    std::vector<station::dicom::DicomPhoto> photos;
    // Seeds 1 to 4 make the fillers differ. The vector is full before photos are made from it, so
    // its growth cannot move their source.
    for (int i = 0; i < 4; ++i)
        jpegs.push_back(Photo(3 << 20, static_cast<unsigned>(i + 1)));
    for (int i = 0; i < 4; ++i)
        photos.push_back({ kinds[i], jpegs[i] });
    station::dicom::DicomWriter writer("1.2.826.0.1.3680043.10.999");
    // mkdtemp writes the final name over the X's, hence a writable array.
    char pattern[] = "/tmp/qv-dicom-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    fs::path root(pattern);
    double ours = 0, copy = 0, encode = 0;
    std::size_t round = 0;
    for (auto _ : state) {
        auto a = root / ("d" + std::to_string(round));
        auto b = root / ("c" + std::to_string(round));
        ++round;
        fs::create_directory(a);
        fs::create_directory(b);
        // Folders are created and opened before the first clock reading, which keeps that work out
        // of every span.
        int fa = ::open(a.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int fb = ::open(b.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        auto t0 = Clock::now();
        auto set = writer.Store(fa, "Dupont Marie", photos, std::chrono::system_clock::now(), std::nullopt);
        benchmark::DoNotOptimize(set.studyUid.data());
        auto t1 = Clock::now();
        for (int i = 0; i < 4; ++i)
            WriteSynced(fb, kinds[i], jpegs[i]);
        auto t2 = Clock::now();
        auto encoded = writer.Encode("Dupont Marie", photos, std::chrono::system_clock::now());
        benchmark::DoNotOptimize(encoded.objects.data());
        auto t3 = Clock::now();

        ours += Seconds(t1 - t0);
        copy += Seconds(t2 - t1);
        encode += Seconds(t3 - t2);
        // Only the Store span becomes the reported time; the copy and the separate encoding feed
        // the counters alone.
        state.SetIterationTime(Seconds(t1 - t0));
        ::close(fa);
        ::close(fb);
        // Both folders go after each round, untimed, or every round would leave over 24 MB behind.
        fs::remove_all(a);
        fs::remove_all(b);
    }
    fs::remove_all(root);
    // Totals are divided, not per-round ratios averaged: rounds of 30/20 ms and 50/10 ms give
    // 80/30, about 2.7, not 3.25.
    state.counters["vs_copy"] = ours / copy;
    state.counters["encode_vs_copy"] = encode / copy;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4 * (3 << 20));
}
// With manual time, the one-second minimum counts Store time only, so the run itself lasts longer.
BENCHMARK(BM_DicomWrite)->Name("BM_DicomWrite/4x3MB")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}
