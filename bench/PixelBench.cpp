// Hot paths of the photo pipeline against the limits measured in the same
// run: memcpy of the same bytes for the pixel operations, a direct TurboJPEG
// compression for the JPEG encoding.
//
// Counters: vs_memcpy is the median (or mean) time per call over the median
// time per call of BM_Memcpy of the same bytes in the same run; vs_turbojpeg
// is the encoding's time over that of direct compressions alternating with
// it; alloc_bytes_per_call counts every byte asked of the heap or the pixel
// pool per call, fresh_bytes_per_call those the system had to provide, and
// result_bytes is the size of the result's pixels.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <iostream>
#include <vector>

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include "app/capture/ChangeRotation.h"
#include "bench/EditingBench.h"
#include "bench/PresentedBench.h"
#include "bench/QualityBench.h"
#include "app/editing/CropCut.h"
#include "app/editing/ProcessPhoto.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/PixelPool.h"
#include "engine/gfx/Texture.h"

namespace {

std::atomic<std::uint64_t> heapBytes { 0 };

}

void* operator new(std::size_t n)
{
    heapBytes.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// GCC cannot see that the replaced operator new allocates with malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using engine::Texture;
using engine::TexturePtr;

// Brightness 0.2 and contrast 0.3: values of the usual slider range whose
// exact tables the fast forms reproduce.
constexpr float BRIGHTNESS = 0.2f;
constexpr float CONTRAST = 0.3f;
constexpr int REPETITIONS = 9;
constexpr double MIN_TIME = 0.1;

struct Size {
    int w, h;
};

const Size SIZES[] = { { 1280, 960 }, { 4032, 3024 } };

std::string Name(const char* base, int w, int h) { return std::string(base) + "/" + std::to_string(w) + "x" + std::to_string(h); }


// Something like a photo: smooth light with texture and noise, so that the
// JPEG encoder works as hard as on a real one.
TexturePtr Photo(int w, int h)
{
    auto t = std::make_shared<Texture>(w, h);
    auto d = t->Data();
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = int(seed >> 28) - 8;
            std::uint8_t* p = d.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            int base = 40 + 150 * x / w + ((x / 37 + y / 23) % 5) * 8;
            p[0] = std::uint8_t(std::clamp(base + noise, 0, 255));
            p[1] = std::uint8_t(std::clamp(30 + 160 * y / h + noise, 0, 255));
            p[2] = std::uint8_t(std::clamp((base + 2 * noise + x % 64) / 2, 0, 255));
            p[3] = 255;
        }
    return t;
}

// Runs the loop and counts what it allocates.
template<class Body>
void Measure(benchmark::State& state, std::size_t resultBytes, Body&& body)
{
    auto pool0 = engine::PixelPool::GetStats();
    std::uint64_t heap0 = heapBytes.load();
    for (auto _ : state)
        body();
    std::uint64_t heap1 = heapBytes.load();
    auto pool1 = engine::PixelPool::GetStats();

    double calls = double(state.iterations());
    state.counters["alloc_bytes_per_call"] = double((heap1 - heap0) + (pool1.acquiredBytes - pool0.acquiredBytes)) / calls;
    state.counters["fresh_bytes_per_call"] = double((heap1 - heap0) + (pool1.systemBytes - pool0.systemBytes)) / calls;
    state.counters["result_bytes"] = double(resultBytes);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(resultBytes));
}

// Which limit each benchmark is measured against, and the counter's name.
struct Limit {
    std::string benchmark;
    std::string counter;
};
std::map<std::string, Limit> limitOf;

// Holds every result until the run ends, then divides each benchmark's
// median (and mean) time by the median time of its limit, so that every
// ratio uses the limit as measured over the whole run.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    explicit RatioReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner)
        : inner_(std::move(inner))
    {
    }
    bool ReportContext(const Context& context) override
    {
        // The library points this reporter at its file (--benchmark_out);
        // the one that writes is the inner one.
        inner_->SetOutputStream(&GetOutputStream());
        inner_->SetErrorStream(&GetErrorStream());
        return inner_->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override { runs_.insert(runs_.end(), runs.begin(), runs.end()); }
    void Finalize() override
    {
        std::map<std::string, double> medians;
        for (const Run& r : runs_)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.str()] = r.GetAdjustedRealTime();
        for (Run& r : runs_) {
            auto limit = limitOf.find(r.run_name.str());
            bool central = r.run_type == Run::RT_Iteration || r.aggregate_name == "median" || r.aggregate_name == "mean";
            if (limit == limitOf.end() || !central || !medians.contains(limit->second.benchmark))
                continue;
            r.counters[limit->second.counter] = benchmark::Counter(r.GetAdjustedRealTime() / medians[limit->second.benchmark]);
        }
        // Random interleaving reports benchmarks as they finish; restore the
        // order of registration.
        std::stable_sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.family_index < b.family_index; });
        inner_->ReportRuns(runs_);
        inner_->Finalize();
    }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    std::vector<Run> runs_;
};

void Memcpy(benchmark::State& state, std::size_t bytes)
{
    // Both buffers are touched first: the limit is moving the bytes, not faulting pages.
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes, 2);
    Measure(state, bytes, [&] {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    });
}

template<class Op>
void Operation(benchmark::State& state, Size s, Op op)
{
    TexturePtr input = Photo(s.w, s.h);
    std::size_t resultBytes = op(input)->ByteSize();
    Measure(state, resultBytes, [&] {
        TexturePtr r = op(input);
        benchmark::DoNotOptimize(r->Data().data());
    });
}

// The definition as written: per-pixel float colours, column by column.
TexturePtr NaiveBrightness(const TexturePtr& in, float brightness)
{
    auto out = std::make_shared<Texture>(in->Width(), in->Height(), Texture::Init::Uninitialised);
    for (int x = 0; x < in->Width(); ++x)
        for (int y = 0; y < in->Height(); ++y) {
            engine::Color p = in->GetPixel(x, y);
            auto clamp = [](float v) { return v < 0 ? 0.0f : std::min(v, 1.0f); };
            out->SetPixel(x, y, { clamp(p.r + brightness), clamp(p.g + brightness), clamp(p.b + brightness), p.a });
        }
    out->Apply();
    return out;
}

void TurboJpeg(benchmark::State& state, Size s)
{
    TexturePtr input = Photo(s.w, s.h);
    tjhandle h = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Measure(state, input->ByteSize(), [&] {
        if (tjCompress2(h, input->Data().data(), s.w, 0, s.h, TJPF_RGBA, &buffer, &size, TJSAMP_444, 100, TJFLAG_BOTTOMUP) != 0)
            state.SkipWithError(tjGetErrorStr2(h));
        benchmark::DoNotOptimize(buffer);
        tjFree(buffer);
        buffer = nullptr;
    });
    state.counters["jpeg_bytes"] = double(size);
    tjDestroy(h);
}

// Each call alternates with a direct compression of the same pixels, timed
// outside the benchmark's clock, so that the ratio compares the two under the
// same load on the machine.
void EncodeJpeg(benchmark::State& state, Size s)
{
    TexturePtr input = Photo(s.w, s.h);
    tjhandle h = tjInitCompress();
    std::size_t jpegBytes = 0;
    double ours = 0, direct = 0;
    auto compressDirectly = [&] {
        state.PauseTiming();
        auto t0 = std::chrono::steady_clock::now();
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        if (tjCompress2(h, input->Data().data(), s.w, 0, s.h, TJPF_RGBA, &buffer, &size, TJSAMP_444, 100, TJFLAG_BOTTOMUP) != 0)
            state.SkipWithError(tjGetErrorStr2(h));
        benchmark::DoNotOptimize(buffer);
        tjFree(buffer);
        direct += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
    };
    // Which of the two goes first alternates over the whole run, as the one
    // that follows finds part of the input still in the cache.
    static unsigned pair = 0;
    Measure(state, input->ByteSize(), [&] {
        bool directFirst = pair++ % 2 == 1;
        if (directFirst)
            compressDirectly();
        auto t0 = std::chrono::steady_clock::now();
        std::vector<std::uint8_t> bytes = engine::EncodeJpeg(*input, 100);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        jpegBytes = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
        bytes = {};
        if (!directFirst)
            compressDirectly();
    });
    // The direct compression allocates through malloc, not the counted operator new.
    state.counters["jpeg_bytes"] = double(jpegBytes);
    if (direct > 0)
        state.counters["vs_turbojpeg"] = ours / direct;
    tjDestroy(h);
}

void Configure(benchmark::internal::Benchmark* b)
{
    // Repetitions and minimum time go in as default flags: set here they
    // would become part of the names.
    b->Unit(benchmark::kMillisecond);
}

void Register()
{
    for (Size s : SIZES) {
        const std::size_t bytes = std::size_t(s.w) * std::size_t(s.h) * 4;
        const std::string memcpyName = Name("BM_Memcpy", s.w, s.h);
        // The crop keeps the middle half each way; its limit is memcpy of the kept bytes.
        const Size half { int(0.75f * float(s.w)) - int(0.25f * float(s.w)), int(0.75f * float(s.h)) - int(0.25f * float(s.h)) };
        const std::size_t halfBytes = std::size_t(half.w) * std::size_t(half.h) * 4;
        const std::string halfMemcpyName = Name("BM_Memcpy", half.w, half.h);
        const std::string turboName = Name("BM_TurboJpeg100", s.w, s.h);

        auto add = [](const std::string& name, const std::string& limit, const char* counter, auto body) {
            limitOf[name] = { limit, counter };
            Configure(benchmark::RegisterBenchmark(name.c_str(), body));
        };
        auto op = [&](const char* base, auto f, const std::string& limit) {
            add(Name(base, s.w, s.h), limit, "vs_memcpy", [s, f](benchmark::State& st) { Operation(st, s, f); });
        };
        add(memcpyName, memcpyName, "vs_memcpy", [bytes](benchmark::State& st) { Memcpy(st, bytes); });
        add(halfMemcpyName, halfMemcpyName, "vs_memcpy", [halfBytes](benchmark::State& st) { Memcpy(st, halfBytes); });
        op("BM_UpdateBrightness", [](const TexturePtr& t) { return ProcessPhoto::UpdateBrightness(t, BRIGHTNESS); }, memcpyName);
        op("BM_UpdateContrast", [](const TexturePtr& t) { return ProcessPhoto::UpdateContrast(t, CONTRAST); }, memcpyName);
        op("BM_Clone", [](const TexturePtr& t) { return ProcessPhoto::Clone(t); }, memcpyName);
        op("BM_MirrorFlip", [](const TexturePtr& t) { return ProcessPhoto::Mirror(t); }, memcpyName);
        op("BM_Rotate90", [](const TexturePtr& t) { return ChangeRotation::RotateTexture2D90(t); }, memcpyName);
        op("BM_Rotate180", [](const TexturePtr& t) { return ChangeRotation::RotateTexture2D180(t); }, memcpyName);
        op("BM_CropHalf", [](const TexturePtr& t) { return CutTexture(t, 0.25f, 0.75f, 0.25f, 0.75f); }, halfMemcpyName);
        add(turboName, turboName, "vs_turbojpeg", [s](benchmark::State& st) { TurboJpeg(st, s); });
        // Its ratio comes from the paired direct compressions inside it.
        Configure(benchmark::RegisterBenchmark(Name("BM_EncodeJpeg100", s.w, s.h).c_str(), [s](benchmark::State& st) { EncodeJpeg(st, s); }));
        op("BM_NaiveBrightness", [](const TexturePtr& t) { return NaiveBrightness(t, BRIGHTNESS); }, memcpyName);
        AddBenchmark addEditing = [&](const std::string& name, const std::string& limit, const char* counter,
                                      std::function<void(benchmark::State&)> body) {
            if (counter)
                add(name, limit, counter, std::move(body));
            else
                Configure(benchmark::RegisterBenchmark(name.c_str(), std::move(body)));
        };
        RegisterEditingBenchmarks(s.w, s.h, memcpyName, addEditing);
        RegisterPresentedBenchmarks(s.w, s.h, memcpyName, addEditing);
        RegisterQualityBenchmarks(s.w, s.h, memcpyName, addEditing);
    }
}

}

int main(int argc, char** argv)
{
    Register();
    // Read before Initialize, which takes the flags it knows out of argv.
    std::string format = "console", outFile, outFormat = "json";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.starts_with("--benchmark_format="))
            format = a.substr(19);
        else if (a.starts_with("--benchmark_out="))
            outFile = a.substr(16);
        else if (a.starts_with("--benchmark_out_format="))
            outFormat = a.substr(23);
    }
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(REPETITIONS);
    std::string minTime = "--benchmark_min_time=" + std::to_string(MIN_TIME);
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // Repetitions in random order spread the machine's changing load over
    // the limits and the operations alike.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Defaults first, so that the command line overrides them.
    args.insert(args.begin() + 1, { repetitions.data(), minTime.data(), aggregates.data(), interleave.data() });
    int count = int(args.size());
    args.push_back(nullptr);
    argv = args.data();
    argc = count;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto make = [](const std::string& f, benchmark::ConsoleReporter::OutputOptions console) -> std::unique_ptr<benchmark::BenchmarkReporter> {
        if (f == "json")
            return std::make_unique<benchmark::JSONReporter>();
        return std::make_unique<benchmark::ConsoleReporter>(console);
    };
    // A machine-read report on standard output stays whole: whatever else
    // a benchmark's code prints there goes to standard error instead.
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> reportBuffer;
    std::unique_ptr<std::ostream> reportStream;
    if (format != "console") {
        std::cout.flush();
        int fd = ::dup(STDOUT_FILENO);
        if (fd >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
            reportBuffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
            reportStream = std::make_unique<std::ostream>(reportBuffer.get());
        }
    }
    RatioReporter display(make(format, benchmark::ConsoleReporter::OO_Defaults));
    if (reportStream)
        display.SetOutputStream(reportStream.get());
    // The ratios go to --benchmark_out's file too, which the library would
    // otherwise write with a reporter of its own.
    std::unique_ptr<RatioReporter> file;
    if (!outFile.empty())
        file = std::make_unique<RatioReporter>(make(outFormat, benchmark::ConsoleReporter::OO_None));
    benchmark::RunSpecifiedBenchmarks(&display, file.get());
    benchmark::Shutdown();
    if (reportStream)
        reportStream->flush();
    return 0;
}
