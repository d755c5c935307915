/*
 * Times the quality check on a photo built once before the loop, so its making is not measured;
 * the size is captured by value and stays valid after registration returns.
 */
#include "bench/QualityBench.h"

#include "app/editing/PhotoQuality.h"

namespace {

void CheckPhoto(benchmark::State& state, int w, int h)
{
    engine::TexturePtr photo = BenchPhoto(w, h);
    for (auto _ : state) {
        PhotoVerdict verdict = PhotoQuality::Check(*photo);
        benchmark::DoNotOptimize(verdict);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(photo->ByteSize()));
}

}

void RegisterQualityBenchmarks(int w, int h, const std::string& memcpyName, const AddBenchmark& add)
{
    add("BM_PhotoQuality/" + std::to_string(w) + "x" + std::to_string(h), memcpyName, "vs_memcpy",
        [w, h](benchmark::State& st) { CheckPhoto(st, w, h); });
}
