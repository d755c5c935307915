#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>

#include "engine/ui/DrawList.h"
#include "frontend/InputMapper.h"
#include "frontend/SdlForward.h"
#include "frontend/SdlLibrary.h"

namespace engine {
class Engine;
}

namespace frontend {

class Renderer;
class EngineBridge;

// No display could be opened; the caller may render offscreen instead.
class VideoUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WindowOptions {
    std::string title { "Quorvantelis" };
    int width { 1280 };
    int height { 800 };
};

// A resizable, high-DPI aware SDL window that runs the engine on the real
// clock until the window is closed or the engine quits.
class Window {
public:
    // Throws VideoUnavailable when SDL's video cannot start or no window
    // opens, std::runtime_error for other failures.
    explicit Window(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void Run(engine::Engine& engine);
    // Writes the last frame that Run drew as PNG (PngFile's failures).
    void SaveLastFrame(const std::filesystem::path& path);
    // The render target's size in pixels.
    std::pair<int, int> PixelSize() const;

    // A size that fits inside the usable area, with the same shape.
    static std::pair<int, int> FitInside(int width, int height, int usableWidth, int usableHeight);

    // How the simulated tablet's screen is shown in a render target of
    // `output` pixels: at zoom 1 when it fits; scaled down whole when the
    // target has its shape but is smaller (the desktop could not hold the
    // window); otherwise (the window was resized to another shape, or
    // larger) the target itself becomes the screen.
    struct Presentation {
        engine::Vec2 screen;
        float zoom { 1 };
        bool operator==(const Presentation&) const = default;
    };
    static Presentation Present(engine::Vec2 tablet, engine::Vec2 output);
    // The screen the engine lays out for, in its pixels, and the zoom it is
    // shown at.
    engine::Vec2 TabletSize() const { return tablet_; }
    float Zoom() const;

    // When nothing changes, the loop sleeps in the event queue this long at
    // most: timed waits elsewhere are then late by up to this much.
    static constexpr int IDLE_WAIT_MS = 100;

private:
    void FitIntoDisplay();
    // The window's size in points that shows `tablet` pixels whole on the
    // display, at zoom 1 where the display has room.
    std::pair<int, int> PointsFor(engine::Vec2 tablet) const;
    // The render target's pixels per window point.
    engine::Vec2 PixelsPerPoint() const;
    void Represent();

    ScreenSpace CurrentScreen() const;
    void FollowScreenTurn(engine::Engine& engine, const EngineBridge& bridge);
    void FollowTextFocus(engine::Engine& engine);
    void ShowOrientation(engine::Engine& engine);

    std::unique_ptr<SdlLibrary> library_;
    SDL_Window* window_ { nullptr };
    SDL_Renderer* target_ { nullptr };
    std::unique_ptr<Renderer> renderer_;
    InputMapper input_;
    bool vsync_ { false };
    engine::Vec2 requestedSize_ {};
    // The simulated tablet's screen in pixels, whatever the window's size.
    engine::Vec2 tablet_ {};
    std::string title_;
    std::string shownTitle_;
    engine::DrawList lastFrame_;
};

}
