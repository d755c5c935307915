#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gfx/Texture.h"

// Pictures like a 12-megapixel camera's, for benchmarks that must see the
// work a real photo costs: lit scenes with hard edges, smooth gradients, a
// fine texture and sensor noise at the levels a phone camera leaves in
// (a little more in the shadows). At quality 100 each codes to 7–20 MB,
// where noise alone makes a far larger file and a plain gradient a far
// smaller one.
namespace bench {

inline constexpr int CAMERA_WIDTH = 4032, CAMERA_HEIGHT = 3024;

// Scene `index` (0..3 differ in light, shapes and noise) at the given size.
engine::TexturePtr CameraPicture(int index, int width = CAMERA_WIDTH, int height = CAMERA_HEIGHT);

// The four scenes at 4032 x 3024 as the application codes them (quality
// 100), made once per run and shared by every benchmark that asks.
const std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& CameraJpegs();

}
