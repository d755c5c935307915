#pragma once

#include <cstdint>

// What the editing screen's slider drives.
enum class Mode : std::int32_t { NONE = 0, BRIGHTNESS = 1, CONTRAST = 2 };

const char* ModeName(Mode mode);
