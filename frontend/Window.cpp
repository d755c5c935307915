#include "frontend/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UiSystem.h"
#include "frontend/EngineBridge.h"
#include "frontend/PngFile.h"
#include "frontend/Renderer.h"
#include "frontend/WindowKeys.h"
#include "engine/device/DeviceServices.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UiElement.h"

namespace frontend {

Window::Window(const WindowOptions& options)
    : title_(options.title)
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
    FitIntoDisplay();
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
    // The tablet is the size asked for, though the window may have had to
    // shrink to fit the display: it is then shown at a zoom.
    engine::Vec2 ppp = PixelsPerPoint();
    tablet_ = { float(options.width) * ppp.x, float(options.height) * ppp.y };
    Represent();
    // SDL opens the text input with the video; it opens when a text field
    // takes the focus, so that a tablet shows its keyboard only then.
    SDL_StopTextInput();
}

Window::~Window()
{
    SDL_StopTextInput();
    renderer_.reset();
    SDL_DestroyRenderer(target_);
    SDL_DestroyWindow(window_);
}

std::pair<int, int> Window::FitInside(int width, int height, int usableWidth, int usableHeight)
{
    if (width <= usableWidth && height <= usableHeight)
        return { width, height };
    double scale = std::min(double(usableWidth) / width, double(usableHeight) / height);
    return { std::max(1, int(std::floor(width * scale))), std::max(1, int(std::floor(height * scale))) };
}

// The size asked for may be larger than the display (a tablet's portrait
// layout on a laptop): shrink the window, keeping its shape, so that all of
// it, title bar included, is on the screen.
void Window::FitIntoDisplay()
{
    int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect usable {};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    auto [fw, fh] = FitInside(w, h, usable.w - left - right, usable.h - top - bottom);
    if (fw == w && fh == h)
        return;
    SDL_SetWindowSize(window_, fw, fh);
    SDL_SetWindowPosition(window_, usable.x + left + (usable.w - left - right - fw) / 2,
        usable.y + top + (usable.h - top - bottom - fh) / 2);
    engine::Log::Info("Window of " + std::to_string(w) + "x" + std::to_string(h) + " fitted into the display as "
        + std::to_string(fw) + "x" + std::to_string(fh));
}

Window::Presentation Window::Present(engine::Vec2 tablet, engine::Vec2 output)
{
    if (tablet.x < 1 || tablet.y < 1 || output.x < 1 || output.y < 1)
        return { output, 1 };
    // Within a pixel of the tablet's size, or larger: the window is the screen.
    if (output.x + 1 >= tablet.x && output.y + 1 >= tablet.y)
        return { output, 1 };
    // Fitting keeps the shape up to whole points.
    float shape = (output.x / output.y) / (tablet.x / tablet.y);
    if (std::fabs(shape - 1) > 0.02f)
        return { output, 1 };
    return { tablet, std::min(output.x / tablet.x, output.y / tablet.y) };
}

float Window::Zoom() const { return renderer_->Zoom(); }

engine::Vec2 Window::PixelsPerPoint() const
{
    int pw = 0, ph = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(target_, &pw, &ph);
    SDL_GetWindowSize(window_, &ww, &wh);
    return { ww > 0 ? float(pw) / float(ww) : 1, wh > 0 ? float(ph) / float(wh) : 1 };
}

// The window's render target shows the tablet's screen, maybe at a zoom.
void Window::Represent()
{
    auto [pw, ph] = PixelSize();
    auto p = Present(tablet_, { float(pw), float(ph) });
    tablet_ = p.screen;
    renderer_->SetZoom(p.zoom);
    input_.SetScreen(CurrentScreen());
}

ScreenSpace Window::CurrentScreen() const
{
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Input comes in window points and lands in the tablet's pixels.
    return ScreenSpace(tablet_, { float(ww), float(wh) });
}

void Window::FollowScreenTurn(engine::Engine& engine, const EngineBridge& bridge)
{
    // The application turned the device screen (an orientation setting
    // swaps its sides): turn the window with it, the tablet's screen its
    // own size turned. Asked once per size, so a window manager that
    // refuses is not asked every frame.
    engine::Vec2 wanted = engine.Ui().ScreenSize();
    if (wanted == bridge.ScreenSize() || wanted == requestedSize_ || wanted.x < 1 || wanted.y < 1)
        return;
    requestedSize_ = wanted;
    tablet_ = wanted;
    auto [w, h] = PointsFor(wanted);
    SDL_SetWindowSize(window_, w, h);
    // A tablet upright may be taller than the desktop: it is then shown
    // whole at a zoom, laid out as on the tablet, once the window has
    // taken its new size.
}

std::pair<int, int> Window::PointsFor(engine::Vec2 tablet) const
{
    engine::Vec2 ppp = PixelsPerPoint();
    int w = std::max(1, int(std::lround(tablet.x / ppp.x)));
    int h = std::max(1, int(std::lround(tablet.y / ppp.y)));
    int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect usable {};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0)
        return { w, h };
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    return FitInside(w, h, usable.w - left - right, usable.h - top - bottom);
}

void Window::FollowTextFocus(engine::Engine& engine)
{
    engine::UiElement* field = engine.Ui().TextTarget();
    bool active = SDL_IsTextInputActive() == SDL_TRUE;
    if (!field) {
        if (active)
            SDL_StopTextInput();
        return;
    }
    // Where the field is, in window points, so a system input method can
    // put its window beside it rather than over it.
    if (auto* rect = field->Layout()) {
        auto c = rect->GetWorldCorners();
        const auto& screen = input_.Screen();
        float sx = screen.PixelSize().x > 0 ? screen.PointSize().x / screen.PixelSize().x : 1;
        float sy = screen.PixelSize().y > 0 ? screen.PointSize().y / screen.PixelSize().y : 1;
        float left = std::min(c[0].x, c[2].x), right = std::max(c[0].x, c[2].x);
        float bottom = std::min(c[0].y, c[2].y), top = std::max(c[0].y, c[2].y);
        SDL_Rect r { int(std::lround(left * sx)), int(std::lround((screen.PixelSize().y - top) * sy)),
            int(std::lround((right - left) * sx)), int(std::lround((top - bottom) * sy)) };
        SDL_SetTextInputRect(&r);
    }
    if (!active)
        SDL_StartTextInput();
}

// The title tells when the device is held otherwise than the screen shows,
// which a desktop window cannot: the capture screen keeps its rotation.
void Window::ShowOrientation(engine::Engine& engine)
{
    std::string title = title_;
    if (float zoom = renderer_->Zoom(); zoom < 0.995f)
        title += " at " + std::to_string(int(std::lround(zoom * 100))) + "%";
    if (auto* screen = engine.Device().screen.get(); screen && screen->DeviceOrientation() != screen->CurrentOrientation())
        title += std::string(" (tablet held ") + engine::ScreenOrientationName(screen->DeviceOrientation())
            + ", screen stays " + engine::ScreenOrientationName(screen->CurrentOrientation()) + ")";
    if (title == shownTitle_)
        return;
    shownTitle_ = title;
    SDL_SetWindowTitle(window_, title.c_str());
}

std::pair<int, int> Window::PixelSize() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(target_, &w, &h);
    return { w, h };
}

void Window::Run(engine::Engine& engine)
{
    if (auto* screen = engine.Device().screen.get()) {
        auto [w, h] = PixelSize();
        WindowKeys::HoldAsShaped(*screen, w, h);
    }
    EngineBridge bridge(engine, *renderer_, input_.Screen().PixelSize());
    bridge.SetSkipUnchanged(true);
    engine.SetClockMode(engine::ClockMode::Real);
    constexpr Uint64 frameTicks = 1000 / 60;
    bool idle = false;
    while (!engine.HasQuit()) {
        // Nothing changed last frame and nothing waits for time: sleep until
        // an event comes, or a while, rather than redraw the same frame.
        if (idle)
            SDL_WaitEventTimeout(nullptr, IDLE_WAIT_MS);
        Uint64 frameStart = SDL_GetTicks64();
        bool hadEvents = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            hadEvents = true;
            if (event.type == SDL_QUIT) {
                engine.Quit();
                break;
            }
            if (event.type == SDL_APP_LOWMEMORY) {
                // The system wants memory back: what nothing refers to goes,
                // the pixel pool with it.
                if (auto* assets = engine.Device().assets.get())
                    assets->Request();
                continue;
            }
            if (event.type == SDL_WINDOWEVENT) {
                switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: // another pixel density
                    Represent();
                    bridge.SetScreenSize(tablet_);
                    bridge.ForceRedraw();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                    bridge.ForceRedraw();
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
            if (auto turn = WindowKeys::DeviceTurn(event)) {
                if (auto* screen = engine.Device().screen.get()) {
                    WindowKeys::TurnDevice(*screen, *turn);
                    engine::Log::Info(std::string("Tablet turned to ") + engine::ScreenOrientationName(screen->DeviceOrientation())
                        + ", screen " + engine::ScreenOrientationName(screen->CurrentOrientation()));
                }
                continue;
            }
            if (auto input = input_.Map(event))
                engine.QueueInput(std::move(*input));
        }
        if (engine.HasQuit())
            break;
        engine.Tick();
        if (bridge.Drew())
            SDL_RenderPresent(target_);
        FollowScreenTurn(engine, bridge);
        FollowTextFocus(engine);
        ShowOrientation(engine);
        // A playing camera may deliver a frame at any time: look each frame,
        // but draw and present only when one came (or anything else changed).
        bool cameraLive = engine.Device().cameras && engine.Device().cameras->PlayingStreamCount() > 0;
        idle = !hadEvents && !bridge.Drew() && engine.RunningRoutineCount() == 0 && !cameraLive;
        // Without vsync (software fallback, minimised window, or no frame
        // presented) pace the loop rather than spin a core.
        bool minimised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
        if (!idle && (!vsync_ || minimised || !bridge.Drew())) {
            Uint64 spent = SDL_GetTicks64() - frameStart;
            if (spent < frameTicks)
                SDL_Delay(Uint32(frameTicks - spent));
        }
    }
    lastFrame_ = bridge.LastDrawList();
}

void Window::SaveLastFrame(const std::filesystem::path& path)
{
    renderer_->Draw(lastFrame_);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(target_, &w, &h);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        throw std::runtime_error("Cannot save the frame to " + path.string() + ": " + SDL_GetError());
    if (SDL_RenderReadPixels(target_, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels, surface->pitch) != 0) {
        std::string error = SDL_GetError();
        SDL_FreeSurface(surface);
        throw std::runtime_error("Cannot save the frame to " + path.string() + ": reading the window failed: " + error);
    }
    try {
        PngFile::Save(surface, path);
    } catch (...) {
        SDL_FreeSurface(surface);
        throw;
    }
    SDL_FreeSurface(surface);
}

}
