/*
 * Owns a pixel surface, a software renderer that writes to it and the Renderer that draws through
 * both. Run connects the engine to that Renderer for a number of ticks, and SavePng hands the
 * surface to PngFile. SDL may queue drawing commands, so the surface is flushed before its pixels
 * are read.
 */
#include "frontend/Offscreen.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "engine/core/Engine.h"
#include "frontend/EngineBridge.h"
#include "frontend/PngFile.h"
#include "frontend/Renderer.h"
#include "frontend/WindowKeys.h"
#include "engine/device/DeviceServices.h"

namespace frontend {

Offscreen::Offscreen(int width, int height)
    : width_(width)
    , height_(height)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("Offscreen size must be positive");
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface_)
        throw std::runtime_error(std::string("Cannot create the offscreen surface: ") + SDL_GetError());
    target_ = SDL_CreateSoftwareRenderer(surface_);
    if (!target_) {
        std::string error = SDL_GetError();
        SDL_FreeSurface(surface_);
        throw std::runtime_error("Cannot create the software renderer: " + error);
    }
    // The destructor does not run when a constructor throws, so both SDL objects are released
    // here.
    try {
        renderer_ = std::make_unique<Renderer>(target_);
    } catch (...) {
        SDL_DestroyRenderer(target_);
        SDL_FreeSurface(surface_);
        throw;
    }
}

Offscreen::~Offscreen()
{
    // The Renderer holds textures made by target_, so it goes first; as a plain member it would
    // outlive this body and the SDL renderer.
    renderer_.reset();
    SDL_DestroyRenderer(target_);
    SDL_FreeSurface(surface_);
}

void Offscreen::Render(const engine::DrawList& list)
{
    renderer_->Draw(list);
    SDL_RenderFlush(target_);
}

void Offscreen::Flush() { SDL_RenderFlush(target_); }

void Offscreen::Run(engine::Engine& engine, int frames)
{
    HoldAsShaped(engine);
    EngineBridge bridge(engine, *renderer_, { float(width_), float(height_) });
    engine.SetClockMode(engine::ClockMode::Fixed, 1.0 / 60.0);
    // A count of zero or less draws nothing, and a quit ends the run early.
    for (int i = 0; i < frames && !engine.HasQuit(); ++i) {
        engine.Tick();
        SDL_RenderFlush(target_);
    }
}

void Offscreen::HoldAsShaped(engine::Engine& engine) const
{
    if (auto* screen = engine.Device().screen.get())
        WindowKeys::HoldAsShaped(*screen, width_, height_);
}

void Offscreen::SavePng(const std::filesystem::path& path)
{
    SDL_RenderFlush(target_);
    PngFile::Save(surface_, path);
}

}
