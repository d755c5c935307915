#pragma once

#include <string>

#include "bench/EditingBench.h"

// The quality check of one photo, measure and verdict, against memcpy of the
// photo's bytes: it runs on every shot before the editing screen shows.
void RegisterQualityBenchmarks(int width, int height, const std::string& memcpyName, const AddBenchmark& add);
