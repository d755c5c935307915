#include "frontend/Window.h"

#include <SDL.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UiSystem.h"
#include "frontend/EngineBridge.h"
#include "frontend/Renderer.h"

namespace frontend {

Window::Window(const WindowOptions& options)
{
    try {
        library_ = std::make_unique<SdlLibrary>(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    } catch (const std::runtime_error& e) {
        throw VideoUnavailable(e.what());
    }
    // With no reachable display SDL may settle on a driver that shows
    // nothing; a window there would run unseen for ever.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver.empty() || driver == "offscreen" || driver == "dummy") {
        library_.reset();
        throw VideoUnavailable("No display (SDL video driver '" + driver + "')");
    }
    // Photos look better filtered when scaled; must be set before textures exist.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
        options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_)
        throw VideoUnavailable(std::string("Cannot open a window: ") + SDL_GetError());
    target_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!target_) {
        engine::Log::Warning(std::string("No accelerated renderer (") + SDL_GetError() + "); drawing in software");
        target_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!target_) {
        std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        throw std::runtime_error("Cannot create a renderer: " + error);
    }
    SDL_RendererInfo info {};
    if (SDL_GetRendererInfo(target_, &info) == 0) {
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        engine::Log::Info(std::string("Window on ") + SDL_GetCurrentVideoDriver() + ", renderer " + info.name
            + (vsync_ ? " with vsync" : " without vsync"));
    }
    try {
        renderer_ = std::make_unique<Renderer>(target_);
    } catch (...) {
        SDL_DestroyRenderer(target_);
        SDL_DestroyWindow(window_);
        throw;
    }
    input_.SetScreen(CurrentScreen());
    SDL_StartTextInput();
}

Window::~Window()
{
    SDL_StopTextInput();
    renderer_.reset();
    SDL_DestroyRenderer(target_);
    SDL_DestroyWindow(window_);
}

ScreenSpace Window::CurrentScreen() const
{
    int pw = 0, ph = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(target_, &pw, &ph);
    SDL_GetWindowSize(window_, &ww, &wh);
    return ScreenSpace({ float(pw), float(ph) }, { float(ww), float(wh) });
}

void Window::FollowScreenTurn(engine::Engine& engine, const EngineBridge& bridge)
{
    // The application turned the device screen (an orientation setting
    // swaps its sides): turn the window with it. Asked once per size, so
    // a window manager that refuses is not asked every frame.
    engine::Vec2 wanted = engine.Ui().ScreenSize();
    if (wanted == bridge.ScreenSize() || wanted == requestedSize_ || wanted.x < 1 || wanted.y < 1)
        return;
    requestedSize_ = wanted;
    const auto& screen = input_.Screen();
    float sx = screen.PointSize().x > 0 ? screen.PixelSize().x / screen.PointSize().x : 1;
    float sy = screen.PointSize().y > 0 ? screen.PixelSize().y / screen.PointSize().y : 1;
    SDL_SetWindowSize(window_, int(std::lround(wanted.x / sx)), int(std::lround(wanted.y / sy)));
}

void Window::Run(engine::Engine& engine)
{
    EngineBridge bridge(engine, *renderer_, input_.Screen().PixelSize());
    engine.SetClockMode(engine::ClockMode::Real);
    constexpr Uint64 frameTicks = 1000 / 60;
    while (!engine.HasQuit()) {
        Uint64 frameStart = SDL_GetTicks64();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                engine.Quit();
                break;
            }
            if (event.type == SDL_WINDOWEVENT) {
                switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: // another pixel density
                    input_.SetScreen(CurrentScreen());
                    bridge.SetScreenSize(input_.Screen().PixelSize());
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    for (auto& release : input_.ReleaseAll())
                        engine.QueueInput(std::move(release));
                    break;
                default:
                    break;
                }
                continue;
            }
            if (auto input = input_.Map(event))
                engine.QueueInput(std::move(*input));
        }
        if (engine.HasQuit())
            break;
        engine.Tick();
        SDL_RenderPresent(target_);
        FollowScreenTurn(engine, bridge);
        // Without vsync (software fallback, minimised window) pace the loop
        // rather than spin a core.
        bool minimised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
        if (!vsync_ || minimised) {
            Uint64 spent = SDL_GetTicks64() - frameStart;
            if (spent < frameTicks)
                SDL_Delay(Uint32(frameTicks - spent));
        }
    }
}

}
