#pragma once

#include <string>

#include "bench/EditingBench.h"

// A slider step as the screen shows it: the real editing screen, the
// frontend's renderer and texture cache on a software renderer of 1280x800,
// from the value change to the frame drawn.
void RegisterPresentedBenchmarks(int width, int height, const std::string& memcpyName, const AddBenchmark& add);
