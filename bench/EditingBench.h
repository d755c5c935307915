#pragma once

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/gfx/Texture.h"

// Registers a benchmark whose counter is its time over that of the limit
// benchmark (by name) measured in the same run.
using AddBenchmark = std::function<void(const std::string& name, const std::string& limit, const char* counter,
    std::function<void(benchmark::State&)> body)>;

// The editing screen's steps, for one photo size.
void RegisterEditingBenchmarks(int width, int height, const std::string& memcpyName, const AddBenchmark& add);

// A w×h opaque photo with a pattern in every channel.
engine::TexturePtr BenchPhoto(int w, int h);
