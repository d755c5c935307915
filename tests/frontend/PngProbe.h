#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/gfx/Color.h"
#include "tests/support/TempDir.h"

namespace qvtest {

// A PNG read back with SDL2_image; pixels addressed like the engine's
// screen, origin bottom-left.
class PngProbe {
public:
    explicit PngProbe(const std::filesystem::path& path)
    {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded)
            throw std::runtime_error("cannot read " + path.string() + ": " + IMG_GetError());
        surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (!surface_)
            throw std::runtime_error(SDL_GetError());
    }
    ~PngProbe() { SDL_FreeSurface(surface_); }
    PngProbe(const PngProbe&) = delete;
    PngProbe& operator=(const PngProbe&) = delete;

    int Width() const { return surface_->w; }
    int Height() const { return surface_->h; }
    engine::Color32 At(int x, int y) const
    {
        auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + (surface_->h - 1 - y) * surface_->pitch;
        const std::uint8_t* p = row + x * 4;
        return { p[0], p[1], p[2], p[3] };
    }

private:
    SDL_Surface* surface_ { nullptr };
};

inline bool Near(engine::Color32 a, engine::Color32 b)
{
    auto close = [](int x, int y) { return x - y <= 1 && y - x <= 1; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// A PNG path in a fresh temporary folder of its own, which goes with
// everything in it when this does, also when a read fails.
class TestPngFile {
public:
    const std::filesystem::path& Path() const { return path_; }

private:
    TempDir dir_;
    std::filesystem::path path_ { dir_ / "frame.png" };
};

}

namespace engine {
inline std::ostream& operator<<(std::ostream& os, const Color32& c)
{
    return os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}
