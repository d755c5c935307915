#pragma once

#include <filesystem>
#include <memory>

#include "engine/ui/DrawList.h"
#include "frontend/SdlForward.h"
#include "frontend/SdlLibrary.h"

namespace engine {
class Engine;
}

namespace frontend {

class Renderer;

// Renders with SDL's software renderer onto a surface, without any video
// subsystem or display server, and saves frames as PNG.
class Offscreen {
public:
    // Throws std::runtime_error when the surface, the renderer or the font
    // cannot be had.
    Offscreen(int width, int height);
    ~Offscreen();
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    Renderer& GetRenderer() { return *renderer_; }

    // Draws one list and completes it on the surface.
    void Render(const engine::DrawList& list);
    // Completes what was drawn so far on the surface.
    void Flush();
    // Ticks the engine this many frames on a fixed 1/60 s clock, each
    // drawing onto the surface.
    void Run(engine::Engine& engine, int frames);
    // The simulated tablet is held the way the frame is shaped (upright
    // for a tall one), as the window does at start.
    void HoldAsShaped(engine::Engine& engine) const;
    // Throws std::runtime_error naming the path and the reason on failure.
    void SavePng(const std::filesystem::path& path);

private:
    int width_;
    int height_;
    SdlLibrary library_ { 0 };
    SDL_Surface* surface_ { nullptr };
    SDL_Renderer* target_ { nullptr };
    std::unique_ptr<Renderer> renderer_;
};

}
