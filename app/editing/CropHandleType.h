#pragma once

#include <cstdint>

// The four sides of the crop frame. The names are also the names of the
// material floats that carry the crop bounds to the crop display.
enum class CropHandleType : std::int32_t { _MinX = 0, _MaxX = 1, _MinY = 2, _MaxY = 3 };

const char* CropHandleTypeName(CropHandleType type);
