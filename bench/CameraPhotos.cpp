/*
 * Draws artificial photographs with shapes, uneven light, texture and sensor noise, and encodes
 * four of them as JPEGs. MakeScene derives the contents from the index, and CameraPicture computes
 * each pixel from that scene, its position and a seed per row. The same index and size therefore
 * give the same pixels, however the worker threads share out the rows.
 */
#include "bench/CameraPhotos.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/slots/View.h"
#include "engine/gfx/Jpeg.h"
#include "engine/gfx/WorkerPool.h"

namespace bench {

namespace {

// Each step can be undone, so different inputs give different results. Zero stays zero, which is
// why code that steps a seed adds a constant before hashing.
std::uint32_t Hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Value noise on a lattice of `cell` pixels, smoothly interpolated: the
// texture of skin, cloth or a wall at one scale.
float Lattice(std::uint32_t seed, int x, int y, int cell)
{
    int cx = x / cell, cy = y / cell;
    float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    // Smoothstep flattens the slope at the lattice points, so cell borders do not show as creases.
    // With x = 13 and a cell of 5, the fraction 0.6 becomes 0.36 * 1.8 = 0.648.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) { return float(Hash(seed ^ Hash(std::uint32_t(i) * 73856093u ^ std::uint32_t(j) * 19349663u)) >> 8) / float(1 << 24); };
    float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
    float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Centre and radii are fractions of the picture's width and height, so a scene fits any size. A
// disc is an ellipse in these radii, anything else a rectangle.
struct Shape {
    float cx, cy, rx, ry;
    std::array<float, 3> colour;
    bool disc;
};

struct Scene {
    std::array<float, 3> light;   // colour of the key light
    float noise;                  // sensor noise, standard deviation in levels at mid-grey
    float texture;                // depth of the fine texture, in levels
    int cell;                     // its scale
    std::vector<Shape> shapes;
};

Scene MakeScene(int index)
{
    Scene s;
    std::uint32_t seed = 0x5eed0000u + std::uint32_t(index);
    // Each call advances the seed and returns a number from 0 up to but not including 1. The order
    // of the calls below is thus part of the result: an extra call changes everything drawn after
    // it.
    auto unit = [&] { return float((seed = Hash(seed + 0x9e3779b9u)) >> 8) / float(1 << 24); };
    static constexpr float noise[] = { 1.6f, 2.2f, 2.8f, 3.4f };
    static constexpr int cells[] = { 5, 9, 3, 7 };
    s.noise = noise[index % 4];
    s.cell = cells[index % 4];
    s.texture = 6 + 4 * unit();
    s.light = { 0.9f + 0.1f * unit(), 0.8f + 0.15f * unit(), 0.7f + 0.2f * unit() };
    for (int i = 0; i < 14; ++i)
        s.shapes.push_back({ unit(), unit(), 0.03f + 0.2f * unit(), 0.03f + 0.2f * unit(),
            { 30 + 200 * unit(), 30 + 200 * unit(), 30 + 200 * unit() }, unit() < 0.5f });
    return s;
}

}

engine::TexturePtr CameraPicture(int index, int width, int height)
{
    auto texture = std::make_shared<engine::Texture>(width, height, engine::Texture::Init::Uninitialised);
    Scene scene = MakeScene(index);
    std::uint8_t* data = texture->Data().data();
    const float aspect = float(width) / float(height);
    // Rows write to separate parts of the buffer and only read the scene, so they need no lock.
    engine::WorkerPool::Shared().Run(std::size_t(height), [&](std::size_t row) {
        int y = int(row);
        // A seed per row, not one running through the picture, keeps the noise independent of the
        // order in which rows are drawn.
        std::uint32_t seed = Hash(std::uint32_t(index) * 7919u + std::uint32_t(y));
        float v = float(y) / float(height);
        std::uint8_t* p = data + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            float u = float(x) / float(width);
            // Light falling off from one side, a vignette towards the corners.
            float du = (u - 0.5f) * aspect, dv = v - 0.5f;
            // In a square picture the top left corner gets 1 * 0.825 and the bottom right 0.505 *
            // 0.825, about 0.42.
            float lit = (0.45f + 0.55f * (1 - u * 0.6f - v * 0.3f)) * (1 - 0.35f * (du * du + dv * dv));
            std::array<float, 3> c { 150, 130, 115 };
            // Later shapes cover earlier ones, since the last match sets the colour.
            for (const Shape& s : scene.shapes) {
                float ex = (u - s.cx) / s.rx, ey = (v - s.cy) / s.ry;
                bool inside = s.disc ? ex * ex + ey * ey < 1 : std::fabs(ex) < 1 && std::fabs(ey) < 1;
                if (inside)
                    c = s.colour;
            }
            // Lattice returns 0 to 1, so subtracting 0.5 centres the grain on zero. The second
            // layer is four times coarser and half as strong; one value serves all three channels.
            float grain = scene.texture * (Lattice(std::uint32_t(index), x, y, scene.cell) - 0.5f)
                + 0.5f * scene.texture * (Lattice(std::uint32_t(index) + 17, x, y, scene.cell * 4) - 0.5f);
            for (int k = 0; k < 3; ++k) {
                float level = c[std::size_t(k)] * lit * scene.light[std::size_t(k)] + grain;
                // Shot noise grows with the signal's square root; an approximately
                // Gaussian sample from four uniform ones.
                seed = Hash(seed + 0x68e31da4u);
                // Four bytes average 4 * 127.5 = 510 in sum with a standard deviation of about
                // 147.8, so this gives mean 0 and deviation 1, within about 3.45 either way.
                float gauss = (float(seed & 0xff) + float((seed >> 8) & 0xff) + float((seed >> 16) & 0xff)
                                  + float(seed >> 24) - 510.0f) / 147.8f;
                // At level 128 sigma equals the scene's noise. The floor of 16 keeps some noise in
                // the shadows and a negative level out of the root.
                float sigma = scene.noise * std::sqrt(std::max(level, 16.0f) / 128.0f);
                // Clamping before adding 0.5 keeps the rounded value within a byte: 255.5 is cut
                // to 255.
                p[k] = std::uint8_t(std::clamp(level + sigma * gauss, 0.0f, 255.0f) + 0.5f);
            }
            p[3] = 255;
        }
    });
    texture->Apply();
    return texture;
}

const std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& CameraJpegs()
{
    // Built once on the first call and then shared, so a measurement that includes that call also
    // includes drawing and encoding all four.
    static const auto jpegs = [] {
        std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(std::make_shared<const std::vector<std::uint8_t>>(
                engine::EncodeJpeg(*CameraPicture(i), View::PHOTO_QUALITY)));
        return out;
    }();
    return jpegs;
}

}
